#pragma once

#include <memory>
#include <optional>
#include <string>

#include "quarvel_visualizer/domain/entities/hierarchy_manager.hpp"
#include "quarvel_visualizer/domain/entities/project.hpp"
#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/domain/repositories/i_config_repository.hpp"
#include "quarvel_visualizer/domain/services/file_manager.hpp"
#include "quarvel_visualizer/domain/services/page_selection_service.hpp"
#include "quarvel_visualizer/domain/services/project_query_service.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::domain {

// The root of the in-memory model of what the user has opened. A record of public fields without
// operations: the project loading use cases assign the state fields, everyone else reads them.
// The four collaborators are made once and never replaced, so whoever holds one sees the current
// state. The state containers are held through shared pointers because they are the very objects
// of the bid read result, and a reset or an unload empties them in place for every holder.
class QuarvelAggregate {
 public:
  // Without a file manager a new one is made with the child logger "FileManager" and the given
  // settings store, which the aggregate itself neither keeps nor uses otherwise.
  explicit QuarvelAggregate(std::shared_ptr<FileManager> file_manager = nullptr,
                            support::Logger* logger = nullptr,
                            std::shared_ptr<IConfigRepository> config_repository = nullptr);
  QuarvelAggregate(const QuarvelAggregate&) = delete;
  QuarvelAggregate& operator=(const QuarvelAggregate&) = delete;

  support::Logger& logger;
  const std::shared_ptr<FileManager> file_manager;
  HierarchyManager hierarchy_manager;
  PageSelectionService page_selection;
  ProjectQueryService project_query_service;  // over the two members above

  std::shared_ptr<ProjectList> projects = std::make_shared<ProjectList>();
  std::shared_ptr<BidConditions> bid_conditions = std::make_shared<BidConditions>();
  std::shared_ptr<BidTakeoffs> bid_takeoffs = std::make_shared<BidTakeoffs>();
  std::shared_ptr<CdnTypes> cdn_types = std::make_shared<CdnTypes>();
  std::optional<std::string> current_bid_uid;
  BidInfo current_bid_info;  // what `find_bid_info` gave when the bid was loaded
  std::optional<std::string> current_bid_file_path;
};

}  // namespace quarvel_visualizer::domain
