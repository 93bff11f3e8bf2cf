// Descriptions mdb_writer refuses: the message names where the fault is, the command exits with 2,
// and no database (nor a temporary file) is left behind.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/test_env.hpp"
#include "mdb_writer/mdb_writer.hpp"
#include "mdb_writer_fixture.hpp"

namespace {

using json = nlohmann::ordered_json;
using qv_test::run_command;
using qv_test::shell_quote;
namespace fs = std::filesystem;

// `what` labels the case in a failure trace and also picks the generated input when `description`
// is null. `message` is the bare text of the exception; the command prints it after "mdb_writer: "
// and ends it with a newline.
struct BadDescription {
  const char* what;
  const char* description;
  const char* message;
};

// A table "Bids" with one column of the given type and one row holding the given value.
std::string one_value(const std::string& column, const std::string& value) {
  return R"({"tables": [{"name": "Bids", "columns": [)" + column + R"(], "rows": [[)" + value + "]]}]}";
}

// Rows are counted from 1 in the messages, and a table without a name is given by its position
// ("table 2"). Text lengths count UTF-16 units: "Bäum" is 4 although it takes 5 bytes in UTF-8,
// and two emoji are also 4, at two units apiece. An entry with a null description needs a matching
// branch in description_of.
const BadDescription bad_descriptions[] = {
    {"unknown type", R"({"tables": [{"name": "Bids", "columns": [{"name": "UID", "type": "lng"}]}]})",
     R"(table "Bids", column "UID": unknown type "lng")"},
    {"text for a long", R"({"tables": [{"name": "Bids", "columns": [{"name": "UID", "type": "long"}],
                            "rows": [[1], ["abc"]]}]})",
     R"(table "Bids", row 2, column "UID": expected an integer from -2147483648 to 2147483647, got "abc")"},
    {"real for an integer", R"({"tables": [{"name": "Bids", "columns": [{"name": "Show", "type": "integer"}],
                                "rows": [[1.5]]}]})",
     R"(table "Bids", row 1, column "Show": expected an integer from -32768 to 32767, got 1.5)"},
    {"byte out of range", R"({"tables": [{"name": "Bids", "columns": [{"name": "Level", "type": "byte"}],
                              "rows": [[256]]}]})",
     R"(table "Bids", row 1, column "Level": expected an integer from 0 to 255, got 256)"},
    {"number for a text", R"({"tables": [{"name": "Bids", "columns": [{"name": "UID", "type": "text"}],
                              "rows": [[12]]}]})",
     R"(table "Bids", row 1, column "UID": expected a string, got 12)"},
    {"text longer than its size",
     R"({"tables": [{"name": "Bids", "columns": [{"name": "JobName", "type": "text", "size": 3}],
                     "rows": [["abc"], ["Bäum"]]}]})",
     R"(table "Bids", row 2, column "JobName": a text of 4 characters is longer than the column's size of 3)"},
    {"text longer than its size in UTF-16 units",
     R"({"tables": [{"name": "Bids", "columns": [{"name": "JobName", "type": "text", "size": 3}],
                     "rows": [["😀😀"]]}]})",
     R"(table "Bids", row 1, column "JobName": a text of 4 characters is longer than the column's size of 3)"},
    {"null in a boolean", R"({"tables": [{"name": "Bids", "columns": [{"name": "Show", "type": "boolean"}],
                              "rows": [[null]]}]})",
     R"(table "Bids", row 1, column "Show": a boolean column cannot hold null)"},
    {"number for a boolean", R"({"tables": [{"name": "Bids", "columns": [{"name": "Show", "type": "boolean"}],
                                 "rows": [[1]]}]})",
     R"(table "Bids", row 1, column "Show": expected true or false, got 1)"},
    {"impossible date", R"({"tables": [{"name": "Bids", "columns": [{"name": "BidDate", "type": "datetime"}],
                            "rows": [["2024-02-30 00:00:00"]]}]})",
     R"(table "Bids", row 1, column "BidDate": expected a date-time "YYYY-MM-DD HH:MM:SS" of the years 100 to 9999, got "2024-02-30 00:00:00")"},
    {"date without time",
     R"({"tables": [{"name": "Bids", "columns": [{"name": "BidDate", "type": "datetime"}],
                              "rows": [["2024-02-03"]]}]})",
     R"(table "Bids", row 1, column "BidDate": expected a date-time "YYYY-MM-DD HH:MM:SS" of the years 100 to 9999, got "2024-02-03")"},
    {"malformed GUID", R"({"tables": [{"name": "Bids", "columns": [{"name": "Key", "type": "guid"}],
                           "rows": [["{01234567-89AB-CDEF-0123-456789ABCDEG}"]]}]})",
     R"(table "Bids", row 1, column "Key": expected a GUID "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", got "{01234567-89AB-CDEF-0123-456789ABCDEG}")"},
    {"odd number of hex digits",
     R"({"tables": [{"name": "Bids", "columns": [{"name": "Picture", "type": "ole"}],
                                     "rows": [["ABC"]]}]})",
     R"(table "Bids", row 1, column "Picture": expected a string of hex digits, got "ABC")"},
    {"binary too long", nullptr,
     R"(table "Bids", row 1, column "Data": a binary value of 256 bytes is longer than the 255 a binary column holds)"},
    {"row of the wrong length", R"({"tables": [{"name": "Bids", "columns": [{"name": "UID", "type": "long"},
                                    {"name": "Name", "type": "text"}], "rows": [[1, "a"], [2]]}]})",
     R"(table "Bids", row 2: expected an array of 2 values, got [2])"},
    {"row larger than a page", nullptr,
     R"(table "Bids", row 1: the row takes 4616 bytes, more than the 4080 a page holds)"},
    {"duplicate table name", R"({"tables": [{"name": "Bids", "columns": [{"name": "UID", "type": "long"}]},
                                 {"name": "BIDS", "columns": [{"name": "UID", "type": "long"}]}]})",
     R"(table "BIDS": duplicate table name)"},
    {"the catalog's name",
     R"({"tables": [{"name": "msysobjects", "columns": [{"name": "UID", "type": "long"}]}]})",
     R"(table "msysobjects": the name is the database catalog's)"},
    {"duplicate column name", R"({"tables": [{"name": "Bids", "columns": [{"name": "UID", "type": "long"},
                                  {"name": "uid", "type": "text"}]}]})",
     R"(table "Bids", column "uid": duplicate column name)"},
    {"name Access refuses",
     R"({"tables": [{"name": "Bids", "columns": [{"name": "Job.Name", "type": "text"}]}]})",
     R"(table "Bids", column "Job.Name": the name contains ".")"},
    {"size above 255",
     R"({"tables": [{"name": "Bids", "columns": [{"name": "Name", "type": "text", "size": 256}]}]})",
     R"(table "Bids", column "Name": "size" must be an integer from 1 to 255, got 256)"},
    {"size of a memo",
     R"({"tables": [{"name": "Bids", "columns": [{"name": "Notes", "type": "memo", "size": 10}]}]})",
     R"(table "Bids", column "Notes": only text columns take a "size")"},
    {"misspelt key",
     R"({"tables": [{"name": "Bids", "columns": [{"name": "UID", "type": "long"}], "row": [[1]]}]})",
     R"(table "Bids": unknown key "row")"},
    {"table without columns", R"({"tables": [{"name": "Bids", "columns": []}]})",
     R"(table "Bids": "columns" must be a non-empty array)"},
    {"table without a name", R"({"tables": [{"name": "Bids", "columns": [{"name": "UID", "type": "long"}]},
                                 {"columns": [{"name": "UID", "type": "long"}]}]})",
     R"(table 2: "name" must be a string)"},
    {"no tables", R"({"table": []})", R"(the description must be an object with a "tables" array)"},
};

// Returns the literal when there is one. Of the entries without one, "binary too long" has its own
// branch and any other falls through to the oversized row, so a new null entry would silently get
// that row.
std::string description_of(const BadDescription& bad) {
  if (bad.description) return bad.description;
  // The std::string makes this compare text, not pointers. 512 hex digits are 256 bytes, one more
  // than a binary column holds.
  if (std::string(bad.what) == "binary too long")
    return one_value(R"({"name": "Data", "type": "binary"})", "\"" + std::string(512, 'F') + "\"");
  // Nine full texts of 255 characters take more room than a page has.
  json columns = json::array();
  // The columns give no size, so a text of 255 characters passes the column check and only the
  // row's total can fail. At two bytes a character the nine texts take 9 * 510 = 4590 bytes; the
  // row's own bookkeeping brings that to the 4616 in the message.
  json row = json::array();
  for (int i = 0; i < 9; ++i) {
    columns.push_back({{"name", "Text" + std::to_string(i)}, {"type", "text"}});
    row.push_back(std::string(255, 'x'));
  }
  // The braces around `row` matter: they make "rows" an array holding one row, where `row` alone
  // would be read as nine rows.
  return json{{"tables", {{{"name", "Bids"}, {"columns", columns}, {"rows", {row}}}}}}.dump();
}

// Sorted because directory_iterator gives entries in no specified order, and callers compare the
// whole list.
std::vector<std::string> folder_contents(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs each case twice, through the command and through the library call, and expects the same
// message from both. A fresh folder per case keeps one case's leftovers out of the next one's
// listing.
TEST(MdbWriterErrors, BadDescriptionsAreRefusedWithTheirPlace) {
  for (const auto& bad : bad_descriptions) {
    SCOPED_TRACE(bad.what);
    qv_test::TempDir dir;
    const auto input = dir / "tables.json";
    const auto output = dir / "out.mdb";
    const std::string description = description_of(bad);
    qv_test::write_file(input, description);

    const auto result = run_command(shell_quote(mdb_writer_test::mdb_writer_command().string()) + " " +
                                    shell_quote(input.string()) + " " + shell_quote(output.string()));
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.errors, "mdb_writer: " + std::string(bad.message) + "\n");
    // Comparing the whole listing, not just looking for out.mdb, also catches a temporary file
    // under whatever name.
    EXPECT_EQ(folder_contents(dir.path()), std::vector<std::string>{"tables.json"});

    // Only a DescriptionError is caught, so another exception type fails the test. ADD_FAILURE
    // does not return, which lets the remaining cases run after a write that wrongly succeeds.
    try {
      mdb_writer::write_database(json::parse(description), output);
      ADD_FAILURE() << "no error";
    } catch (const mdb_writer::DescriptionError& e) {
      EXPECT_EQ(std::string(e.what()), bad.message);
    }
    EXPECT_FALSE(fs::exists(output));
  }
}

// The text ends inside the open array, so parsing fails before there is a description to check.
// Only part of the message is compared, since the input's path depends on the temporary folder.
TEST(MdbWriterErrors, InputThatIsNotJsonExitsWith2) {
  qv_test::TempDir dir;
  qv_test::write_file(dir / "tables.json", R"({"tables": [)");
  const auto result = run_command(shell_quote(mdb_writer_test::mdb_writer_command().string()) + " " +
                                  shell_quote((dir / "tables.json").string()) + " " +
                                  shell_quote((dir / "out.mdb").string()));
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.errors.find("tables.json is not valid JSON"), std::string::npos) << result.errors;
  EXPECT_FALSE(fs::exists(dir / "out.mdb"));
}

// The fault comes after 149,999 good rows, when a writer that worked directly on the target would
// already have overwritten it.
TEST(MdbWriterErrors, AFailureLateInAStreamLeavesTheOldFileAlone) {
  qv_test::TempDir dir;
  const auto output = dir / "out.mdb";
  qv_test::write_file(output, "the previous database");
  const json table = {{"name", "Takeoffs"}, {"columns", {{{"name", "UID"}, {"type", "long"}}}}};
  // 64 bits wide because the bad value, 4294967296 (2 to the power 32), does not fit in 32.
  std::int64_t next = 0;
  // A row source fills `row` and returns true, or returns false when there are no more rows. Call
  // 150,000 yields the bad value and the other calls yield their own number. The source would go
  // on to row 200,000, so the error has to stop the write midway.
  const mdb_writer::RowSource rows = [&](json& row) {
    // Row 150,000 holds a value too large for a long.
    row = json::array({++next == 150000 ? 4294967296 : next});
    return next <= 200000;
  };
  try {
    mdb_writer::write_database({{table, rows}}, output);
    ADD_FAILURE() << "no error";
  } catch (const mdb_writer::DescriptionError& e) {
    EXPECT_EQ(
        std::string(e.what()),
        R"(table "Takeoffs", row 150000, column "UID": expected an integer from -2147483648 to 2147483647, got 4294967296)");
  }
  // The old content must be intact, and the listing shows that the partly written data was removed
  // too.
  EXPECT_EQ(qv_test::read_file(output), "the previous database");
  EXPECT_EQ(folder_contents(dir.path()), std::vector<std::string>{"out.mdb"});
}

// The description has no tables and so nothing to complain about; the missing parent folder is
// what makes the write fail.
TEST(MdbWriterErrors, AFolderThatCannotBeWrittenIsNotADescriptionError) {
  qv_test::TempDir dir;
  const json description = {{"tables", json::array()}};
  // The inner catch is needed because EXPECT_THROW also accepts classes derived from
  // runtime_error. Without it, a DescriptionError of that kind could pass for the expected
  // failure.
  EXPECT_THROW(
      {
        try {
          mdb_writer::write_database(description, dir / "missing" / "out.mdb");
        } catch (const mdb_writer::DescriptionError&) {
          FAIL() << "reported as a description error";
        }
      },
      std::runtime_error);
}

}  // namespace
