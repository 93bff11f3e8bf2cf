#include "mdb_writer/mdb_writer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "mdb_writer/jet4_pages.hpp"
#include "mdb_writer/table_layout.hpp"
#include "mdb_writer/table_writer.hpp"

namespace mdb_writer {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// Readers find the catalog's own definition on page 2; page 1 holds the usage maps.
constexpr std::uint32_t header_page = 0;
constexpr std::uint32_t usage_map_page = 1;
constexpr std::uint32_t catalog_page = 2;

const std::string catalog_name = "MSysObjects";
constexpr std::int32_t catalog_type_table = 1;
constexpr std::int32_t catalog_flags_system = static_cast<std::int32_t>(0x80000002u);

// The catalog (MSysObjects) has the columns readers look up in it: the page of each table's
// definition as its Id, its name, object type, flags and properties.
TableLayout catalog_layout() {
  const json table = {{"name", catalog_name},
                      {"columns",
                       {{{"name", "Id"}, {"type", "long"}},
                        {{"name", "Name"}, {"type", "text"}, {"size", 128}},
                        {{"name", "Type"}, {"type", "integer"}},
                        {{"name", "Flags"}, {"type", "long"}},
                        {{"name", "LvProp"}, {"type", "ole"}}}}};
  return table_layout(table, 0);
}

json catalog_row(std::uint32_t definition_page, const std::string& name, std::int32_t flags) {
  return json::array({definition_page, name, catalog_type_table, flags, nullptr});
}

// A table to write, as given: its description, and the source of its rows when they do not come
// with it.
struct TableInput {
  const json& table;
  const RowSource& rows;
};

struct WrittenTable {
  TableLayout layout;
  TableKind kind;
  std::uint32_t definition_page;
  std::uint32_t rows;
  jet4::PageSet data_pages;
};

class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& target) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Appended, not prepended to a temporary: GCC 12 at -O3 sees a possible overlap in
    // basic_string::insert (-Wrestrict).
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    std::string pattern = (folder / name).string();
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0)
      throw std::runtime_error("cannot create a file beside " + target.string() + ": " +
                               std::strerror(errno));
    path_ = pattern;
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  int fd() const { return fd_; }

  void replace(const fs::path& target) {
    // mkstemp keeps the file to its owner; a database is as readable as any other file.
    const bool written = ::fchmod(fd_, 0644) == 0 && ::close(fd_) == 0;
    fd_ = -1;
    if (!written || ::rename(path_.c_str(), target.c_str()) != 0)
      throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(errno));
    path_.clear();
  }

 private:
  int fd_ = -1;
  std::string path_;
};

std::vector<TableLayout> layouts_of(const std::vector<TableInput>& tables) {
  std::vector<TableLayout> layouts;
  std::set<std::string> names = {name_key(catalog_name)};
  for (std::size_t i = 0; i < tables.size(); ++i) {
    TableLayout layout = table_layout(tables[i].table, i + 1);
    const std::string where = "table " + quoted_name(layout.name);
    if (!names.insert(name_key(layout.name)).second)
      throw DescriptionError(where + (name_key(layout.name) == name_key(catalog_name)
                                          ? ": the name is the database catalog's"
                                          : ": duplicate table name"));
    if (tables[i].rows && tables[i].table.contains("rows"))
      throw DescriptionError(where + ": the rows come from a source, so the table has no \"rows\"");
    if (!tables[i].rows && tables[i].table.contains("rows") && !tables[i].table["rows"].is_array())
      throw DescriptionError(where + ": \"rows\" must be an array");
    layouts.push_back(std::move(layout));
  }
  return layouts;
}

WrittenTable write_rows(jet4::PageFile& file, const TableLayout& layout, const TableInput& source) {
  WrittenTable written{layout, TableKind::user, 0, 0, {}};
  written.definition_page =
      file.allocate(definition_page_count(table_definition(layout, TableKind::user, 0, 0, 0).size()));
  TableWriter writer(file, written.layout, written.definition_page);
  if (source.rows) {
    json row;
    while (source.rows(row)) writer.add(row);
  } else if (source.table.contains("rows")) {
    for (const auto& row : source.table["rows"]) writer.add(row);
  }
  writer.finish();
  written.rows = writer.row_count();
  written.data_pages = writer.data_pages();
  return written;
}

WrittenTable write_catalog(jet4::PageFile& file, const std::vector<WrittenTable>& tables) {
  WrittenTable catalog{catalog_layout(), TableKind::system, catalog_page, 0, {}};
  TableWriter writer(file, catalog.layout, catalog_page);
  writer.add(catalog_row(catalog_page, catalog_name, catalog_flags_system));
  for (const auto& table : tables) writer.add(catalog_row(table.definition_page, table.layout.name, 0));
  writer.finish();
  catalog.rows = writer.row_count();
  catalog.data_pages = writer.data_pages();
  return catalog;
}

// Each table's usage maps go onto page 1 and, when that is full, onto further pages; the first row
// of page 1 is the database's map of free pages, empty in a file written in one go.
void write_definitions(jet4::PageFile& file, const std::vector<WrittenTable>& tables) {
  jet4::RowPage maps(0);
  std::uint32_t maps_page = usage_map_page;
  maps.add(jet4::empty_usage_map());
  for (const auto& table : tables) {
    const auto used = table.data_pages.write_usage_map(file);
    const auto free = jet4::empty_usage_map();
    // Room for both rows: their bytes and the second one's slot (fits() counts the first's).
    if (!maps.fits(used.size() + free.size() + 2)) {
      file.write(maps_page, maps.content());
      maps.clear();
      maps_page = file.allocate();
    }
    const std::uint32_t used_pointer = jet4::row_pointer(maps_page, maps.add(used));
    const std::uint32_t free_pointer = jet4::row_pointer(maps_page, maps.add(free));
    write_definition(file, table.definition_page,
                     table_definition(table.layout, table.kind, table.rows, used_pointer, free_pointer));
  }
  file.write(maps_page, maps.content());
}

void write_tables(const std::vector<TableInput>& tables, const fs::path& out) {
  const std::vector<TableLayout> layouts = layouts_of(tables);
  TemporaryFile temporary(out);
  jet4::PageFile file(temporary.fd());
  file.allocate(catalog_page + 1);

  std::vector<WrittenTable> written;
  written.reserve(tables.size() + 1);
  for (std::size_t i = 0; i < tables.size(); ++i) written.push_back(write_rows(file, layouts[i], tables[i]));
  written.insert(written.begin(), write_catalog(file, written));
  write_definitions(file, written);
  file.write(header_page, jet4::database_header());
  temporary.replace(out);
}

}  // namespace

void write_database(const std::vector<TableSource>& tables, const fs::path& out) {
  std::vector<TableInput> inputs;
  for (const auto& table : tables) inputs.push_back({table.table, table.rows});
  write_tables(inputs, out);
}

void write_database(const json& description, const fs::path& out) {
  if (!description.is_object() || !description.contains("tables") || !description["tables"].is_array())
    throw DescriptionError("the description must be an object with a \"tables\" array");
  for (const auto& [key, value] : description.items()) {
    if (key != "tables") throw DescriptionError("the description has an unknown key " + quoted_name(key));
  }
  const RowSource rows_in_description;
  std::vector<TableInput> inputs;
  for (const auto& table : description["tables"]) inputs.push_back({table, rows_in_description});
  write_tables(inputs, out);
}

}  // namespace mdb_writer
