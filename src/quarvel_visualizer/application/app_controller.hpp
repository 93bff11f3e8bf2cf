#pragma once

// The one application-layer object the window layer is given: a facade over the service
// container and the three orchestrators. Besides forwarding, it guards the start-up reload of the
// databases checked in the settings and logs its clean-up. It caches nothing and has no states;
// `cleanup` may be repeated.
//
// AppControllerBuilder wires the application layer into the container in the fixed start-up
// order (event bus, models, project operations, use cases and version client, lazily built
// services, orchestrators, controller, quit subscription) and registers the controller last.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "quarvel_visualizer/application/builders/orchestrator_builder.hpp"
#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/application/service_container.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

class AppController {
 public:
  AppController(ServiceContainer& container, IEventBus& event_bus, support::Logger& logger,
                AppOrchestrators orchestrators);

  ServiceContainer& container;
  IEventBus& event_bus;
  support::Logger& logger;
  const AppOrchestrators orchestrators;

  // The container's object under `name`; its not-found and wiring errors reach the caller.
  template <class T>
  std::shared_ptr<T> get_service(const std::string& name) const {
    return container.get<T>(name);
  }
  // A copy of the model's page selection.
  std::vector<std::string> get_selected_page_uids() const;
  bool visualize_pages(const std::vector<std::string>& page_uids, QObject* parent_window = nullptr);
  void update_page_selection(const std::vector<std::string>& page_uids);
  void close_realtime_visualization();
  bool unload_file(const std::optional<std::string>& file_path = std::nullopt);
  // The paths reloaded from the settings, as the use case gives them; every failure is caught,
  // logged and answered with an empty list.
  std::vector<std::string> load_files_from_config();
  // The visualization clean-up, then one log line; errors reach the caller.
  void cleanup();
  void on_quit_requested(const infrastructure::ApplicationQuitRequestedEvent& event = {});
};

class AppControllerBuilder {
 public:
  AppControllerBuilder(ServiceContainer& container, support::Logger& logger);
  // Fills the container and returns the controller registered under app_controller. Nothing is
  // caught: a failing step leaves what was registered before it, and no controller.
  std::shared_ptr<AppController> build();

 private:
  void _setup_models();
  void _setup_services();
  void _setup_event_subscriptions();

  ServiceContainer& container_;
  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::application
