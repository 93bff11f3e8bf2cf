#pragma once

// Creates the file, lifecycle and visualization orchestrators, registers each, and returns them
// as one record for the application controller. Their constructors only keep their arguments.

#include <memory>

#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/application/orchestrators/file_orchestrator.hpp"
#include "quarvel_visualizer/application/orchestrators/lifecycle_orchestrator.hpp"
#include "quarvel_visualizer/application/orchestrators/visualization_orchestrator.hpp"
#include "quarvel_visualizer/application/service_container.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

// The same three instances that the container holds under their keys.
struct AppOrchestrators {
  std::shared_ptr<VisualizationOrchestrator> visualization;
  std::shared_ptr<FileOrchestrator> file;
  std::shared_ptr<LifecycleOrchestrator> lifecycle;
};

class OrchestratorBuilder {
 public:
  OrchestratorBuilder(ServiceContainer& container, IEventBus& event_bus, support::Logger& logger);
  AppOrchestrators build();

 private:
  ServiceContainer& container_;
  IEventBus& event_bus_;
  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::application
