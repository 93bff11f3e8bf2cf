/*
 * Wires the application together and gives the rest of the program one object to call. The builder
 * fills a shared service container in stages, each stage looking up by string key what earlier
 * ones registered, then creates the controller and registers it as well. The controller holds
 * almost no logic: calls go to the visualization, file or lifecycle orchestrator, while the page
 * selection and the config loading are fetched from the container. Quit events reach the lifecycle
 * orchestrator through a bus subscription made during the build.
 */
#include "quarvel_visualizer/application/app_controller.hpp"

#include <exception>
#include <utility>

#include "quarvel_visualizer/application/builders/model_builder.hpp"
#include "quarvel_visualizer/application/builders/service_builder.hpp"
#include "quarvel_visualizer/application/builders/use_case_builder.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_bid_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_file_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_files_from_config_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/refresh_database_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/unload_file_use_case.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/events/event_bus.hpp"

namespace quarvel_visualizer::application {

// The parameters share the members' names; inside each initializer's parentheses the name means
// the parameter. The orchestrators arrive by value and are moved in, so the caller's bundle is
// given up.
AppController::AppController(ServiceContainer& container, IEventBus& event_bus, support::Logger& logger,
                             AppOrchestrators orchestrators)
    : container(container), event_bus(event_bus), logger(logger), orchestrators(std::move(orchestrators)) {}

// Reads the selection straight from the model, whereas changes go through the visualization
// orchestrator in update_page_selection.
std::vector<std::string> AppController::get_selected_page_uids() const {
  return get_service<domain::QuarvelAggregate>("quarvel_model")->page_selection.get_selected_pages();
}

bool AppController::visualize_pages(const std::vector<std::string>& page_uids, QObject* parent_window) {
  return orchestrators.visualization->visualize_pages(page_uids, parent_window);
}

void AppController::update_page_selection(const std::vector<std::string>& page_uids) {
  orchestrators.visualization->update_page_selection(page_uids);
}

void AppController::close_realtime_visualization() { orchestrators.visualization->close_realtime_visualization(); }

bool AppController::unload_file(const std::optional<std::string>& file_path) {
  return orchestrators.file->unload_file(file_path);
}

// An empty result has two meanings: the config listed nothing to load, or loading threw a standard
// exception, which is logged here and not passed on. Callers that must tell them apart have only
// the log.
std::vector<std::string> AppController::load_files_from_config() {
  try {
    std::vector<std::string> paths =
        get_service<LoadFilesFromConfigUseCase>("load_files_from_config_use_case")->execute();
    if (!paths.empty()) logger.info("Auto-loaded %d files from config", paths.size());
    return paths;
  } catch (const std::exception& error) {
    logger.exception("Error loading files from config: %s", error.what());
    return {};
  }
}

// Tears down the visualization side only; the completion message is not written if that call
// throws.
void AppController::cleanup() {
  orchestrators.visualization->cleanup();
  logger.info("AppController cleanup complete");
}

// Direct entry to the same handler that the bus subscription calls. The subscription bypasses this
// method, so invoking it for an event already published on the bus would handle the quit twice.
void AppController::on_quit_requested(const infrastructure::ApplicationQuitRequestedEvent& event) {
  orchestrators.lifecycle->on_quit_requested(event);
}

AppControllerBuilder::AppControllerBuilder(ServiceContainer& container, support::Logger& logger)
    : container_(container), logger_(logger) {}

// The order matters: services need the model in the container, and the subscriptions look up the
// lifecycle orchestrator, so they follow the orchestrator build.
std::shared_ptr<AppController> AppControllerBuilder::build() {
  // Typed as the interface so that registration and the later get<IEventBus> lookup name the same
  // type.
  const std::shared_ptr<IEventBus> event_bus = std::make_shared<infrastructure::EventBus>();
  container_.register_instance("event_bus", event_bus);
  _setup_models();
  _setup_services();
  AppOrchestrators orchestrators = OrchestratorBuilder(container_, *event_bus, logger_).build();
  auto controller = std::make_shared<AppController>(container_, *event_bus, logger_, std::move(orchestrators));
  _setup_event_subscriptions();
  container_.register_instance("app_controller", controller);
  logger_.debug("AppController configured successfully");
  return controller;
}

void AppControllerBuilder::_setup_models() { ModelBuilder(container_, logger_).build(); }

void AppControllerBuilder::_setup_services() {
  const auto data_service = container_.get<domain::ProjectDataService>("project_data_service");
  support::Logger& operations_logger = logger_.child("ProjectOperationsService");
  const auto model = container_.get<domain::QuarvelAggregate>("quarvel_model");
  const auto operations = std::make_shared<ProjectOperationsService>(*model, *data_service, &operations_logger);
  // Registered before the use cases are built, so the operations service is already in the
  // container when UseCaseBuilder runs. Its own use cases are supplied afterwards, which is why
  // construction and configuration are separate steps.
  container_.register_instance("project_operations_service", operations);

  UseCaseBuilder(container_, logger_).build();
  const auto load_file = container_.get<LoadFileUseCase>("load_file_use_case");
  const auto unload_file = container_.get<UnloadFileUseCase>("unload_file_use_case");
  const auto load_bid = container_.get<LoadBidUseCase>("load_bid_use_case");
  const auto refresh = container_.get<RefreshDatabaseUseCase>("refresh_database_use_case");
  // Each lambda captures its use case's shared pointer by value, keeping that use case alive as
  // long as the callback exists, even after these locals are gone.
  operations->configure_use_cases(
      [load_file](const std::string& path) { return load_file->execute(path); },
      [unload_file](const std::optional<std::string>& path) { return unload_file->execute(path); },
      [load_bid](const std::string& bid_uid, const std::optional<std::string>& path) {
        return load_bid->execute(bid_uid, path);
      },
      [refresh](const std::optional<std::string>& path) { return refresh->execute(path); });

  ServiceBuilder(container_, logger_).build();
}

void AppControllerBuilder::_setup_event_subscriptions() {
  const auto event_bus = container_.get<IEventBus>("event_bus");
  const auto lifecycle = container_.get<LifecycleOrchestrator>("lifecycle_orchestrator");
  // The handler shares ownership of the orchestrator, so its pointer stays valid after this method
  // returns.
  event_bus->subscribe<infrastructure::AppEvents::APPLICATION_QUIT_REQUESTED>(
      [lifecycle](const infrastructure::ApplicationQuitRequestedEvent& event) {
        lifecycle->on_quit_requested(event);
      });
  logger_.debug("Event subscriptions configured");
}

}  // namespace quarvel_visualizer::application
