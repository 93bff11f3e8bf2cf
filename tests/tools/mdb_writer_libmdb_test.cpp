// What the mdbtools commands cannot show, seen through libmdb itself (as our ODBC driver reads):
// null against empty, and the UTF-16 units stored for characters outside the BMP.

#include <gtest/gtest.h>
#include <mdbtools.h>

#include <optional>

#include "common/test_env.hpp"
#include "mdb_writer/mdb_writer.hpp"

namespace {

using json = nlohmann::ordered_json;
using Field = std::optional<std::string>;  // the bytes a row stores for a value, or null

struct ReadTable {
  std::uint32_t declared_rows = 0;
  std::vector<std::vector<Field>> rows;
};

// Reads every row of a table as libmdb cracks it: a boolean's value is its "not null" bit.
ReadTable read_table(const std::filesystem::path& file, std::string name) {
  MdbHandle* mdb = mdb_open(file.c_str(), MDB_NOFLAGS);
  if (!mdb) throw std::runtime_error("libmdb cannot open " + file.string());
  ReadTable read;
  if (MdbTableDef* table = mdb_read_table_by_name(mdb, name.data(), MDB_TABLE)) {
    mdb_read_columns(table);
    mdb_rewind_table(table);
    read.declared_rows = table->num_rows;
    std::vector<MdbField> fields(table->num_cols);
    while (mdb_fetch_row(table)) {
      int start = 0;
      std::size_t size = 0;
      mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &size);
      mdb_crack_row(table, start, size, fields.data());
      auto& row = read.rows.emplace_back();
      for (const auto& field : fields) {
        if (field.is_null)
          row.emplace_back(std::nullopt);
        else
          row.emplace_back(
              std::string(static_cast<const char*>(field.value), static_cast<std::size_t>(field.siz)));
      }
    }
    mdb_free_tabledef(table);
  }
  mdb_close(mdb);
  return read;
}

std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

// The 12-byte header of a memo or OLE value kept inside its row.
std::string inline_header(unsigned length) {
  return bytes({length, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST(MdbWriterThroughLibmdb, NullsEmptyValuesAndSurrogatePairs) {
  qv_test::TempDir dir;
  const auto file = dir / "texts.mdb";
  mdb_writer::write_database(json::parse(R"({"tables": [{"name": "Texts",
      "columns": [{"name": "Name", "type": "text"}, {"name": "Notes", "type": "memo"},
                  {"name": "Data", "type": "binary"}, {"name": "Flag", "type": "boolean"}],
      "rows": [["", "", "", false],
               [null, null, null, true],
               ["x😀y", "a😀", "00ff00", true]]}]})"),
                             file);

  const ReadTable texts = read_table(file, "Texts");
  EXPECT_EQ(texts.declared_rows, 3u);
  const std::vector<std::vector<Field>> expected = {
      {"", inline_header(0), "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, ""},
      {bytes({'x', 0, 0x3D, 0xD8, 0x00, 0xDE, 'y', 0}),
       inline_header(6) + bytes({'a', 0, 0x3D, 0xD8, 0x00, 0xDE}), bytes({0x00, 0xFF, 0x00}), ""},
  };
  EXPECT_EQ(texts.rows, expected);
}

}  // namespace
