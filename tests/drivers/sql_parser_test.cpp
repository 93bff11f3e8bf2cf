// The driver's SQL dialect, checked on the parser itself: the statement forms it reads, and the
// position named when it refuses one.

#include "sql_parser.hpp"

#include <gtest/gtest.h>

#include "driver_error.hpp"

namespace {

using access_odbc::ConditionKind;
using access_odbc::DriverError;
using access_odbc::parse_select;

// Drops the positions the parser attaches to each name, so that a whole column list can be
// compared in one expectation.
std::vector<std::string> names(const std::vector<access_odbc::SqlName>& list) {
  std::vector<std::string> out;
  for (const auto& n : list) out.push_back(n.text);
  return out;
}

// Keywords appear in upper and lower case on purpose, while names must come back exactly as
// written. Of the three conditions only the first has a marker, so parameter_count is 1 and not 3.
TEST(SqlParser, ReadsEveryPartOfTheSelectForm) {
  const auto s = parse_select(
      "select UID, Name, BidPageFolderUID FROM BidPages where BidUID = ? and SheetNo is not null AND Show IS "
      "NULL "
      "ORDER BY Sequence desc, Name");
  EXPECT_FALSE(s.count_all);
  EXPECT_EQ(names(s.columns), (std::vector<std::string>{"UID", "Name", "BidPageFolderUID"}));
  EXPECT_EQ(s.table.text, "BidPages");
  // The size is asserted, not merely expected, because the lines below index the list and would
  // read past its end.
  ASSERT_EQ(s.conditions.size(), 3u);
  EXPECT_EQ(s.conditions[0].column.text, "BidUID");
  EXPECT_EQ(s.conditions[0].kind, ConditionKind::equals_parameter);
  EXPECT_EQ(s.conditions[1].kind, ConditionKind::is_not_null);
  EXPECT_EQ(s.conditions[2].kind, ConditionKind::is_null);
  EXPECT_EQ(s.parameter_count, 1u);
  ASSERT_EQ(s.order_by.size(), 2u);
  EXPECT_EQ(s.order_by[0].column.text, "Sequence");
  EXPECT_TRUE(s.order_by[0].descending);
  // Name has no direction word, which means ascending.
  EXPECT_FALSE(s.order_by[1].descending);
  EXPECT_FALSE(s.group_by.has_value());
}

// Blanks inside COUNT ( * ) and after one closing semicolon are accepted. A count leaves the
// column list empty, so count_all is what tells the two forms apart.
TEST(SqlParser, ReadsCountsGroupingAndNumbersParameters) {
  const auto count = parse_select("SELECT COUNT ( * ) FROM Bids;  ");
  EXPECT_TRUE(count.count_all);
  EXPECT_TRUE(count.columns.empty());
  const auto grouped =
      parse_select("SELECT CdnTypeUID FROM BidConditions WHERE CdnTypeUID IS NOT NULL GROUP BY CdnTypeUID");
  ASSERT_TRUE(grouped.group_by.has_value());
  EXPECT_EQ(grouped.group_by->text, "CdnTypeUID");
  const auto two = parse_select("SELECT a FROM t WHERE b = ? AND c = ?");
  // Parameters are numbered from zero in the order of their markers: b = ? takes 0 and c = ? takes
  // 1, for a count of 2.
  EXPECT_EQ(two.conditions[1].parameter, 1u);
  EXPECT_EQ(two.parameter_count, 2u);
}

// Count is a column here because no parenthesis follows it, and Desc and Asc are columns where a
// name is expected. In "Desc DESC" the first word is therefore the column and the second its
// direction.
TEST(SqlParser, WordsReservedElsewhereNameColumns) {
  const auto s = parse_select(
      "SELECT Name, Type, Position, Sequence, Show, Run, Shape, Pattern, Description, Notes, Count, Desc, "
      "Asc FROM "
      "T ORDER BY Count, Desc DESC");
  EXPECT_EQ(names(s.columns),
            (std::vector<std::string>{"Name", "Type", "Position", "Sequence", "Show", "Run", "Shape",
                                      "Pattern", "Description", "Notes", "Count", "Desc", "Asc"}));
  EXPECT_EQ(s.order_by[1].column.text, "Desc");
  EXPECT_TRUE(s.order_by[1].descending);
}

// Positions start at 1 and count characters, not UTF-8 bytes. Größe starts at 8 and has five
// characters, so x is at 15 and T at 22; counting bytes would give 17 and 24, as ö and ß take two
// each.
TEST(SqlParser, NamesKeepTheirPositionsInCharacters) {
  const auto s = parse_select("SELECT Größe, x FROM T");
  EXPECT_EQ(s.columns[0].position, 8u);
  EXPECT_EQ(s.columns[1].position, 15u);
  EXPECT_EQ(s.table.position, 22u);
}

// A statement and the complete error text expected for it, position included.
struct Refusal {
  const char* sql;
  const char* message;
};

// Leading blanks count, so "  update" is refused at 3. A statement that ends too early is refused
// one past its last character: "SELECT UID FROM" has 15, giving 16. In the last case the bad byte
// is reported at character 25, ahead of the condition missing after WHERE.
TEST(SqlParser, RefusesEverythingElseNamingThePosition) {
  const Refusal refusals[] = {
      {"INSERT INTO Bids VALUES (1)",
       "Syntax error at position 1: only SELECT statements can be run, the database is read-only; found "
       "'INSERT'"},
      {"  update Bids SET x = 1",
       "Syntax error at position 3: only SELECT statements can be run, the database is "
       "read-only; found 'update'"},
      {"DROP TABLE Bids",
       "Syntax error at position 1: only SELECT statements can be run, the database is "
       "read-only; found 'DROP'"},
      {"SELECT UID FROM Bids; DELETE FROM Bids",
       "Syntax error at position 23: only one statement can be run at a time; found 'DELETE' after ';'"},
      {"SELECT UID FROM Bids WHERE UID = 5",
       "Syntax error at position 34: expected a parameter marker '?' but "
       "found '5'"},
      {"SELECT UID FROM Bids WHERE UID > ?",
       "Syntax error at position 32: expected '= ?', 'IS NULL' or 'IS NOT NULL' but found '>'"},
      {"SELECT * FROM Bids", "Syntax error at position 8: expected a column name but found '*'"},
      {"SELECT UID FROM", "Syntax error at position 16: expected a table name but the statement ends"},
      {"SELECT UID, FROM Bids", "Syntax error at position 13: expected a column name but found 'FROM'"},
      {"SELECT UID FROM Bids ORDER UID", "Syntax error at position 28: expected BY but found 'UID'"},
      {"SELECT UID FROM Bids WHERE UID = ? OR UID = ?",
       "Syntax error at position 36: expected the end of the statement but found 'OR'"},
      {"SELECT COUNT(UID) FROM Bids", "Syntax error at position 14: expected '*' but found 'UID'"},
      {"SELECT UID FROM Bids -- comment",
       "Syntax error at position 22: expected the end of the statement but found "
       "'-'"},
      {"", "Syntax error at position 1: expected SELECT but the statement ends"},
      {"SELECT UID FROM Bids WHERE Name = 'x'",
       "Syntax error at position 35: expected a parameter marker '?' but found '''"},
      {"SELECT é FROM Bïds WHERE\xff", "Syntax error at position 25: the statement is not valid UTF-8 text"},
  };
  // A statement that is wrongly accepted is recorded without leaving the loop, so one run shows
  // every row that went wrong. Each expectation prints its SQL, as the line number is the same for
  // all rows.
  for (const Refusal& r : refusals) {
    try {
      parse_select(r.sql);
      ADD_FAILURE() << r.sql;
    } catch (const DriverError& e) {
      EXPECT_EQ(e.sqlstate(), "42000") << r.sql;
      EXPECT_EQ(std::string(e.what()), r.message) << r.sql;
    }
  }
}

}  // namespace
