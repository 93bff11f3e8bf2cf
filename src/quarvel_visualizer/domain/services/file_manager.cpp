/*
 * Passes load, unload, bid and refresh requests to the project repository and updates the current
 * path and type from the outcome. A load, bid read or refresh with an empty path is answered here
 * without reaching the repository. The two fields change only after the repository call has
 * returned, so an exception from it leaves them as they were.
 */
#include "quarvel_visualizer/domain/services/file_manager.hpp"

#include <stdexcept>
#include <utility>

#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::domain {

using support::has_text;

namespace {

// The `%s` places are filled in order by the arguments of the log calls below, so a changed text
// needs its call changed too.
constexpr const char* FILE_LOADED = "File loaded: %s";
constexpr const char* FILE_LOAD_FAILED = "Failed to load file %s: %s";
constexpr const char* FILE_UNLOADED = "File manager: File unloaded: %s";
constexpr const char* BID_PATH_REQUIRED = "file_path is required for load_bid";
constexpr const char* REFRESH_PATH_REQUIRED = "file_path is required for refresh_database";
constexpr const char* DATABASE_REFRESHED = "Database refreshed for %s";
constexpr const char* REFRESH_FAILED = "Failed to refresh database %s: %s";

// A function-local static is built on first use, so a factory can be installed even while other
// source files initialize their statics.
ProjectRepositoryFactory& default_factory() {
  static ProjectRepositoryFactory factory;
  return factory;
}

}  // namespace

void set_default_project_repository_factory(ProjectRepositoryFactory factory) {
  default_factory() = std::move(factory);
}

// Members are initialized in their declaration order: logger, settings store, repository. The
// default repository is made from the first two, so moving its field above them would hand the
// factory members that are not yet initialized.
FileManager::FileManager(std::shared_ptr<IProjectRepository> project_repository, support::Logger* logger,
                         std::shared_ptr<IConfigRepository> config_repository)
    : logger_(logger ? logger : &support::get_logger("quarvel_visualizer.domain.services.file_manager")),
      config_repository_(std::move(config_repository)),
      project_repository_(project_repository ? std::move(project_repository)
                                             : _create_default_project_repository()) {}

std::shared_ptr<IProjectRepository> FileManager::_create_default_project_repository() {
  const ProjectRepositoryFactory& factory = default_factory();
  std::shared_ptr<IProjectRepository> repository = factory ? factory(logger_, config_repository_) : nullptr;
  // An uninstalled factory and one that returns null end the same way, so a constructed manager
  // always has a repository.
  if (!repository) throw std::logic_error("Default project repository is not configured");
  return repository;
}

FileLoadDto FileManager::load_file(const std::string& file_path) {
  if (file_path.empty()) return FileLoadDto{.success = false, .error_message = "No file path provided"};
  FileLoadDto result = project_repository_->load_file(file_path);
  // A failed load leaves the previous current file and type in place.
  if (result.success) {
    current_file_path = file_path;
    file_type = result.file_type;
    logger_->info(FILE_LOADED, file_path);
  } else {
    logger_->error(FILE_LOAD_FAILED, file_path, result.error_message);
  }
  return result;
}

bool FileManager::unload_file(const std::optional<std::string>& file_path) {
  // Absent and empty paths both fall back to the current file; if that is missing too, the
  // repository is not asked.
  const std::optional<std::string> target = has_text(file_path) ? file_path : current_file_path;
  if (!has_text(target)) return false;
  if (!project_repository_->unload_file(target)) return false;
  logger_->info(FILE_UNLOADED, *target);
  // Exact text equality: another spelling of the same file is not the current file.
  if (target == current_file_path) {
    // Must follow the unload, since the repository's active file may be another one by then. With
    // "a.mdb" current, unloading "b.mdb" skips this block.
    current_file_path = project_repository_->active_file_path();
    // The type is cleared together with the path, so no type remains for a file that is gone.
    file_type = has_text(current_file_path) ? project_repository_->active_file_type() : std::nullopt;
  }
  return true;
}

BidLoadDto FileManager::load_bid(const std::string& bid_uid, const std::optional<std::string>& file_path) {
  // Unlike `unload_file`, this does not fall back to the current file.
  if (!has_text(file_path)) {
    logger_->error(BID_PATH_REQUIRED);
    return BidLoadDto{};
  }
  BidLoadDto result = project_repository_->load_bid(bid_uid, file_path);
  // Read back without testing the result, so both fields match the repository after a failed read
  // as well.
  current_file_path = project_repository_->active_file_path();
  file_type = project_repository_->active_file_type();
  return result;
}

FileLoadDto FileManager::refresh_database(const std::optional<std::string>& file_path) {
  if (!has_text(file_path)) return FileLoadDto{.success = false, .error_message = REFRESH_PATH_REQUIRED};
  FileLoadDto result = project_repository_->refresh_database(file_path);
  if (result.success) {
    logger_->info(DATABASE_REFRESHED, *file_path);
  } else {
    logger_->error(REFRESH_FAILED, *file_path, result.error_message);
  }
  return result;
}

}  // namespace quarvel_visualizer::domain
