#pragma once

// Registers the six services that are built at their first request: the reader, the statistics
// query, file loading, preferences, visualization and the update check. The collaborators that
// exist already are read at once and held by the factories; the reader, the statistics service
// and the event bus are looked up when a factory runs. Nothing is built here, and nothing caught.

#include "quarvel_visualizer/application/service_container.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

class ServiceBuilder {
 public:
  ServiceBuilder(ServiceContainer& container, support::Logger& logger);
  void build();

 private:
  void _register_core_services();

  ServiceContainer& container_;
  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::application
