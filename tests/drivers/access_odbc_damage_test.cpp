// Damaged files through unixODBC: long values whose page chains are broken are reported as
// damaged instead of looping, reading beyond the file or arriving cut short; and every file the
// fuzzer keeps as a seed (among them the inputs that once crashed the driver) opens or fails
// cleanly.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/test_env.hpp"
#include "odbc_client.hpp"

namespace {

using odbc_test::Connection;
using odbc_test::OdbcFailure;
using odbc_test::Rows;
using odbc_test::Statement;
namespace fs = std::filesystem;

constexpr std::size_t page_size = 4096;
constexpr std::uint32_t single_row_flag = 0x40000000;

void put16(std::string& bytes, std::size_t at, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}
void put32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}
std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  put32(s, 0, v);
  return s;
}

// Two rows whose memos (200 bytes of UTF-16 each) lie on one page of long values, in its slots 0
// and 1; the file's bytes and where the parts to damage are.
struct NotesFile {
  std::string bytes;
  std::uint32_t long_value_page = 0;
  std::size_t first_header = 0;  // the 12-byte memo header in the first data row

  std::uint32_t row_pointer(std::uint8_t slot) const { return long_value_page << 8 | slot; }
  std::size_t page_at(std::uint32_t page) const { return page * page_size; }
  // Where a slot's row starts in the file.
  std::size_t row_at(std::uint8_t slot) const {
    const std::size_t entry = page_at(long_value_page) + 14 + 2 * slot;
    const auto offset = static_cast<std::size_t>(static_cast<unsigned char>(bytes[entry]) |
                                                 static_cast<unsigned char>(bytes[entry + 1]) << 8);
    return page_at(long_value_page) + (offset & 0x1FFF);
  }
  // Moves a slot's row to [start, end of the rows before it) by rewriting its offset.
  void set_row_start(std::uint8_t slot, std::uint16_t start) {
    put16(bytes, page_at(long_value_page) + 14 + 2 * slot, start);
  }
  // Turns the first memo's header into the header of a chain of `length` bytes starting at `slot`.
  void make_chain(std::uint32_t length, std::uint8_t slot) {
    put32(bytes, first_header, length);
    put32(bytes, first_header + 4, row_pointer(slot));
  }
};

NotesFile notes_file(const qv_test::TempDir& dir) {
  const auto description = nlohmann::ordered_json::parse(R"({"tables": [{"name": "Notes",
    "columns": [{"name": "UID", "type": "long"}, {"name": "Body", "type": "memo"}],
    "rows": []}]})");
  auto d = description;
  d["tables"][0]["rows"] = {{1, std::string(100, 'a')}, {2, std::string(100, 'b')}};
  odbc_test::write_database(d, dir / "notes.mdb");
  NotesFile f;
  f.bytes = qv_test::read_file(dir / "notes.mdb");
  for (std::uint32_t page = 1; page * page_size < f.bytes.size(); ++page) {
    if (f.bytes[page * page_size] == 0x01 && f.bytes.compare(page * page_size + 4, 4, "LVAL") == 0)
      f.long_value_page = page;
  }
  const std::string header = le32(200 | single_row_flag) + le32(f.row_pointer(0));
  f.first_header = f.bytes.find(header);
  EXPECT_NE(f.long_value_page, 0u);
  EXPECT_NE(f.first_header, std::string::npos);
  return f;
}

TEST(DamagedFiles, BrokenChainsOfLongValuesAreReportedAsDamaged) {
  qv_test::TempDir dir;
  const NotesFile intact = notes_file(dir);
  {
    Connection c(dir / "notes.mdb");
    Statement s(c);
    s.execute("SELECT UID, Body FROM Notes");
    EXPECT_EQ(s.fetch_all(), (Rows{{"1", std::string(100, 'a')}, {"2", std::string(100, 'b')}}));
  }
  struct Case {
    const char* name;
    std::function<void(NotesFile&)> damage;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a row of no data that points at itself",
       [](NotesFile& f) {
         f.set_row_start(0, page_size - 4);
         put32(f.bytes, f.row_at(0), f.row_pointer(0));
         f.make_chain(200, 0);
       },
       "its chain of pages runs in a circle"},
      {"two rows of one byte each that point at each other, with the largest length",
       [](NotesFile& f) {
         f.set_row_start(0, page_size - 5);
         f.set_row_start(1, page_size - 10);
         put32(f.bytes, f.row_at(0), f.row_pointer(1));
         put32(f.bytes, f.row_at(1), f.row_pointer(0));
         f.make_chain(0xFFFFFF, 0);
       },
       "its chain of pages runs in a circle"},
      {"distinct rows of no data, more than the length can need",
       [](NotesFile& f) {
         f.set_row_start(0, page_size - 4);
         f.set_row_start(1, page_size - 8);
         put32(f.bytes, f.row_at(0), f.row_pointer(1));
         put32(f.bytes, f.row_at(1), 0);
         f.make_chain(1, 0);
       },
       "its chain of pages is longer than its length can need"},
      {"a single row beyond the end of the file",
       [](NotesFile& f) { put32(f.bytes, f.first_header + 4, 0x7FFF00); },
       "it points at a row that does not exist"},
      {"a chain into a page beyond the end of the file",
       [](NotesFile& f) {
         put32(f.bytes, f.row_at(0), 0x7FFF00);
         f.make_chain(1000, 0);
       },
       "it points at a row that does not exist"},
      {"a chain that ends before its length",
       [](NotesFile& f) {
         put32(f.bytes, f.row_at(0), 0);
         f.make_chain(1000, 0);
       },
       "its chain of pages ends before its length"},
      {"a chain that holds more than its length",
       [](NotesFile& f) {
         put32(f.bytes, f.row_at(0), 0);
         f.make_chain(100, 0);
       },
       "its chain of pages holds more than its length"},
  };
  for (const Case& c : cases) {
    NotesFile damaged = intact;
    c.damage(damaged);
    const fs::path file = dir / "damaged.mdb";
    qv_test::write_file(file, damaged.bytes);
    Connection connection(file);
    Statement s(connection);
    s.execute("SELECT UID, Body FROM Notes");
    try {
      s.fetch_all();
      ADD_FAILURE() << c.name << ": read without an error";
    } catch (const OdbcFailure& failure) {
      EXPECT_EQ(failure.diagnostic.sqlstate, "HY000") << c.name;
      EXPECT_NE(
          failure.diagnostic.message.find("A value of column 'Body' in table 'Notes' in '" + file.string() +
                                          "' cannot be read, the file is damaged: " + c.reason + "."),
          std::string::npos)
          << c.name << "\n"
          << failure.diagnostic.message;
    }
  }
}

// The names SQLTables lists, or SQLColumns for one table.
std::vector<std::string> catalog_names(Connection& connection, const std::string* table = nullptr) {
  Statement s(connection);
  auto* table_name = reinterpret_cast<SQLCHAR*>(table ? const_cast<char*>(table->c_str()) : nullptr);
  odbc_test::check(table ? SQLColumns(s.handle(), nullptr, 0, nullptr, 0, table_name, SQL_NTS, nullptr, 0)
                         : SQLTables(s.handle(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0),
                   SQL_HANDLE_STMT, s.handle(), table ? "SQLColumns" : "SQLTables");
  std::vector<std::string> names;
  for (const auto& row : s.fetch_all()) names.push_back(row.at(table ? 3 : 2));
  return names;
}

fs::path seed_folder() {
  return qv_test::source_dir() / "drivers/access_odbc/fuzz/file_seeds";
}

// Files the fuzzer made from mdb_writer files, on which libmdb's own reading of the table catalog
// read outside the page (and then listed texts such as "12/30/99 00:00:00" as table names): the
// catalog's rows give what they really hold, or the file is refused.
TEST(DamagedFiles, DamagedCatalogsGiveWhatTheirRowsHold) {
  const std::string unreadable = "its table catalog cannot be read, the file is damaged or truncated.";
  struct Case {
    const char* file;
    std::vector<std::string> tables;  // when it opens
    std::string refusal;              // when it does not
  };
  const std::vector<Case> cases = {
      {"damaged-catalog-1.mdb", {}, unreadable},
      {"damaged-catalog-2.mdb", {}, unreadable},
      {"damaged-catalog-3.mdb", {"", "Everything"}, ""},
      {"damaged-catalog-4.mdb", {}, unreadable},
      {"damaged-catalog-5.mdb", {"", "Every\uff74\u5fff\u00c0\ucd02\u00a8"}, ""},
      {"damaged-catalog-6.mdb", {"", "Everything"}, ""},
      {"damaged-catalog-7.mdb", {}, "the definition of table '' lies outside the file"},
      {"damaged-catalog-8.mdb", {}, unreadable},
      {"damaged-catalog-9.mdb", {"", "Everything"}, ""},
  };
  for (const Case& c : cases) {
    try {
      Connection connection(seed_folder() / c.file);
      EXPECT_EQ(c.refusal, "") << c.file << " opened";
      EXPECT_EQ(catalog_names(connection), c.tables) << c.file;
    } catch (const OdbcFailure& failure) {
      EXPECT_EQ(failure.diagnostic.sqlstate, "08001") << c.file;
      EXPECT_NE(c.refusal, "") << c.file << ": " << failure.what();
      EXPECT_NE(failure.diagnostic.message.find(c.refusal), std::string::npos)
          << c.file << ": " << failure.what();
    }
  }
}

// Every seed, those above and the memos whose chains run in a circle among them, either opens with
// every value of every table readable or reported as damaged (HY000), or is refused (08001).
TEST(DamagedFiles, EveryFuzzSeedOpensOrFailsCleanly) {
  int files = 0;
  for (const auto& seed : fs::directory_iterator(seed_folder())) {
    if (seed.path().extension() != ".mdb") continue;
    ++files;
    try {
      Connection connection(seed.path());
      for (const std::string& table : catalog_names(connection)) {
        Statement s(connection);
        try {
          std::string columns;
          for (const std::string& column : catalog_names(connection, &table))
            columns += (columns.empty() ? "" : ", ") + column;
          s.execute("SELECT " + columns + " FROM " + table);
          s.fetch_all();
        } catch (const OdbcFailure& failure) {
          // Names the fuzzer made up need not be names the dialect can write.
          const std::string& state = failure.diagnostic.sqlstate;
          EXPECT_TRUE(state == "HY000" || state == "42000" || state == "42S02")
              << seed.path() << ": " << failure.what();
        }
      }
    } catch (const OdbcFailure& failure) {
      EXPECT_EQ(failure.diagnostic.sqlstate, "08001") << seed.path() << ": " << failure.what();
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
