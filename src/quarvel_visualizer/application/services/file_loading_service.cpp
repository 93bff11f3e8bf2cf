#include "quarvel_visualizer/application/services/file_loading_service.hpp"

#include <cctype>
#include <string_view>
#include <utility>

namespace quarvel_visualizer::application {

namespace {

domain::FileLoadResultDto failure(std::string error_message) {
  return {.success = false, .error_message = std::move(error_message)};
}

// The last component of a path by the Windows rules that the database paths follow: both slashes
// separate, and a leading drive ("C:") is not part of the name.
std::string file_name_of(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return std::string(path.substr(separator + 1));
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
    return std::string(path.substr(2));
  return std::string(path);
}

}  // namespace

FileLoadingService::FileLoadingService(domain::QuarvelAggregate& quarvel_model,
                                       ProjectOperationsService& operations_service,
                                       domain::ProjectDataService& data_service,
                                       std::shared_ptr<infrastructure::MdbParser> mdb_parser)
    : quarvel_model_(quarvel_model),
      operations_service_(operations_service),
      data_service_(data_service),
      mdb_parser_(std::move(mdb_parser)) {}

domain::FileLoadResultDto FileLoadingService::load_file(const std::string& file_path) {
  if (file_path.empty()) return failure("No file path provided");
  if (!operations_service_.load_file(file_path)) return failure("Failed to load file");
  return _create_database_result(file_path, file_name_of(file_path));
}

domain::FileLoadResultDto FileLoadingService::unload_file(const std::optional<std::string>& file_path) {
  if (!operations_service_.unload_file(file_path)) return failure("Failed to unload file");
  return {.success = true};
}

domain::FileLoadResultDto FileLoadingService::refresh_database(const std::optional<std::string>& file_path) {
  if (!operations_service_.refresh_database(file_path)) return failure("Failed to refresh database");
  const std::string refreshed = file_path && !file_path->empty()
                                    ? *file_path
                                    : quarvel_model_.file_manager->current_file_path.value_or("");
  return {.success = true, .file_path = refreshed, .file_name = file_name_of(refreshed)};
}

domain::FileLoadResultDto FileLoadingService::_create_database_result(const std::string& file_path,
                                                                      const std::string& file_name) {
  return {.success = true,
          .file_path = file_path,
          .file_name = file_name,
          .stats = mdb_parser_->get_database_statistics(file_path)};
}

}  // namespace quarvel_visualizer::application
