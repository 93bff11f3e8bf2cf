#pragma once

#include <string>

#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/dtos/file_dto.hpp"
#include "quarvel_visualizer/domain/services/file_manager.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

// Loads one takeoff database; on success the model shows the merged hierarchy of every loaded
// database, with no bid, pages or selection. A failed read leaves the model as it was.
class LoadFileUseCase {
 public:
  LoadFileUseCase(domain::QuarvelAggregate& model, domain::ProjectDataService& data_service,
                  domain::FileManager& file_manager, support::Logger* logger = nullptr);

  // False, logged, when the file could not be read; reader errors are not caught.
  bool execute(const std::string& file_path);

 private:
  void _apply_load_result(const domain::FileLoadDto& result);

  domain::QuarvelAggregate& model_;
  domain::ProjectDataService& data_service_;
  domain::FileManager& file_manager_;
  support::Logger* logger_;
};

}  // namespace quarvel_visualizer::application
