#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "quarvel_visualizer/domain/entities/hierarchy_records.hpp"
#include "quarvel_visualizer/domain/entities/page.hpp"
#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/support/db_value.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"

// The records in which loading results travel between the layers. They live in the domain
// because the repository interfaces return them.
namespace quarvel_visualizer::domain {

// Further data kept with a loaded database (the parser leaves it empty).
using AdditionalData = support::OrderedMap<std::string, support::DbValue>;

// The tree a FileLoadDto carries: the parser puts the tree of the one database that it read; the
// project repository replaces it by the merged tree of every loaded database before the record
// leaves it, so callers of the repository always find a MergedHierarchyPtr.
using LoadHierarchy = std::variant<MergedHierarchyPtr, ParsedHierarchyPtr>;

// The result of reading one takeoff database. The maps are shared with the project repository's
// record of the file, which empties them in place when the file is unloaded. `success` has no
// default: every writer states it.
struct FileLoadDto {
  bool success;
  std::optional<std::string> file_type{};
  LoadHierarchy hierarchy = std::make_shared<MergedHierarchy>();
  std::shared_ptr<CdnTypes> cdn_types = std::make_shared<CdnTypes>();
  std::shared_ptr<AdditionalData> additional_data = std::make_shared<AdditionalData>();
  std::optional<std::string> error_message{};
  std::shared_ptr<PageMap> pages = std::make_shared<PageMap>();
};

// The data of one bid. Built without arguments it is the record that carries no bid data. The
// condition map and the takeoff list are handed to the model as they are, and `pages` holds the
// very records of `bid_takeoffs`.
struct BidLoadDto {
  std::shared_ptr<BidConditions> bid_conditions = std::make_shared<BidConditions>();
  std::shared_ptr<BidTakeoffs> bid_takeoffs = std::make_shared<BidTakeoffs>();
  BidPages bid_pages{};
  std::shared_ptr<CdnTypes> bid_info{};  // null: no value
  PageMap pages{};
};

// The outcome of one database command (load, unload, refresh) as the file-loading service
// reports it. `success` has no default: every writer states it.
struct FileLoadResultDto {
  bool success;
  std::string file_path{};
  std::string file_name{};
  DatabaseStatistics stats{};
  std::string error_message{};
};

}  // namespace quarvel_visualizer::domain
