#pragma once

#include <memory>
#include <optional>
#include <string>

#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/dtos/file_dto.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/parsers/mdb_parser.hpp"

namespace quarvel_visualizer::application {

// The file commands of the user interface: load, unload and refresh of a database through the
// project operations, each answered with a result record. A failure carries one fixed text; a
// successful load carries the database's statistics. Errors of the operations and of the
// statistics read are not caught.
class FileLoadingService {
 public:
  FileLoadingService(domain::QuarvelAggregate& quarvel_model, ProjectOperationsService& operations_service,
                     domain::ProjectDataService& data_service,
                     std::shared_ptr<infrastructure::MdbParser> mdb_parser);

  domain::FileLoadResultDto load_file(const std::string& file_path);
  domain::FileLoadResultDto unload_file(const std::optional<std::string>& file_path = std::nullopt);
  // Without a path the active database is refreshed and named in the result.
  domain::FileLoadResultDto refresh_database(const std::optional<std::string>& file_path = std::nullopt);

 private:
  domain::FileLoadResultDto _create_database_result(const std::string& file_path,
                                                    const std::string& file_name);

  domain::QuarvelAggregate& quarvel_model_;
  ProjectOperationsService& operations_service_;
  domain::ProjectDataService& data_service_;
  std::shared_ptr<infrastructure::MdbParser> mdb_parser_;
};

}  // namespace quarvel_visualizer::application
