/*
 * Shares one settings repository between the loaded-project model and the settings aggregate, so
 * both work on the same store, and then ties the query service to that same model. Nothing is
 * looked up in the container here, so this step can run before the builders that fetch these keys.
 */
#include "quarvel_visualizer/application/builders/model_builder.hpp"

#include <memory>

#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/json_config_repository.hpp"

namespace quarvel_visualizer::application {

ModelBuilder::ModelBuilder(ServiceContainer& container, support::Logger& logger)
    : container_(container), logger_(logger) {}

void ModelBuilder::build() {
  support::Logger& model_logger = logger_.child("QuarvelAggregate");
  support::Logger& config_logger = logger_.child("ConfigAggregate");
  const auto repository =
      std::make_shared<infrastructure::JsonConfigRepository>(std::nullopt, &config_logger.child("Repository"));
  const auto model = std::make_shared<domain::QuarvelAggregate>(nullptr, &model_logger, repository);
  container_.register_instance("quarvel_model", model);
  container_.register_instance("config_model", std::make_shared<domain::ConfigAggregate>(repository, &config_logger));
  support::Logger& data_logger = logger_.child("ProjectDataService");
  // The service is given the aggregate itself and no share in its ownership; the container's entry
  // under quarvel_model is what keeps the model alive once the local pointer is gone.
  container_.register_instance("project_data_service",
                               std::make_shared<domain::ProjectDataService>(*model, &data_logger));
  logger_.debug("Domain models registered");
}

}  // namespace quarvel_visualizer::application
