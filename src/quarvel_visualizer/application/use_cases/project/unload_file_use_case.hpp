#pragma once

#include <optional>
#include <string>

#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/file_manager.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

// Unloads one loaded database (without a path the active one). The model then shows the
// databases that remain, or nothing; in both cases no bid, pages or selection.
class UnloadFileUseCase {
 public:
  UnloadFileUseCase(domain::QuarvelAggregate& model, domain::ProjectDataService& data_service,
                    domain::FileManager& file_manager, support::Logger* logger = nullptr);

  // False when nothing was unloaded (no active database, or a path that is not loaded).
  bool execute(const std::optional<std::string>& file_path = std::nullopt);

 private:
  void _rebuild_from_remaining_files();

  domain::QuarvelAggregate& model_;
  domain::ProjectDataService& data_service_;
  domain::FileManager& file_manager_;
  support::Logger* logger_;
};

}  // namespace quarvel_visualizer::application
