/*
 * Turns the models, project operations and version client already in the container into factories
 * for the services built on demand. Those entries have to be registered first, because they are
 * fetched while this step runs and a missing one ends it with an exception. A factory that needs
 * another on-demand service asks the container for it by key, so one first request can build
 * several services in a chain.
 */
#include "quarvel_visualizer/application/builders/service_builder.hpp"

#include <memory>

#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/application/services/file_loading_service.hpp"
#include "quarvel_visualizer/application/services/preferences_service.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/application/services/update_check_service.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/external/version_api_client.hpp"
#include "quarvel_visualizer/infrastructure/parsers/mdb_parser.hpp"

namespace quarvel_visualizer::application {

ServiceBuilder::ServiceBuilder(ServiceContainer& container, support::Logger& logger)
    : container_(container), logger_(logger) {}

void ServiceBuilder::build() {
  _register_core_services();
  logger_.debug("Services registered");
}

void ServiceBuilder::_register_core_services() {
  // The factories capture this reference and not `this`, so they stay usable after the builder is
  // destroyed; they do need the container itself to be alive when they run.
  ServiceContainer& container = container_;
  const auto model = container.get<domain::QuarvelAggregate>("quarvel_model");
  const auto config_model = container.get<domain::ConfigAggregate>("config_model");
  const auto data_service = container.get<domain::ProjectDataService>("project_data_service");
  const auto operations = container.get<ProjectOperationsService>("project_operations_service");
  support::Logger* parser_logger = &logger_.child("MdbParser");

  container.register_singleton<infrastructure::MdbParser>(
      "mdb_parser", [parser_logger] { return std::make_shared<infrastructure::MdbParser>(parser_logger); });
  container.register_singleton<StatisticsQueryService>(
      "statistics_service", [data_service] { return std::make_shared<StatisticsQueryService>(*data_service); });
  // The parser is fetched inside the factory on purpose: fetching it out here would build it
  // during start-up instead of at the first request for file loading.
  container.register_singleton<FileLoadingService>("file_loading_service", [&container, model, operations,
                                                                            data_service] {
    auto parser = container.get<infrastructure::MdbParser>("mdb_parser");
    return std::make_shared<FileLoadingService>(*model, *operations, *data_service, std::move(parser));
  });
  container.register_singleton<PreferencesService>("preferences_service", [&container, config_model] {
    const auto event_bus = container.get<IEventBus>("event_bus");
    return std::make_shared<PreferencesService>(*config_model, *event_bus);
  });
  // The first request may also build statistics_service. The service receives plain objects, and
  // the local pointers to the statistics service and the bus end with the factory call, so the
  // container's own entries have to keep both alive.
  container.register_singleton<VisualizationService>("visualization_service", [&container, model, config_model,
                                                                               data_service, operations] {
    const auto stats = container.get<StatisticsQueryService>("statistics_service");
    const auto event_bus = container.get<IEventBus>("event_bus");
    return std::make_shared<VisualizationService>(*model, *config_model, *stats, *data_service, *operations,
                                                  *event_bus);
  });

  // Fetched at once, unlike the parser, after five factories are already registered; if the client
  // is missing, those five stay in the container and update_check_service is not added.
  const auto client = container.get<infrastructure::VersionApiClient>("version_api_client");
  support::Logger& update_logger = logger_.child("UpdateCheck");
  // `update_logger` is itself a reference, so the capture binds to the logger object and remains
  // valid after this function returns.
  container.register_singleton<UpdateCheckService>("update_check_service", [client, &update_logger] {
    return std::make_shared<UpdateCheckService>(client, update_logger);
  });
}

}  // namespace quarvel_visualizer::application
