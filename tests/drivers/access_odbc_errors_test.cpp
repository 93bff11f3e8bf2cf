// Refusals through unixODBC: the SQLSTATE and message of every statement the driver does not run,
// connections to files that are not Access databases (without crashing), and the guarantee that a
// database is never changed by reading it.

#include <gtest/gtest.h>
#include <fmt/core.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <random>

#include "common/test_env.hpp"
#include "odbc_client.hpp"
#include "takeoff_fixture.hpp"

namespace {

using odbc_test::Connection;
using odbc_test::OdbcFailure;
using odbc_test::Rows;
using odbc_test::Statement;
namespace fs = std::filesystem;

// GoogleTest makes a new fixture object for each test, so each test has its own connection, and a
// statement refused in one cannot affect the next.
class Refusals : public ::testing::Test {
 protected:
  static fs::path path() { return odbc_test::takeoff_database_file(); }

  Connection connection_{path()};
};

// One statement with the diagnostic it must give. The message is searched for as a part of the
// driver's text, so it can stop before something that varies: the one for 'BidsX' ends at the
// quote that opens the file's path.
struct Refused {
  const char* sql;
  const char* sqlstate;
  const char* message;  // the driver's text, after its "[vendor][component]" prefix
};

TEST_F(Refusals, StatementsOutsideTheDialectFailWithTheirSqlstate) {
  // Positions count characters from 1 and name the start of the offending word. In "SELECT UID
  // FROM BidsX" the 16 characters up to the last space come first, so the table is at position 17.
  const Refused refused[] = {
      {"INSERT INTO Bids (UID) VALUES (1)", "42000",
       "Syntax error at position 1: only SELECT statements can be run, the database is read-only; found "
       "'INSERT'"},
      {"UPDATE Bids SET JobName = ?", "42000",
       "Syntax error at position 1: only SELECT statements can be run, the database is read-only; found "
       "'UPDATE'"},
      {"DELETE FROM Bids", "42000",
       "Syntax error at position 1: only SELECT statements can be run, the database is read-only; found "
       "'DELETE'"},
      {"CREATE TABLE X (a INT)", "42000",
       "Syntax error at position 1: only SELECT statements can be run, the database is read-only; found "
       "'CREATE'"},
      {"DROP TABLE Bids", "42000",
       "Syntax error at position 1: only SELECT statements can be run, the database is read-only; found "
       "'DROP'"},
      {"SELECT UID FROM Bids; DROP TABLE Bids", "42000",
       "Syntax error at position 23: only one statement can be run at a time; found 'DROP' after ';'"},
      {"SELECT UID FROM Bids WHERE JobName LIKE ?", "42000",
       "Syntax error at position 36: expected '= ?', 'IS NULL' or 'IS NOT NULL' but found 'LIKE'"},
      {"SELECT UID FROM BidsX", "42S02", "The table 'BidsX' at position 17 does not exist in '"},
      {"SELECT UID, Nope FROM Bids", "42S22", "Unknown column 'Nope' in table 'Bids' at position 13."},
      {"SELECT UID FROM Bids ORDER BY Nope", "42S22",
       "Unknown column 'Nope' in table 'Bids' at position 31."},
      {"SELECT UID FROM Bids WHERE Nope IS NULL", "42S22",
       "Unknown column 'Nope' in table 'Bids' at position 28."},
      {"SELECT UID FROM Bids GROUP BY BidNo", "42000",
       "The column 'UID' at position 8 is neither grouped nor counted; with COUNT(*) or GROUP BY only the "
       "grouped "
       "column may be selected or sorted on."},
      {"SELECT COUNT(*) FROM Bids ORDER BY UID", "42000",
       "The column 'UID' at position 36 is neither grouped nor counted; with COUNT(*) or GROUP BY only the "
       "grouped "
       "column may be selected or sorted on."},
  };
  for (const Refused& r : refused) {
    const odbc_test::Diagnostic d = odbc_test::failure_of(connection_, r.sql);
    EXPECT_EQ(d.sqlstate, r.sqlstate) << r.sql;
    // Searching backwards from index 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(d.message.rfind("[QUARVEL][ODBC Access Driver]", 0), 0u) << d.message;
    EXPECT_NE(d.message.find(r.message), std::string::npos) << r.sql << "\n" << d.message;
  }
}

TEST_F(Refusals, ParametersMustBeBound) {
  // Two markers but one value: the second marker stays unbound, and execution has to fail instead
  // of comparing BidNo with nothing.
  const odbc_test::Diagnostic d =
      odbc_test::failure_of(connection_, "SELECT UID FROM Bids WHERE UID = ? AND BidNo = ?", {"10"});
  EXPECT_EQ(d.sqlstate, "07002");
}

TEST_F(Refusals, TheConnectionIsReadOnly) {
  SQLUINTEGER mode = 0;
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLGetConnectAttr(connection_.handle(), SQL_ATTR_ACCESS_MODE, &mode, 0, nullptr)));
  EXPECT_EQ(mode, SQL_MODE_READ_ONLY);
  // ODBC's way to say that a value was replaced by another: the call succeeds with information,
  // and state 01S02 tells that the option was changed.
  EXPECT_EQ(SQLSetConnectAttr(connection_.handle(), SQL_ATTR_ACCESS_MODE,
                              reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_WRITE), 0),
            SQL_SUCCESS_WITH_INFO);
  // Read before the next call on this handle, because each ODBC call discards the diagnostics of
  // the one before.
  EXPECT_EQ(odbc_test::first_diagnostic(SQL_HANDLE_DBC, connection_.handle()).sqlstate, "01S02");
  // Room for "Y" or "N" and the terminating null.
  char read_only[4];
  ASSERT_TRUE(
      SQL_SUCCEEDED(SQLGetInfo(connection_.handle(), SQL_DATA_SOURCE_READ_ONLY, read_only, 4, nullptr)));
  EXPECT_STREQ(read_only, "Y");
}

// The diagnostic of a connection that must fail.
odbc_test::Diagnostic connect_failure(const std::string& connection_string) {
  // The constructor connects and throws on failure. If it does not throw, the test is marked as
  // failed and an empty diagnostic returned, so the caller goes on with its remaining cases.
  try {
    Connection c(connection_string);
  } catch (const OdbcFailure& f) {
    return f.diagnostic;
  }
  ADD_FAILURE() << "connected to " << connection_string;
  return {};
}

TEST(BadFiles, ConnectingToAnythingButAnAccessDatabaseFailsNamingThePath) {
  qv_test::TempDir dir;
  const fs::path good = dir / "good.mdb";
  odbc_test::write_database(odbc_test::takeoff_database(), good);
  const std::string bytes = qv_test::read_file(good);
  // A fixed seed gives the same noise in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(bytes.size(), '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // Only the version byte changes, so the rest of the file cannot be the reason for the refusal.
  std::string other_version = bytes;
  other_version[0x14] = 0x07;
  // The page holding the system catalog's usage map, blanked: libmdb itself would crash on it.
  std::string no_usage_map = bytes;
  // Reads a page number of three bytes, lowest first: 05 01 00 would give 0x000105, page 261. The
  // casts to unsigned char matter where char is signed, as a byte of 0x80 or more would otherwise
  // set all the higher bits.
  const auto catalog_map =
      static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * 4096 + 55 + 1])) |
      static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * 4096 + 55 + 2])) << 8 |
      static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * 4096 + 55 + 3])) << 16;
  std::fill_n(no_usage_map.begin() + catalog_map * 4096, 4096, '\0');
  struct Case {
    const char* name;
    std::string content;  // written to the file unless the case makes something else
    const char* reason;
  };
  // Each content gets past the checks that the cases before it fail. Half of a file of whole
  // 4096-byte pages plus 1000 bytes leaves a remainder of 1000 or 3048, so it never ends on a page
  // boundary. The 8192 bytes of "two-pages.mdb" are pages 0 and 1, just short of the catalog on
  // page 2. The zeros and the noise have the size of the good file, so only their content can give
  // them away.
  const std::vector<Case> cases = {
      {"empty.mdb", "", "the file is empty"},
      {"short.mdb", bytes.substr(0, 100), "the file is too short"},
      {"truncated.mdb", bytes.substr(0, bytes.size() / 2 + 1000), "its size is not a whole number of pages"},
      {"two-pages.mdb", bytes.substr(0, 8192), "it has 2 pages and ends before its table catalog (page 2)"},
      {"zeros.mdb", std::string(bytes.size(), '\0'), "the file is not a Jet 3, Jet 4 or ACE database"},
      {"random.mdb", noise, "the file is not a Jet 3, Jet 4 or ACE database"},
      {"text.mdb", std::string(8192, 'x'), "the file is not a Jet 3, Jet 4 or ACE database"},
      {"version.mdb", other_version, "its format version 7 is unknown"},
      {"no-usage-map.mdb", no_usage_map, "its table catalog cannot be read"},
  };
  for (const Case& c : cases) {
    const fs::path file = dir / c.name;
    qv_test::write_file(file, c.content);
    const odbc_test::Diagnostic d = connect_failure(odbc_test::connection_string(file));
    EXPECT_EQ(d.sqlstate, "08001") << c.name;
    // The path is expected in single quotes, as a user has to see which file was refused.
    EXPECT_NE(d.message.find(fmt::format("'{}'", file.string())), std::string::npos) << d.message;
    EXPECT_NE(d.message.find(c.reason), std::string::npos) << c.name << ": " << d.message;
  }
  const odbc_test::Diagnostic missing = connect_failure(odbc_test::connection_string(dir / "missing.mdb"));
  EXPECT_EQ(missing.sqlstate, "08001");
  EXPECT_NE(missing.message.find("Could not find file '" + (dir / "missing.mdb").string() + "'"),
            std::string::npos);
  // A folder with the right extension exists but holds no bytes to read, so it needs a reason
  // other than "Could not find file".
  fs::create_directory(dir / "folder.mdb");
  const odbc_test::Diagnostic folder = connect_failure(odbc_test::connection_string(dir / "folder.mdb"));
  EXPECT_EQ(folder.sqlstate, "08001");
  EXPECT_NE(folder.message.find("it is a directory"), std::string::npos) << folder.message;
  const odbc_test::Diagnostic no_path =
      connect_failure("DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=;");
  EXPECT_EQ(no_path.sqlstate, "08001");
  // The good file still opens after all that.
  Connection ok(good);
}

TEST(BadFiles, ABraceQuotedPathMayHoldSemicolonsAndBraces) {
  qv_test::TempDir dir;
  const fs::path file = dir / "a;b}c {d}.mdb";
  odbc_test::write_database(odbc_test::takeoff_database(), file);
  // Inside braces a semicolon is plain text and a closing brace is written twice, while an opening
  // brace stays single: "a;b}c {d}.mdb" becomes "a;b}}c {d}}.mdb".
  Connection c("DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ={" +
               (dir / "a;b}}c {d}}.mdb").string() + "};");
  Statement s(c);
  s.execute("SELECT COUNT(*) FROM CdnTypes");
  EXPECT_EQ(s.fetch_all(), (Rows{{"4"}}));
  // Unquoted, the path ends at the first ";".
  const odbc_test::Diagnostic d = connect_failure(odbc_test::connection_string(file));
  EXPECT_EQ(d.sqlstate, "08001");
  // What is left of the name "a;b}c {d}.mdb" is "a", and the message has to show this shortened
  // path.
  EXPECT_NE(d.message.find("Could not find file '" + (dir / "a").string() + "'"), std::string::npos)
      << d.message;
}

TEST(ReadOnly, ReadingLeavesTheFileAndItsTimeUnchangedAndMakesNoLockFile) {
  qv_test::TempDir dir;
  const fs::path file = dir / "takeoffs.mdb";
  odbc_test::write_database(odbc_test::takeoff_database(), file);
  // Moves the file's time back a day, so a write during the test would show even where file times
  // are coarse.
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(24));
  const std::string before = qv_test::read_file(file);
  // Taken after the change above, which would otherwise count as a difference.
  const auto time_before = fs::last_write_time(file);
  {
    // The inner block closes the connection before the final comparisons, so anything written on
    // closing would be caught too.
    Connection c(file);
    Statement outer(c);
    // Executed but not yet fetched, so its result stays open while the inner statement runs three
    // queries on the same connection.
    outer.execute("SELECT UID, JobName FROM Bids ORDER BY BidProjectUID, BidNo");
    Statement inner(c);
    for (const char* sql :
         {"SELECT UID, Name FROM JobStatuses", "SELECT COUNT(*) FROM BidTakeoffs",
          "SELECT CdnTypeUID FROM BidConditions WHERE CdnTypeUID IS NOT NULL GROUP BY CdnTypeUID"}) {
      inner.execute(sql);
      inner.fetch_all();
    }
    outer.fetch_all();
    // Counts the entries of the folder while the connection is open, when a lock file would exist;
    // the one entry is the database itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no .ldb
    // A refused write must leave no trace either. Its diagnostic is not looked at here.
    odbc_test::failure_of(c, "DELETE FROM Bids");
    // A raw handle, freed without fetching: a catalog listing that is abandoned halfway must not
    // touch the file. It has to be freed before the connection it belongs to.
    SQLHSTMT tables = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, c.handle(), &tables);
    SQLTables(tables, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    SQLFreeHandle(SQL_HANDLE_STMT, tables);
  }
  EXPECT_EQ(qv_test::read_file(file), before);
  EXPECT_EQ(fs::last_write_time(file), time_before);
  // Counted again after closing, so that nothing is left behind either.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ReadOnly, AFileWithoutWritePermissionOpens) {
  qv_test::TempDir dir;
  const fs::path file = dir / "locked.mdb";
  odbc_test::write_database(odbc_test::takeoff_database(), file);
  // Replaces all the permissions, so no one keeps the right to write, and a driver that asked for
  // write access would be denied.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Connection c(file);
  Statement s(c);
  s.execute("SELECT COUNT(*) FROM Bids");
  EXPECT_EQ(s.fetch_all(), (Rows{{"6"}}));
}

TEST(Isql, ListsTheTablesOfAFile) {
  qv_test::TempDir dir;
  const fs::path file = dir / "takeoffs.mdb";
  odbc_test::write_database(odbc_test::takeoff_database(), file);
  // The doubled backslashes reach printf as \n, which it turns into line ends, so isql reads two
  // commands. Its options suppress prompts, separate columns with commas and take a whole
  // connection string, which is quoted because the shell would split it at its semicolons.
  const auto result = qv_test::run_command("printf 'help\\nhelp BidLayers\\n' | isql -b -d, -k " +
                                           qv_test::shell_quote(odbc_test::connection_string(file)));
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  // Each line starts with two commas because catalog and schema are empty, and ends with one
  // because there are no remarks. The system table has to be listed with its own type.
  for (const char* table :
       {",,BidProjects,TABLE,", ",,Bids,TABLE,", ",,JobStatuses,TABLE,", ",,BidPageFolders,TABLE,",
        ",,BidPages,TABLE,", ",,BidLayers,TABLE,", ",,BidConditions,TABLE,", ",,BidTakeoffs,TABLE,",
        ",,CdnTypes,TABLE,", ",,MSysObjects,SYSTEM TABLE,"}) {
    EXPECT_NE(result.output.find(table), std::string::npos) << table << "\n" << result.output;
  }
  // The fields follow the order of SQLColumns: after table and column come type code 5 for
  // SMALLINT, the type name, 5 digits, 2 bytes, scale 0, radix 10, and 1 for a column that may
  // hold nulls.
  EXPECT_NE(result.output.find(",,BidLayers,Show,5,SMALLINT,5,2,0,10,1,"), std::string::npos)
      << result.output;
}

}  // namespace

namespace {

// Picks one column, counted from 0 where ODBC counts from 1. A row that is too short throws
// instead of being read past its end.
std::vector<std::string> column_of(odbc_test::Rows rows, std::size_t column) {
  std::vector<std::string> out;
  for (auto& row : rows) out.push_back(row.at(column));
  return out;
}

TEST(Catalog, TablesAndColumnsFollowTheirPatternsAndTypes) {
  qv_test::TempDir dir;
  const fs::path file = dir / "Größe ü.mdb";  // a UTF-8 path, passed through the wide API
  odbc_test::write_database(odbc_test::takeoff_database(), file);
  Connection c(file);
  Statement s(c);
  // Each call uses the same statement again, so this relies on fetch_all leaving it ready for
  // another. A null pointer sets no restriction, unlike an empty string. The casts are there
  // because the ODBC functions take pointers to non-const text.
  const auto tables = [&](const char* name, const char* types) {
    odbc_test::check(SQLTables(s.handle(), nullptr, 0, nullptr, 0,
                               reinterpret_cast<SQLCHAR*>(const_cast<char*>(name)), name ? SQL_NTS : 0,
                               reinterpret_cast<SQLCHAR*>(const_cast<char*>(types)), types ? SQL_NTS : 0),
                     SQL_HANDLE_STMT, s.handle(), "SQLTables");
    return s.fetch_all();
  };
  // The pattern ignores case, and so does the order: "Bids" comes before "BidTakeoffs", though by
  // character codes "T" would sort before "s". The type is given in quotes here and without them
  // below; both forms are accepted.
  EXPECT_EQ(column_of(tables("bid%", "'TABLE'"), 2),
            (std::vector<std::string>{"BidConditions", "BidLayers", "BidPageFolders", "BidPages",
                                      "BidProjects", "Bids", "BidTakeoffs"}));
  // The underscore stands for exactly one character, here the "P", so "BidPageFolders" does not
  // match.
  EXPECT_EQ(column_of(tables("Bid_ages", nullptr), 2), (std::vector<std::string>{"BidPages"}));
  EXPECT_EQ(column_of(tables(nullptr, "SYSTEM TABLE"), 2), (std::vector<std::string>{"MSysObjects"}));
  // The table name is complete and only the column name is a pattern, which keeps the columns with
  // an "i" in any case. "Show" is left out.
  odbc_test::check(SQLColumns(s.handle(), nullptr, 0, nullptr, 0,
                              reinterpret_cast<SQLCHAR*>(const_cast<char*>("BidLayers")), SQL_NTS,
                              reinterpret_cast<SQLCHAR*>(const_cast<char*>("%I%")), SQL_NTS),
                   SQL_HANDLE_STMT, s.handle(), "SQLColumns");
  const odbc_test::Rows columns = s.fetch_all();
  // Index 3 holds the column name, 4 the type code and 16 the position in the table.
  EXPECT_EQ(column_of(columns, 3), (std::vector<std::string>{"UID", "BidUID"}));
  EXPECT_EQ(column_of(columns, 4), (std::vector<std::string>{"4", "4"}));   // SQL_INTEGER
  EXPECT_EQ(column_of(columns, 16), (std::vector<std::string>{"1", "2"}));  // ordinal positions
}

}  // namespace
