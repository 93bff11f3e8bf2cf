#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quarvel_visualizer/domain/dtos/file_dto.hpp"
#include "quarvel_visualizer/domain/repositories/i_config_repository.hpp"
#include "quarvel_visualizer/domain/repositories/i_project_repository.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::domain {

// Makes the system's project repository. The one implementation lives in the infrastructure,
// which the domain cannot link; the composition installs it at start-up.
using ProjectRepositoryFactory = std::function<std::shared_ptr<IProjectRepository>(
    support::Logger* logger, std::shared_ptr<IConfigRepository> config_repository)>;

// Installs the maker of the default project repository for the whole process (an empty function
// uninstalls it). A FileManager built without a repository calls it with its own logger and
// settings store.
void set_default_project_repository_factory(ProjectRepositoryFactory factory);

// The domain's front of the project repository and its only caller. It keeps the current
// database: `current_file_path` and `file_type`, which the UI coordination also sets when the
// user picks a bid.
class FileManager {
 public:
  // Without a repository the installed default is made; without an installed default this
  // throws std::logic_error("Default project repository is not configured").
  explicit FileManager(std::shared_ptr<IProjectRepository> project_repository = nullptr,
                       support::Logger* logger = nullptr,
                       std::shared_ptr<IConfigRepository> config_repository = nullptr);

  support::Logger& logger() const { return *logger_; }
  const std::shared_ptr<IConfigRepository>& config_repository() const { return config_repository_; }
  IProjectRepository& project_repository() const { return *project_repository_; }

  // On success the path becomes the current file.
  FileLoadDto load_file(const std::string& file_path);
  // Unloads the given file, or without one the current file; when the current file goes, the
  // repository's active file becomes current.
  bool unload_file(const std::optional<std::string>& file_path = std::nullopt);
  // Reads one bid; afterwards the repository's active file is current, whatever it answered.
  BidLoadDto load_bid(const std::string& bid_uid, const std::optional<std::string>& file_path = std::nullopt);
  // Reads a loaded database again; the current file does not change.
  FileLoadDto refresh_database(const std::optional<std::string>& file_path = std::nullopt);

  std::optional<std::string> current_file_path;
  std::optional<std::string> file_type;

 private:
  std::shared_ptr<IProjectRepository> _create_default_project_repository();

  support::Logger* logger_;
  std::shared_ptr<IConfigRepository> config_repository_;
  std::shared_ptr<IProjectRepository> project_repository_;
};

}  // namespace quarvel_visualizer::domain
