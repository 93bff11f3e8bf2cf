// Databases written by mdb_writer, read back by the mdbtools commands.

#include <gtest/gtest.h>
#include <fmt/core.h>

#include <memory>

#include "common/test_env.hpp"
#include "mdb_writer/mdb_writer.hpp"
#include "mdb_writer_fixture.hpp"

namespace {

using json = nlohmann::ordered_json;
using qv_test::run_command;
using qv_test::shell_quote;
namespace fixture = mdb_writer_test;

// The database is written once, by the command, and shared by the tests of this suite. They must
// only read it; a test that needs another file writes it beside this one.
class MdbWriterRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to come first: database() dereferences dir_, which is null until here and again after
    // TearDownTestSuite.
    dir_ = std::make_unique<qv_test::TempDir>();
    const auto description = *dir_ / "tables.json";
    qv_test::write_file(description, fixture::fixture_description().dump());
    const auto result =
        run_command(shell_quote(fixture::mdb_writer_command().string()) + " " +
                    shell_quote(description.string()) + " " + shell_quote(database().string()));
    ASSERT_EQ(result.exit_code, 0) << result.errors;
  }
  // Destroys the folder object when the suite ends instead of leaving it to static destruction at
  // program exit.
  static void TearDownTestSuite() { dir_.reset(); }

  static std::filesystem::path database() { return *dir_ / "fixture.mdb"; }

  // Runs an mdbtools command on the database; it must succeed without a warning.
  static std::string mdb(const std::string& command, const std::string& arguments = "") {
    // The database path goes between `command`, which may carry options, and `arguments`, which
    // for these tools is the table name. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    const auto result = run_command(command + " " + shell_quote(database().string()) + " " + arguments);
    EXPECT_EQ(result.exit_code, 0) << command;
    EXPECT_EQ(result.errors, "") << command;
    return result.output;
  }

  // Fixes the date and date-time formats to the one the description uses, so the output does not
  // depend on the tool's defaults. `options` end up before the database and the table after it:
  // "-b hex" and "Blobs" give mdb-export ... -b hex <database> Blobs.
  static std::string export_table(const std::string& table, const std::string& options = "") {
    return mdb("mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' " + options, shell_quote(table));
  }

  static std::unique_ptr<qv_test::TempDir> dir_;
};

std::unique_ptr<qv_test::TempDir> MdbWriterRoundTrip::dir_;

// The fixture's size limits rest on this format, which has 4096-byte pages and stores text in
// UTF-16.
TEST_F(MdbWriterRoundTrip, VersionIsJet4) {
  EXPECT_EQ(mdb("mdb-ver"), "JET4\n");
}

// With -S the system tables are listed too, and the catalog must be the only one.
TEST_F(MdbWriterRoundTrip, TablesAreListedInTheirOrder) {
  EXPECT_EQ(mdb("mdb-tables -1"), "Every\nBlobs\nTexts\nEmpty\nTakeoffs\n");
  EXPECT_EQ(mdb("mdb-tables -1 -S"), "MSysObjects\nEvery\nBlobs\nTexts\nEmpty\nTakeoffs\n");
}

TEST_F(MdbWriterRoundTrip, SchemaHasTheColumnsAndTheirTypes) {
  const std::string schema = mdb("mdb-schema");
  // Skips the preamble mdb-schema prints first. If there is no CREATE TABLE at all, find returns
  // npos and substr throws, which fails the test.
  const std::string tables = schema.substr(schema.find("CREATE TABLE"));
  // "Name" in "Empty" has no size in the description and comes out as 255, the default. Booleans
  // are NOT NULL because the format has no null for them.
  EXPECT_EQ(tables,
            "CREATE TABLE [Every]\n (\n"
            "\t[Flag]\t\t\tBoolean NOT NULL, \n"
            "\t[Small]\t\t\tByte, \n"
            "\t[Count]\t\t\tInteger, \n"
            "\t[UID]\t\t\tLong Integer, \n"
            "\t[Price]\t\t\tCurrency, \n"
            "\t[Ratio]\t\t\tSingle, \n"
            "\t[Rotation]\t\t\tDouble, \n"
            "\t[BidDate]\t\t\tDateTime, \n"
            "\t[Name]\t\t\tText (40), \n"
            "\t[Notes]\t\t\tMemo/Hyperlink (255), \n"
            "\t[Key]\t\t\tReplication ID\n"
            ");\n\n"
            "CREATE TABLE [Blobs]\n (\n"
            "\t[UID]\t\t\tLong Integer, \n"
            "\t[Data]\t\t\tBinary, \n"
            "\t[Picture]\t\t\tOLE (255)\n"
            ");\n\n"
            "CREATE TABLE [Texts]\n (\n"
            "\t[UID]\t\t\tLong Integer, \n"
            "\t[Name]\t\t\tText (10), \n"
            "\t[Notes]\t\t\tMemo/Hyperlink (255)\n"
            ");\n\n"
            "CREATE TABLE [Empty]\n (\n"
            "\t[UID]\t\t\tLong Integer, \n"
            "\t[Name]\t\t\tText (255)\n"
            ");\n\n"
            "CREATE TABLE [Takeoffs]\n (\n"
            "\t[UID]\t\t\tLong Integer, \n"
            "\t[Name]\t\t\tText (50), \n"
            "\t[Position]\t\t\tMemo/Hyperlink (255), \n"
            "\t[Rotation]\t\t\tDouble, \n"
            "\t[Curve]\t\t\tLong Integer, \n"
            "\t[Show]\t\t\tBoolean NOT NULL, \n"
            "\t[BidDate]\t\t\tDateTime\n"
            ");\n\n\n");
}

// The second row is a false flag followed by ten empty fields. The third row's empty name and
// notes print just as nulls do, so this test cannot tell them apart. Its GUID is given in lower
// case and read back in upper case.
TEST_F(MdbWriterRoundTrip, ValuesOfEveryTypeAndNulls) {
  // mdb-export leaves nulls empty; it prints currency with 4 decimals, singles with %.8g,
  // doubles with %.16g and GUIDs with their last two groups run together.
  EXPECT_EQ(export_table("Every"),
            "Flag,Small,Count,UID,Price,Ratio,Rotation,BidDate,Name,Notes,Key\n"
            "1,7,-32768,2147483647,12.3456,1.5,3.141592653589793,\"2024-03-05 14:30:00\",\"B-two\","
            "\"a long note\",\"{01234567-89AB-CDEF-0123456789ABCDEF}\"\n"
            "0,,,,,,,,,,\n"
            "1,255,32767,-2147483648,-0.5000,-0.25,1e+300,\"1899-12-30 00:00:00\",,,"
            "\"{FFFFFFFF-0000-1111-2222333344445555}\"\n"
            "0,0,0,0,922337203685477.0000,0,-0.1,\"2699-12-31 23:59:59\",\"He said \"\"hi\"\", twice\","
            "\"Bäume ✓ 日本語\",\"{00000000-0000-0000-0000000000000000}\"\n");
}

// Hex digits come back in upper case whatever the input had. Row 4 holds a binary value of the
// full 255 bytes and an OLE value of 20,000 bytes, which needs several pages.
TEST_F(MdbWriterRoundTrip, BinaryAndOleValues) {
  // An empty OLE value is told from a null one; mdb-export prints an empty binary as it prints null.
  EXPECT_EQ(export_table("Blobs", "-b hex"),
            "UID,Data,Picture\n"
            "1,\"0102FF\",\"DEADBEEF\"\n"
            "2,,\n"
            "3,,\"\"\n"
            "4,\"" +
                std::string(510, 'A') + "\",\"" + std::string(40000, '7') + "\"\n");
}

// Rows 1 (empty) and 2 (null) look the same here. Rows 4 and 5 lie on either side of the
// single-page limit for memos, rows 6 and 7 on either side of the in-row limit.
TEST_F(MdbWriterRoundTrip, TextsAndMemosFromEmptyTo64KiB) {
  // libmdb converts UTF-16 through iconv's UCS-2, which has no surrogate pairs: it shows a
  // character outside the BMP as "??". The libmdb test checks the stored units themselves.
  EXPECT_EQ(export_table("Texts"),
            "UID,Name,Notes\n"
            "1,,\n"
            "2,,\n"
            "3,\"0123456789\",\"" +
                fixture::memo_64k() +
                "\"\n"
                "4,\"Bäume ✓\",\"" +
                std::string(2040, 'p') +
                "\"\n"
                "5,\"日本語\",\"" +
                std::string(2041, 'q') +
                "\"\n"
                "6,\"x??y\",\"" +
                std::string(32, 'i') +
                "\"\n"
                "7,\"Größe\",\"" +
                std::string(33, 'r') + "\"\n");
}

// The description gives this table no "rows" key, and the export still prints its header.
TEST_F(MdbWriterRoundTrip, TableWithoutRows) {
  EXPECT_EQ(export_table("Empty"), "UID,Name\n");
  EXPECT_EQ(mdb("mdb-count", "Empty"), "0\n");
}

TEST_F(MdbWriterRoundTrip, TwoHundredThousandRowsInTheirOrder) {
  std::string expected = "UID,Name,Position,Rotation,Curve,Show,BidDate\n";
  for (std::size_t i = 0; i < fixture::takeoff_count; ++i) expected += fixture::takeoff_export_line(i) + "\n";
  const std::string exported = export_table("Takeoffs");
  // EXPECT_TRUE on the comparison keeps a failure from printing both texts, which are many
  // megabytes long. The four-iterator mismatch stops at the shorter text, so a truncated export
  // reports its own length as the first difference.
  EXPECT_TRUE(exported == expected)
      << "first difference at byte "
      << std::mismatch(exported.begin(), exported.end(), expected.begin(), expected.end()).first -
             exported.begin();
  EXPECT_EQ(mdb("mdb-count", "Takeoffs"), std::to_string(fixture::takeoff_count) + "\n");
}

// Byte equality with the command's file means that the output depends only on the content, not on
// the time of writing or on how the rows arrive.
TEST_F(MdbWriterRoundTrip, RowsFromASourceWriteTheSameFile) {
  const json description = fixture::fixture_description(false);
  std::vector<mdb_writer::TableSource> tables;
  // An empty source leaves a table with the rows in its own description.
  for (const auto& table : description["tables"]) tables.push_back({table, {}});
  std::size_t next = 0;
  // The last table is "Takeoffs", the one whose rows were left out. The lambda keeps a reference
  // to `next`, so both must live until write_database returns.
  tables.back().rows = [&](json& row) {
    // Checked before filling, so the source yields indexes 0 to 199,999 and then ends.
    if (next == fixture::takeoff_count) return false;
    row = fixture::takeoff_row(next++);
    return true;
  };
  const auto streamed = *dir_ / "streamed.mdb";
  mdb_writer::write_database(tables, streamed);
  EXPECT_TRUE(qv_test::read_file(streamed) == qv_test::read_file(database()));
}

}  // namespace

namespace {

TEST(MdbWriterWideTable, ADefinitionSpanningSeveralPagesIsReadWhole) {
  // 255 columns with long names take about 8 pages of table definition.
  json columns = json::array();
  json row = json::array();
  std::string header;
  std::string line;
  for (int i = 0; i < 255; ++i) {
    // Adding 1000 and dropping the first digit pads with zeros: 7 becomes 1007, then "007". The
    // names therefore have equal length and differ only in their number.
    const std::string number = std::to_string(1000 + i).substr(1);
    // Text and long columns alternate, mixing variable and fixed-length values through the whole
    // definition. A column read out of place would show in the header or in the row, where the
    // values carry the column's number.
    const bool text = i % 2 == 1;
    const std::string name = fmt::format("{} column with a rather long name {}", text ? "Text" : "Long", number);
    columns.push_back(text ? json{{"name", name}, {"type", "text"}, {"size", 5}}
                           : json{{"name", name}, {"type", "long"}});
    row.push_back(text ? json(fmt::format("t{}", number)) : json(i));
    if (i) {
      header += ',';
      line += ',';
    }
    header += name;
    line += text ? fmt::format("\"t{}\"", number) : std::to_string(i);
  }
  qv_test::TempDir dir;
  const auto file = dir / "wide.mdb";
  mdb_writer::write_database({{"tables", {{{"name", "Wide"}, {"columns", columns}, {"rows", {row}}}}}}, file);

  // Calls the tool directly because mdb() works only on the suite's shared database.
  const auto exported = run_command("mdb-export " + shell_quote(file.string()) + " Wide");
  EXPECT_EQ(exported.errors, "");
  EXPECT_EQ(exported.output, header + "\n" + line + "\n");
}

}  // namespace
