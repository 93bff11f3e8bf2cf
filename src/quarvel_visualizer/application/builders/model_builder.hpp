#pragma once

// Creates the domain models over the one settings store and registers them: the loaded-project
// model, the settings aggregate (whose construction is the first read of the settings file) and
// the model query service. Nothing is caught.

#include "quarvel_visualizer/application/service_container.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

class ModelBuilder {
 public:
  ModelBuilder(ServiceContainer& container, support::Logger& logger);
  // Registers quarvel_model, config_model and project_data_service, in this order.
  void build();

 private:
  ServiceContainer& container_;
  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::application
