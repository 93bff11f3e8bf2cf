#pragma once

// Creates the five project use cases over the registered models, and the version web-service
// client, and registers all six. The use cases are all made before the first is registered, so a
// failing constructor leaves none of them in the container. Nothing is caught.

#include "quarvel_visualizer/application/service_container.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

class UseCaseBuilder {
 public:
  UseCaseBuilder(ServiceContainer& container, support::Logger& logger);
  void build();

 private:
  void _register_project_use_cases();

  ServiceContainer& container_;
  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::application
