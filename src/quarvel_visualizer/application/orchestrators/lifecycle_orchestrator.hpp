#pragma once

// The application layer's share of shutdown: on the quit request it runs the visualization
// clean-up again and logs, rather than passes on, anything that goes wrong, so that closing the
// window always goes on.

#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/application/service_container.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

class LifecycleOrchestrator {
 public:
  LifecycleOrchestrator(ServiceContainer& container, IEventBus& event_bus, support::Logger& logger);

  // The subscriber of APPLICATION_QUIT_REQUESTED; never raises because of the clean-up.
  void on_quit_requested(const infrastructure::ApplicationQuitRequestedEvent& event = {});

 private:
  void _perform_shutdown();

  ServiceContainer& container_;
  IEventBus& event_bus_;
  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::application
