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
// successful load carries the database's statistics. An error that the operations raise while a
// database is loaded or refreshed (the reader's) is logged with the path and passed on; a load
// whose statistics cannot be read is undone and answered with the error's text.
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
  // The given path, or the current database's when none is given.
  std::string current_or(const std::optional<std::string>& file_path) const;
  domain::FileLoadResultDto _create_database_result(const std::string& file_path,
                                                    const std::string& file_name);

  domain::QuarvelAggregate& quarvel_model_;
  ProjectOperationsService& operations_service_;
  domain::ProjectDataService& data_service_;
  std::shared_ptr<infrastructure::MdbParser> mdb_parser_;
};

}  // namespace quarvel_visualizer::application
