#pragma once

#include <memory>
#include <string>
#include <vector>

#include "quarvel_visualizer/application/use_cases/project/load_file_use_case.hpp"
#include "quarvel_visualizer/domain/repositories/i_config_repository.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

// Opens again, at start-up, the databases checked in the stored settings. Missing and failing
// ones are logged and skipped; the settings are never written here, so their entries stay as
// they are for the next start.
class LoadFilesFromConfigUseCase {
 public:
  LoadFilesFromConfigUseCase(LoadFileUseCase& load_file_use_case,
                             std::shared_ptr<domain::IConfigRepository> config_repository,
                             support::Logger* logger = nullptr);

  // The paths that loaded, as stored and in the order tried. Unreadable settings give an empty
  // list; an error while one database loads is logged and the next one is tried.
  std::vector<std::string> execute();

 private:
  LoadFileUseCase& load_file_use_case_;
  std::shared_ptr<domain::IConfigRepository> config_repository_;
  support::Logger* logger_;
};

}  // namespace quarvel_visualizer::application
