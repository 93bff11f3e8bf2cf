#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quarvel_visualizer/domain/entities/hierarchy_records.hpp"
#include "quarvel_visualizer/domain/entities/page.hpp"
#include "quarvel_visualizer/support/db_value.hpp"

namespace quarvel_visualizer::domain {

// One bid of a database, as `build_projects` makes it from the bid's hierarchy record.
struct Bid {
  std::string uid;
  std::string name;
  std::int64_t bid_no = 0;
  support::DbValue bid_date{};  // as the hierarchy carries it, not interpreted
  std::string notes{};
  // The bid's folders in the hierarchy's own layout; a built bid shares the hierarchy's map.
  std::shared_ptr<FolderMap> folders = std::make_shared<FolderMap>();
  // The pages that lie in no folder, in hierarchy order.
  std::vector<Page> pages_without_folder{};

  // Equal when every field is; the folder maps compare by content.
  friend bool operator==(const Bid& a, const Bid& b);
};

}  // namespace quarvel_visualizer::domain
