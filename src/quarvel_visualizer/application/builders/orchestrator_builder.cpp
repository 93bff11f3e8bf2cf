/*
 * Makes the orchestrators one after another over the same container, each with its own child
 * logger. Each is registered before the next is made, so a constructor that throws leaves the
 * earlier ones in the container.
 */
#include "quarvel_visualizer/application/builders/orchestrator_builder.hpp"

namespace quarvel_visualizer::application {

OrchestratorBuilder::OrchestratorBuilder(ServiceContainer& container, IEventBus& event_bus,
                                         support::Logger& logger)
    : container_(container), event_bus_(event_bus), logger_(logger) {}

AppOrchestrators OrchestratorBuilder::build() {
  support::Logger& orchestrators_logger = logger_.child("Orchestrators");
  auto visualization =
      std::make_shared<VisualizationOrchestrator>(container_, orchestrators_logger.child("Visualization"));
  container_.register_instance("visualization_orchestrator", visualization);
  auto file = std::make_shared<FileOrchestrator>(container_, event_bus_, orchestrators_logger.child("File"));
  container_.register_instance("file_orchestrator", file);
  auto lifecycle =
      std::make_shared<LifecycleOrchestrator>(container_, event_bus_, orchestrators_logger.child("Lifecycle"));
  container_.register_instance("lifecycle_orchestrator", lifecycle);
  // Registration above was given the locals as they stand, so moving them here gives away only
  // this function's share and the container's pointers stay valid.
  return AppOrchestrators{std::move(visualization), std::move(file), std::move(lifecycle)};
}

}  // namespace quarvel_visualizer::application
