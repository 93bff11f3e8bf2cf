/*
 * Builds one small relational data set as JSON and writes it to a database file that the tests of
 * a program share. takeoff_database returns a fresh copy of the description at each call, so a
 * test can alter its copy and write a variant elsewhere. takeoff_database_file writes the
 * unaltered description on its first call and afterwards only hands out the path. Because the file
 * is shared, a change made to it by one test would be seen by those that run later.
 */
#include "takeoff_fixture.hpp"

#include "common/test_env.hpp"
#include "odbc_client.hpp"

namespace odbc_test {

// Each row holds one cell per column, in column order. Some rows exist for their edge cases: bid
// 11 names project 10, which does not exist, and bid 13 names none; BidNo 10 and 2 change places
// when sorted as text; UID 500 occurs twice in BidTakeoffs; type 4 is used by no condition. Empty
// strings stand beside nulls so that the two can be told apart. In the raw literal \" reaches the
// JSON parser as an escaped quote, and a value ending in a closing parenthesis would end the
// literal early.
nlohmann::ordered_json takeoff_database() {
  return nlohmann::ordered_json::parse(R"({"tables": [
    {"name": "BidProjects",
     "columns": [{"name": "UID", "type": "long"}, {"name": "Name", "type": "text", "size": 100},
                 {"name": "Description", "type": "memo"}],
     "rows": [[3, "roof", "first roof"], [1, "Annex", null], [2, null, "no name"], [4, "Roof", "second roof"],
              [5, "annex b", ""]]},
    {"name": "Bids",
     "columns": [{"name": "UID", "type": "long"}, {"name": "BidProjectUID", "type": "long"},
                 {"name": "JobName", "type": "text"}, {"name": "JobID", "type": "text"},
                 {"name": "BidNo", "type": "long"}, {"name": "BidDate", "type": "datetime"},
                 {"name": "Notes", "type": "memo"}, {"name": "JobStatusUID", "type": "long"},
                 {"name": "EstimatorUID", "type": "text"}],
     "rows": [[10, 1, "B-ten", "J10", 10, "2024-01-02 03:04:05", "notes", 1, "E1"],
              [11, 10, "Ten", null, 1, null, null, null, null],
              [12, 1, "B-two", "J2", 2, null, "", 2, ""],
              [13, null, "Orphan", "J13", 5, "1999-12-31 23:59:59", null, 3, "E2"],
              [14, 2, "P2", null, null, null, null, 1, null],
              [15, 1, "B-null", null, null, null, null, null, null]]},
    {"name": "JobStatuses",
     "columns": [{"name": "UID", "type": "long"}, {"name": "Name", "type": "text"}],
     "rows": [[2, "Won"], [1, "Open"], [3, "Lost"]]},
    {"name": "BidPageFolders",
     "columns": [{"name": "UID", "type": "long"}, {"name": "BidUID", "type": "long"},
                 {"name": "Name", "type": "text"}, {"name": "Description", "type": "text"},
                 {"name": "ParentUID", "type": "long"}],
     "rows": [[100, 10, "Floors", "", 0], [101, 10, "architectural", null, 0], [102, 12, "Other bid", null, 0],
              [103, 10, "Floor plans", "plans", 100], [104, 10, "ARCHITECTURAL", null, null]]},
    {"name": "BidPages",
     "columns": [{"name": "UID", "type": "long"}, {"name": "BidUID", "type": "long"},
                 {"name": "Name", "type": "text"}, {"name": "BidPageFolderUID", "type": "long"},
                 {"name": "SheetNo", "type": "text"}, {"name": "Sequence", "type": "long"}],
     "rows": [[200, 10, "Plan.pdf", 100, "A1", 2], [201, 10, "Cover.pdf", null, "A0", 1],
              [202, 12, "x.pdf", null, null, 1], [203, 10, "b.pdf", 103, null, 2],
              [204, 10, "A.pdf", 103, "A2", 2], [205, 10, "Last", null, null, null]]},
    {"name": "BidLayers",
     "columns": [{"name": "UID", "type": "long"}, {"name": "BidUID", "type": "long"},
                 {"name": "Show", "type": "integer"}],
     "rows": [[300, 10, -1], [301, 10, 0], [302, 12, 1]]},
    {"name": "BidConditions",
     "columns": [{"name": "UID", "type": "long"}, {"name": "BidUID", "type": "long"},
                 {"name": "Name", "type": "text"}, {"name": "Type", "type": "long"},
                 {"name": "Thickness", "type": "double"}, {"name": "Height", "type": "double"},
                 {"name": "Width", "type": "double"}, {"name": "Depth", "type": "double"},
                 {"name": "Rise", "type": "double"}, {"name": "Run", "type": "double"},
                 {"name": "Shape", "type": "long"}, {"name": "ColorFill", "type": "long"},
                 {"name": "ColorLine", "type": "long"}, {"name": "CdnTypeUID", "type": "long"},
                 {"name": "Pattern", "type": "long"}, {"name": "BidLayerUID", "type": "long"}],
     "rows": [[400, 10, "Slab @ 10'-6\"", 2, 0.5, 0, 0, 0, 0, 12, 1, 16711680, 255, 1, 0, 300],
              [401, 10, "Wall", 1, 0, 8.25, 0.1, 0, 0, 0, 2, 65280, 0, 3, 1, 301],
              [402, 10, null, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, null, 0, null],
              [403, 12, "Other", 3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 302],
              [404, 12, "Other two", 3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 302]]},
    {"name": "BidTakeoffs",
     "columns": [{"name": "UID", "type": "long"}, {"name": "BidUID", "type": "long"},
                 {"name": "BidConditionUID", "type": "long"}, {"name": "BidPageUID", "type": "long"},
                 {"name": "Position", "type": "memo"}, {"name": "Rotation", "type": "double"},
                 {"name": "Curve", "type": "long"}, {"name": "ParentUID", "type": "long"}],
     "rows": [[500, 10, 400, 200, "0,0;10,0;10,10;0,10", 0, 0, null],
              [501, 12, 403, 202, "1,1;2,2", 90, -1, null],
              [502, 10, 401, null, "5,5;6,6", 45.5, 1, 500],
              [500, 10, 400, 200, "0,0;1,1", 0, 0, null]]},
    {"name": "CdnTypes",
     "columns": [{"name": "UID", "type": "long"}, {"name": "Name", "type": "text"}],
     "rows": [[1, "Concrete"], [2, null], [3, "Steel"], [4, "Unused"]]}
  ]})");
}

const std::filesystem::path& takeoff_database_file() {
  // Declared before the file path so that the directory exists when the path is built from it.
  // Statics are destroyed in reverse order, so it also outlives the path and lasts until the
  // program exits.
  static const qv_test::TempDir dir;
  // A static local is initialised once, even when several threads arrive together. If
  // write_database throws, the path counts as not initialised and the next call runs the lambda
  // again in the same directory, so each test that needs the file reports the failure instead of
  // using a file that was never finished.
  static const auto file = [] {
    const auto f = dir / "takeoffs.mdb";
    write_database(takeoff_database(), f);
    return f;
  }();
  // The reference is to the static path, so callers may keep it for the rest of the program.
  return file;
}

}  // namespace odbc_test
