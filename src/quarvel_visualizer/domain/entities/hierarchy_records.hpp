#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarvel_visualizer/support/db_value.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"

namespace quarvel_visualizer::domain {

// The records of a database's navigation tree. Nested records are held through shared pointers:
// the tree is built once by the reader and every holder (the loaded-file record, the merged
// hierarchy, the panels) sees the same objects, including keys added later ("takeoff_count").

struct PageEntry {
  std::string uid;
  std::string name;
  support::DbValue sheet_no;                  // as the driver delivered it
  std::optional<std::int64_t> takeoff_count;  // added by the takeoff sidebar
};
using PageEntryPtr = std::shared_ptr<PageEntry>;
using PageList = std::vector<PageEntryPtr>;

struct PageFolder;
using PageFolderPtr = std::shared_ptr<PageFolder>;
using FolderMap = support::OrderedMap<std::string, PageFolderPtr>;

struct PageFolder {
  std::string name;
  std::string description;
  PageList pages;
  FolderMap subfolders;
  std::optional<std::string> parent_uid;
};

struct BidSummary {
  std::string uid;
  std::string name;
  std::string job_id;
  support::DbValue bid_no;    // as delivered, null stays null
  support::DbValue bid_date;  // a date-time or null
  std::string notes;
  std::string status;
  std::string estimator;
  FolderMap folders;
  PageList pages_without_folder;
};
using BidSummaryPtr = std::shared_ptr<BidSummary>;
using BidList = std::vector<BidSummaryPtr>;

struct ProjectEntry {
  std::string name;
  std::string description;
  BidList bids;
};
using ProjectEntryPtr = std::shared_ptr<ProjectEntry>;
using ProjectMap = support::OrderedMap<std::string, ProjectEntryPtr>;

// One database's tree. A member that is empty (nullopt or a null pointer) is a key the map does
// not hold, as after the record was emptied in place on unload; the containers are shared with
// every `LoadedFileEntry` made from it.
struct ParsedHierarchy {
  std::optional<std::string> database_name;
  std::shared_ptr<ProjectMap> bid_projects;
  std::shared_ptr<BidList> orphan_bids;
};
using ParsedHierarchyPtr = std::shared_ptr<ParsedHierarchy>;

// One loaded file in the merged hierarchy: the file's fields, the keys of its ParsedHierarchy
// (the same containers) and the name shown for it.
struct LoadedFileEntry {
  std::string file_path;
  std::string file_type;
  double created_at = 0.0;  // seconds since 1970-01-01 UTC
  std::optional<std::string> database_name;
  std::shared_ptr<ProjectMap> bid_projects;
  std::shared_ptr<BidList> orphan_bids;
  std::string display_name;
};

// All loaded files, ordered by creation time. `loaded_files` is empty (no key) in the map that
// stands for "nothing loaded".
struct MergedHierarchy {
  std::optional<std::vector<LoadedFileEntry>> loaded_files;
};
using MergedHierarchyPtr = std::shared_ptr<MergedHierarchy>;

// "projects", "bids", "takeoffs", "conditions", "pages", "materials".
using DatabaseStatistics = support::OrderedMap<std::string, std::int64_t>;

}  // namespace quarvel_visualizer::domain
