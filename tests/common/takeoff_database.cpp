/*
 * Turns rows held as JSON into the table descriptions that mdb_writer takes, and writes them to a
 * database file. The description pairs fixed column lists with the caller's rows and drops the
 * tables left out. Writing hands it over whole, or table by table when a row source is set. A
 * separate helper counts this process's open descriptors on a file.
 */
#include "common/takeoff_database.hpp"

#include <algorithm>
#include <iterator>

namespace qv_test {

namespace fs = std::filesystem;

// Each column pair becomes an object, so {"UID", "long"} is stored as {"name": "UID", "type":
// "long"}. The rows are taken as they are, with no check against the columns.
json table(const std::string& name, std::initializer_list<std::pair<std::string, std::string>> columns,
           json rows) {
  json cols = json::array();
  for (const auto& [column, type] : columns) cols.push_back({{"name", column}, {"type", type}});
  return {{"name", name}, {"columns", cols}, {"rows", std::move(rows)}};
}

json TakeoffTables::description() const {
  const json all[] = {
      table("BidProjects", {{"UID", "long"}, {"Name", "text"}, {"Description", "memo"}}, projects),
      table("Bids",
            {{"UID", "long"},
             {"BidProjectUID", "long"},
             {"JobName", "text"},
             {"JobID", "text"},
             {"BidNo", "long"},
             {"BidDate", "datetime"},
             {"Notes", "memo"},
             {"JobStatusUID", "long"},
             {"EstimatorUID", "guid"}},
            bids),
      table("JobStatuses", {{"UID", "long"}, {"Name", "text"}}, statuses),
      table("BidPageFolders",
            {{"UID", "long"},
             {"BidUID", "long"},
             {"Name", "text"},
             {"Description", "text"},
             {"ParentUID", "long"}},
            folders),
      table("BidPages",
            {{"UID", "long"},
             {"BidUID", "long"},
             {"Name", "text"},
             {"BidPageFolderUID", "long"},
             {"SheetNo", "text"},
             {"Sequence", "long"}},
            pages),
      table("BidLayers", {{"UID", "long"}, {"BidUID", "long"}, {"Show", "integer"}}, layers),
      table("BidConditions",
            {{"UID", "long"},
             {"BidUID", "long"},
             {"Name", "text"},
             {"Type", "double"},
             {"Thickness", "double"},
             {"Height", "double"},
             {"Width", "single"},
             {"Depth", "currency"},
             {"Rise", "double"},
             {"Run", "double"},
             {"Shape", "integer"},
             {"ColorFill", "long"},
             {"ColorLine", "long"},
             {"CdnTypeUID", "text"},
             {"Pattern", "byte"},
             {"BidLayerUID", "long"}},
            conditions),
      table("BidTakeoffs",
            {{"UID", "long"},
             {"BidUID", "long"},
             {"BidConditionUID", "long"},
             {"BidPageUID", "text"},
             {"Position", "memo"},
             {"Rotation", "double"},
             {"Curve", "integer"},
             {"ParentUID", "long"}},
            takeoffs),
      table("CdnTypes", {{"UID", "long"}, {"Name", "text"}}, cdn_types),
  };
  // Names in `leave_out` must match exactly, including case; one that matches no table has no
  // effect.
  json tables = json::array();
  for (const json& t : all)
    if (std::find(leave_out.begin(), leave_out.end(), t["name"].get<std::string>()) == leave_out.end())
      tables.push_back(t);
  return {{"tables", tables}};
}

// A row source replaces only the rows of its table; the columns still come from the description.
// If `leave_out` names that table, the loop never meets it and its source goes unused.
void write(const TakeoffTables& tables, const fs::path& out) {
  // Pointers, so that the row sources are not copied just to see whether they are set.
  const std::pair<const char*, const mdb_writer::RowSource*> streamed[] = {
      {"BidTakeoffs", &tables.takeoff_rows}, {"BidPageFolders", &tables.folder_rows}};
  if (std::none_of(std::begin(streamed), std::end(streamed), [](const auto& s) { return bool(*s.second); })) {
    mdb_writer::write_database(tables.description(), out);
    return;
  }
  json description = tables.description();
  std::vector<mdb_writer::TableSource> sources;
  for (json& table : description["tables"]) {
    // The table is moved out here, so the name must be read from `source.table` from now on.
    mdb_writer::TableSource source{std::move(table), nullptr};
    for (const auto& [name, rows] : streamed) {
      if (source.table["name"] == name && *rows) {
        // With a source set, rows also given in `takeoffs` or `folders` are dropped instead of
        // being written along with the streamed ones.
        source.table.erase("rows");
        source.rows = *rows;
      }
    }
    sources.push_back(std::move(source));
  }
  mdb_writer::write_database(sources, out);
}

int open_descriptors_on(const fs::path& path) {
  // The links under /proc/self/fd show resolved paths, so a path through a symlink would match
  // none of them. The file must exist, or canonical throws.
  const fs::path target = fs::canonical(path);
  int count = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    // A descriptor can close between the listing and this read; the error code lets the loop pass
    // over it instead of throwing.
    std::error_code ec;
    const fs::path link = fs::read_symlink(fd.path(), ec);
    // Counts descriptors, not distinct files: two separate opens of the database give 2.
    if (!ec && link == target) ++count;
  }
  return count;
}

}  // namespace qv_test
