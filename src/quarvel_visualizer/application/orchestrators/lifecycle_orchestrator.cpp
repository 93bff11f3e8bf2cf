/*
 * Turns the quit event into one clean-up call on the object registered as
 * "visualization_orchestrator", which is looked up at that moment rather than held since
 * construction.
 */
#include "quarvel_visualizer/application/orchestrators/lifecycle_orchestrator.hpp"

#include <exception>

#include "quarvel_visualizer/application/orchestrators/visualization_orchestrator.hpp"

namespace quarvel_visualizer::application {

LifecycleOrchestrator::LifecycleOrchestrator(ServiceContainer& container, IEventBus& event_bus,
                                             support::Logger& logger)
    : container_(container), event_bus_(event_bus), logger_(logger) {}

void LifecycleOrchestrator::on_quit_requested(const infrastructure::ApplicationQuitRequestedEvent&) {
  logger_.info("Application shutdown requested");
  _perform_shutdown();
}

void LifecycleOrchestrator::_perform_shutdown() {
  try {
    // The look-up stands inside the try too, so an unknown key or a mismatched type is logged like
    // a failing clean-up; the completion line is then skipped.
    container_.get<VisualizationOrchestrator>("visualization_orchestrator")->cleanup();
    logger_.info("Lifecycle cleanup complete");
  } catch (const std::exception& error) {
    logger_.exception("Error during shutdown: %s", error.what());
  }
}

}  // namespace quarvel_visualizer::application
