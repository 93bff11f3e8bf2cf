/*
 * Wires the project use cases to one model and its one file manager, and links two of them to use
 * cases made just before. The models must be registered already, since they are fetched by key at
 * the start. The version client comes last, so if making it fails, the use cases are already in
 * the container.
 */
#include "quarvel_visualizer/application/builders/use_case_builder.hpp"

#include <memory>

#include "quarvel_visualizer/application/use_cases/project/load_bid_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_file_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_files_from_config_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/refresh_database_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/unload_file_use_case.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/external/version_api_client.hpp"

namespace quarvel_visualizer::application {

UseCaseBuilder::UseCaseBuilder(ServiceContainer& container, support::Logger& logger)
    : container_(container), logger_(logger) {}

void UseCaseBuilder::build() {
  _register_project_use_cases();
  auto client = std::make_shared<infrastructure::VersionApiClient>(
      infrastructure::VersionApiClient::DEFAULT_BASE_URL, infrastructure::VersionApiClient::DEFAULT_TIMEOUT,
      &logger_.child("ApiClient"));
  container_.register_instance("version_api_client", std::move(client));
  logger_.debug("Use cases registered");
}

void UseCaseBuilder::_register_project_use_cases() {
  const auto model = container_.get<domain::QuarvelAggregate>("quarvel_model");
  const auto data_service = container_.get<domain::ProjectDataService>("project_data_service");
  const auto config_model = container_.get<domain::ConfigAggregate>("config_model");
  support::Logger& use_cases_logger = logger_.child("ProjectUseCases");
  // This refers to the manager object the model points to, so loading, unloading, bids and refresh
  // all work on the same file state. The pointer must not be null here, and giving the model
  // another manager later would leave the use cases on the old one.
  domain::FileManager& file_manager = *model->file_manager;

  // The use cases hold their collaborators by reference; the container keeps every one of them
  // for its own lifetime and destroys them after the use cases.
  auto load_file = std::make_shared<LoadFileUseCase>(*model, *data_service, file_manager,
                                                     &use_cases_logger.child("LoadFile"));
  auto unload_file = std::make_shared<UnloadFileUseCase>(*model, *data_service, file_manager,
                                                         &use_cases_logger.child("UnloadFile"));
  auto load_bid = std::make_shared<LoadBidUseCase>(*model, file_manager, &use_cases_logger.child("LoadBid"));
  // Refreshing works through the bid use case, so `load_bid` has to exist before this line. It is
  // passed as an object, without a share in its ownership.
  auto refresh = std::make_shared<RefreshDatabaseUseCase>(*model, file_manager, *load_bid,
                                                          &use_cases_logger.child("RefreshDatabase"));
  // Start-up reloading goes through the same `load_file` instance that is registered below, so a
  // file from the settings and a file loaded through that key take one path.
  auto load_from_config = std::make_shared<LoadFilesFromConfigUseCase>(
      *load_file, config_model->repository(), &use_cases_logger.child("LoadFilesFromConfig"));

  // Moving a shared pointer changes its owner but not the object's address, so the references that
  // the refresh and reload use cases were given above still point to the right objects.
  container_.register_instance("load_file_use_case", std::move(load_file));
  container_.register_instance("unload_file_use_case", std::move(unload_file));
  container_.register_instance("load_bid_use_case", std::move(load_bid));
  container_.register_instance("refresh_database_use_case", std::move(refresh));
  container_.register_instance("load_files_from_config_use_case", std::move(load_from_config));
}

}  // namespace quarvel_visualizer::application
