#pragma once

// Takeoff databases for the tests, written as real Access files with mdb_writer.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mdb_writer/mdb_writer.hpp"

namespace qv_test {

using json = nlohmann::ordered_json;

// One table: its columns as {name, mdb_writer type} and its rows.
json table(const std::string& name, std::initializer_list<std::pair<std::string, std::string>> columns,
           json rows);

// The nine tables of a takeoff database with these rows. A table whose name is in `leave_out` is
// not written.
struct TakeoffTables {
  json projects = json::array();    // UID, Name, Description
  json bids = json::array();        // UID, BidProjectUID, JobName, JobID, BidNo, BidDate, Notes,
                                    // JobStatusUID, EstimatorUID
  json statuses = json::array();    // UID, Name
  json folders = json::array();     // UID, BidUID, Name, Description, ParentUID
  json pages = json::array();       // UID, BidUID, Name, BidPageFolderUID, SheetNo, Sequence
  json layers = json::array();      // UID, BidUID, Show
  json conditions = json::array();  // UID, BidUID, Name, Type, Thickness, Height, Width, Depth, Rise,
                                    // Run, Shape, ColorFill, ColorLine, CdnTypeUID, Pattern, BidLayerUID
  json takeoffs = json::array();    // UID, BidUID, BidConditionUID, BidPageUID, Position, Rotation,
                                    // Curve, ParentUID
  json cdn_types = json::array();   // UID, Name
  std::vector<std::string> leave_out;
  // When set, the takeoffs come from here one at a time instead of from `takeoffs`, so that a
  // database of any size is written in constant memory.
  mdb_writer::RowSource takeoff_rows;
  // The same for the folders instead of `folders`.
  mdb_writer::RowSource folder_rows;

  json description() const;
};

void write(const TakeoffTables& tables, const std::filesystem::path& out);

// How many file descriptors of this process are open on `path`: the driver holds the database
// file open exactly while a connection to it is open.
int open_descriptors_on(const std::filesystem::path& path);

}  // namespace qv_test
