// The reader's statements through unixODBC on a takeoff database written by mdb_writer: the rows,
// their order (nulls first, numbers numerically, texts without regard to case, ties in storage
// order), the filters with their parameter conversions, the counts and the grouping.

#include <gtest/gtest.h>

#include <memory>

#include "common/test_env.hpp"
#include "odbc_client.hpp"
#include "takeoff_fixture.hpp"

namespace {

using odbc_test::Connection;
using odbc_test::null;
using odbc_test::Rows;
using odbc_test::Statement;

// GoogleTest builds a new fixture for each test, so each one starts on its own connection. The
// expected rows in the tests spell out the contents of the takeoff database, so a change to that
// data has to be carried into them.
class ReaderQueries : public ::testing::Test {
 protected:
  // Static, so it can feed the initialiser of connection_ and also serve a test that opens further
  // connections to the same file.
  static std::filesystem::path path() { return odbc_test::takeoff_database_file(); }

  // A new statement per call, so no open result or earlier binding carries over from one query to
  // the next. Parameters go in as texts, in the order of the question marks, and values come back
  // as texts or null.
  Rows rows(const std::string& sql, const std::vector<std::string>& parameters = {}) {
    Statement statement(connection_);
    statement.execute(sql, parameters);
    return statement.fetch_all();
  }

  Connection connection_{path()};
};

// Projects 3 and 4 differ only in case, so they tie and 3 stays first as stored. Ordering by
// character code would put "annex b" after "Roof", since capitals have lower codes. The
// descriptions also keep null (project 1) apart from the empty text (project 5).
TEST_F(ReaderQueries, ProjectsSortByNameWithNullsFirstIgnoringCaseAndKeepStorageOrderForTies) {
  EXPECT_EQ(rows("SELECT UID, Name, Description FROM BidProjects ORDER BY Name"),
            (Rows{{"2", null, "no name"},
                  {"1", "Annex", null},
                  {"5", "annex b", ""},
                  {"3", "roof", "first roof"},
                  {"4", "Roof", "second roof"}}));
}

// Compared as text, "10" would come before "2" in both sort columns; here bid 12 with number 2
// precedes bid 10 with number 10, and project 2 precedes project 10. Null leads at both levels:
// bid 13 has no project, and bid 15 has no number within project 1.
TEST_F(ReaderQueries, BidsSortByProjectThenNumberNumerically) {
  const Rows bids = rows(
      "SELECT UID, BidProjectUID, JobName, JobID, BidNo, BidDate, Notes, JobStatusUID, EstimatorUID FROM "
      "Bids "
      "ORDER BY BidProjectUID, BidNo");
  EXPECT_EQ(bids, (Rows{{"13", null, "Orphan", "J13", "5", "1999-12-31 23:59:59", null, "3", "E2"},
                        {"15", "1", "B-null", null, null, null, null, null, null},
                        {"12", "1", "B-two", "J2", "2", null, "", "2", ""},
                        {"10", "1", "B-ten", "J10", "10", "2024-01-02 03:04:05", "notes", "1", "E1"},
                        {"14", "2", "P2", null, null, null, null, "1", null},
                        {"11", "10", "Ten", null, "1", null, null, null, null}}));
}

TEST_F(ReaderQueries, DescendingOrderPutsNullsLast) {
  // Only the key comparison is reversed, not the result as a whole: 3 still precedes 4, because
  // tied rows keep their storage order in a descending sort too.
  EXPECT_EQ(rows("SELECT UID FROM BidProjects ORDER BY Name DESC"),
            (Rows{{"3"}, {"4"}, {"5"}, {"1"}, {"2"}}));
  // Each column has its own direction. Project null moves to the end (bid 13), while within
  // project 1 the ascending BidNo still puts the null of bid 15 ahead of 2 and 10.
  EXPECT_EQ(rows("SELECT UID FROM Bids ORDER BY BidProjectUID DESC, BidNo ASC"),
            (Rows{{"11"}, {"14"}, {"15"}, {"12"}, {"10"}, {"13"}}));
}

TEST_F(ReaderQueries, UnorderedQueriesDeliverStorageOrder) {
  // The statuses are stored as 2, 1, 3, so a hidden sort by UID would show here.
  EXPECT_EQ(rows("SELECT UID, Name FROM JobStatuses"), (Rows{{"2", "Won"}, {"1", "Open"}, {"3", "Lost"}}));
  EXPECT_EQ(rows("SELECT UID, Name FROM CdnTypes"),
            (Rows{{"1", "Concrete"}, {"2", null}, {"3", "Steel"}, {"4", "Unused"}}));
}

// Folders 101 and 104 tie when case is ignored and keep their storage order. "Floor plans"
// precedes "Floors" because a space sorts before a letter. A ParentUID of 0 and a null one stay
// different values.
TEST_F(ReaderQueries, FoldersOfABidSortByName) {
  EXPECT_EQ(
      rows("SELECT UID, Name, Description, ParentUID FROM BidPageFolders WHERE BidUID = ? ORDER BY Name",
           {"10"}),
      (Rows{{"101", "architectural", null, "0"},
            {"104", "ARCHITECTURAL", null, null},
            {"103", "Floor plans", "plans", "100"},
            {"100", "Floors", "", "0"}}));
}

TEST_F(ReaderQueries, PagesSortByAnUnselectedColumnThenName) {
  // Sequence has to be read for the sort although it is not among the columns returned. Pages 204,
  // 203 and 200 share one Sequence, so Name decides between them, again without regard to case:
  // A.pdf, b.pdf, Plan.pdf.
  EXPECT_EQ(rows("SELECT UID, Name, BidPageFolderUID, SheetNo FROM BidPages WHERE BidUID = ? ORDER BY "
                 "Sequence, Name",
                 {"10"}),
            (Rows{{"205", "Last", null, null},
                  {"201", "Cover.pdf", null, "A0"},
                  {"204", "A.pdf", "103", "A2"},
                  {"203", "b.pdf", "103", null},
                  {"200", "Plan.pdf", "100", "A1"}}));
}

TEST_F(ReaderQueries, BidDataQueriesFilterOnTheBid) {
  EXPECT_EQ(rows("SELECT UID, Name FROM BidPages WHERE BidUID = ?", {"12"}), (Rows{{"202", "x.pdf"}}));
  // Show is expected as -1 and 0, not as 1 and 0.
  EXPECT_EQ(rows("SELECT UID, Show FROM BidLayers WHERE BidUID = ?", {"10"}),
            (Rows{{"300", "-1"}, {"301", "0"}}));
  EXPECT_EQ(
      rows("SELECT UID, Name, Type, Thickness, Height, Width, Depth, Rise, Run, Shape, ColorFill, ColorLine, "
           "CdnTypeUID, Pattern, BidLayerUID FROM BidConditions WHERE BidUID = ?",
           {"10"}),
      (Rows{{"400", "Slab @ 10'-6\"", "2", "0.5", "0", "0", "0", "0", "12", "1", "16711680", "255", "1", "0",
             "300"},
            {"401", "Wall", "1", "0", "8.25", "0.1", "0", "0", "0", "2", "65280", "0", "3", "1", "301"},
            {"402", null, "1", "0", "0", "0", "0", "0", "0", "1", "0", "0", null, "0", null}}));
  // UID is not unique here: two takeoffs of bid 10 carry 500 and both must be delivered, each with
  // its own position. Takeoff 501, stored between them, belongs to bid 12 and is filtered out.
  EXPECT_EQ(
      rows("SELECT UID, BidConditionUID, BidPageUID, Position, Rotation, Curve, ParentUID FROM BidTakeoffs "
           "WHERE BidUID = ?",
           {"10"}),
      (Rows{{"500", "400", "200", "0,0;10,0;10,10;0,10", "0", "0", null},
            {"502", "401", null, "5,5;6,6", "45.5", "1", "500"},
            {"500", "400", "200", "0,0;1,1", "0", "0", null}}));
}

TEST_F(ReaderQueries, ATextParameterIsReadAsTheColumnsType) {
  const std::string sql = "SELECT UID FROM BidPages WHERE BidUID = ?";
  // These are five spellings of the number 12; the text is converted first and the comparison is
  // made on numbers, so sign, blanks, decimals and exponent do not matter.
  for (const char* twelve : {"12", "12.0", " 12 ", "+12", "1.2e1"}) {
    EXPECT_EQ(rows(sql, {twelve}), (Rows{{"202"}})) << twelve;
  }
  // A number that matches nothing gives an empty result, not an error. 12.5 must not be rounded or
  // cut to 12, which would find page 202.
  for (const char* other : {"12.5", "13", "-12"}) EXPECT_EQ(rows(sql, {other}), Rows{}) << other;
  // Texts compare without regard to case.
  EXPECT_EQ(rows("SELECT UID FROM BidProjects WHERE Name = ?", {"ROOF"}), (Rows{{"3"}, {"4"}}));
  EXPECT_EQ(rows("SELECT UID FROM CdnTypes WHERE Name = ?", {"steel"}), (Rows{{"3"}}));
}

TEST_F(ReaderQueries, ConditionsOnNullsCombineWithAnd) {
  EXPECT_EQ(rows("SELECT UID FROM BidConditions WHERE CdnTypeUID IS NULL"), (Rows{{"402"}}));
  // Each condition removes a different row of bid 10: Type = 1 drops 400, whose type is 2, and IS
  // NOT NULL drops 402, leaving 401. The second parameter belongs to Type, as the null test
  // between them takes none.
  EXPECT_EQ(rows("SELECT UID FROM BidConditions WHERE BidUID = ? AND CdnTypeUID IS NOT NULL AND Type = ?",
                 {"10", "1"}),
            (Rows{{"401"}}));
  EXPECT_EQ(rows("SELECT UID FROM Bids WHERE BidProjectUID = ? AND BidNo IS NULL", {"1"}), (Rows{{"15"}}));
}

TEST_F(ReaderQueries, CountsCoverEveryRow) {
  EXPECT_EQ(rows("SELECT COUNT(*) FROM BidProjects"), (Rows{{"5"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM Bids"), (Rows{{"6"}}));
  // Counts rows, not distinct UIDs: the repeated 500 counts twice.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM BidTakeoffs"), (Rows{{"4"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM BidConditions"), (Rows{{"5"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM BidPages"), (Rows{{"6"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM BidPages WHERE BidUID = ?", {"10"}), (Rows{{"5"}}));
}

TEST_F(ReaderQueries, GroupingGivesOneRowPerDistinctValueInOrder) {
  // The groups come out in ascending order without an ORDER BY.
  EXPECT_EQ(rows("SELECT CdnTypeUID FROM BidConditions WHERE CdnTypeUID IS NOT NULL GROUP BY CdnTypeUID"),
            (Rows{{"1"}, {"2"}, {"3"}}));
  EXPECT_EQ(rows("SELECT CdnTypeUID FROM BidConditions GROUP BY CdnTypeUID ORDER BY CdnTypeUID DESC"),
            (Rows{{"3"}, {"2"}, {"1"}, {null}}));
  // Null forms a group of its own and comes first. The counts then belong to null, 1, 2 and 3, and
  // their sum, 1 + 2 + 1 + 1, is the five conditions of the table.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM BidConditions GROUP BY CdnTypeUID"),
            (Rows{{"1"}, {"2"}, {"1"}, {"1"}}));
  // Texts equal but for case are one group, shown as first stored.
  EXPECT_EQ(rows("SELECT Name FROM BidPageFolders WHERE BidUID = ? GROUP BY Name", {"10"}),
            (Rows{{"architectural"}, {"Floor plans"}, {"Floors"}}));
}

TEST_F(ReaderQueries, KeywordsAndNamesIgnoreCaseAndLabelsFollowTheStatement) {
  Statement statement(connection_);
  statement.execute("select uid, NAME from bidprojects where name IS not null order by Name desc");
  // The labels repeat the spelling of the select list, not that of the table's definition, where a
  // caller might expect UID and Name.
  EXPECT_EQ(statement.column_names(), (std::vector<std::string>{"uid", "NAME"}));
  EXPECT_EQ(statement.fetch_all(), (Rows{{"3", "roof"}, {"4", "Roof"}, {"5", "annex b"}, {"1", "Annex"}}));
  // The same statement runs again once its first result is read to the end. The closing semicolon
  // is accepted, and the count, having no name of its own, is labelled Expr1000.
  statement.execute("SELECT COUNT(*) FROM bids;");
  EXPECT_EQ(statement.column_names(), (std::vector<std::string>{"Expr1000"}));
  EXPECT_EQ(statement.fetch_all(), (Rows{{"6"}}));
}

TEST_F(ReaderQueries, MultiLineStatementsRun) {
  // Line feeds and a tab separate words as blanks do. Reversing Sequence moves page 205 from first
  // to last, but 204, 203 and 200 keep their order because they tie on it and Name still ascends.
  EXPECT_EQ(rows("SELECT UID\n  FROM BidPages\n WHERE BidUID = ?\n ORDER BY Sequence DESC,\n\tName", {"10"}),
            (Rows{{"204"}, {"203"}, {"200"}, {"201"}, {"205"}}));
}

// The reader's nested read: a first statement holds an executed, unfetched result while a second
// one on the same connection is executed, read to its end and closed.
TEST_F(ReaderQueries, ASecondStatementRunsWhileTheFirstHoldsAnUnfetchedResult) {
  Statement bids(connection_);
  bids.execute("SELECT UID, JobName FROM Bids ORDER BY BidProjectUID, BidNo");
  Statement conditions(connection_);
  conditions.execute("SELECT UID FROM BidConditions WHERE BidUID = ?", {"10"});
  {
    // This statement is destroyed at the end of the block while two others hold unfetched results,
    // so closing it must not release anything they still need.
    Statement statuses(connection_);
    statuses.execute("SELECT UID, Name FROM JobStatuses");
    EXPECT_EQ(statuses.fetch_all(), (Rows{{"2", "Won"}, {"1", "Open"}, {"3", "Lost"}}));
    statuses.execute("SELECT UID, Name FROM CdnTypes");
    EXPECT_EQ(statuses.fetch_all().size(), 4u);
  }
  EXPECT_EQ(bids.fetch_all(), (Rows{{"13", "Orphan"},
                                    {"15", "B-null"},
                                    {"12", "B-two"},
                                    {"10", "B-ten"},
                                    {"14", "P2"},
                                    {"11", "Ten"}}));
  EXPECT_EQ(conditions.fetch_all(), (Rows{{"400"}, {"401"}, {"402"}}));
}

TEST_F(ReaderQueries, TwoScansOfOneTableInterleave) {
  Statement first(connection_);
  Statement second(connection_);
  first.execute("SELECT UID FROM BidTakeoffs");
  second.execute("SELECT UID FROM BidTakeoffs WHERE BidUID = ?", {"12"});
  // One row is taken before the second scan runs, leaving three for the fetch below. Storage order
  // is 500, 501, 502, 500; a read position shared between the statements would lose or repeat
  // rows.
  ASSERT_EQ(SQLFetch(first.handle()), SQL_SUCCESS);
  EXPECT_EQ(second.fetch_all(), (Rows{{"501"}}));
  EXPECT_EQ(first.fetch_all(), (Rows{{"501"}, {"502"}, {"500"}}));
}

TEST_F(ReaderQueries, EachPublicReadMayOpenItsOwnConnection) {
  for (int i = 0; i < 3; ++i) {
    // Opened while the fixture's connection is still open on the same file, and closed again at
    // the end of each round.
    Connection again(path());
    Statement statement(again);
    statement.execute("SELECT COUNT(*) FROM Bids");
    EXPECT_EQ(statement.fetch_all(), (Rows{{"6"}}));
  }
}

}  // namespace

namespace {

// The query names the first and the last column, so it can succeed only if the definition is
// followed through to its end.
TEST(WideTables, ADefinitionSpanningSeveralPagesIsReadWhole) {
  // 255 columns with long names take several pages of table definition.
  nlohmann::ordered_json columns = nlohmann::ordered_json::array();
  nlohmann::ordered_json row = nlohmann::ordered_json::array();
  for (int i = 0; i < 255; ++i) {
    // Pads to three digits: for 7, "1007" without its first character is "007".
    const std::string number = std::to_string(1000 + i).substr(1);
    columns.push_back({{"name", "Column_with_a_rather_long_name_" + number}, {"type", "long"}});
    row.push_back(i);
  }
  qv_test::TempDir dir;
  const auto file = dir / "wide.mdb";
  // The extra braces around the table and around row make one-element arrays of them. The
  // connection below is declared after dir and so is destroyed before it.
  odbc_test::write_database({{"tables", {{{"name", "Wide"}, {"columns", columns}, {"rows", {row}}}}}}, file);
  Connection c(file);
  Statement s(c);
  s.execute("SELECT Column_with_a_rather_long_name_000, Column_with_a_rather_long_name_254 FROM Wide");
  EXPECT_EQ(s.fetch_all(), (Rows{{"0", "254"}}));
}

}  // namespace
