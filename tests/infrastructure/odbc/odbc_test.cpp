// The ODBC layer through unixODBC and our Access driver, on a file written with mdb_writer.

#include "quarvel_visualizer/infrastructure/odbc/odbc.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "common/test_env.hpp"
#include "mdb_writer/mdb_writer.hpp"

namespace odbc = quarvel_visualizer::infrastructure::odbc;
namespace qs = quarvel_visualizer::support;
using json = nlohmann::ordered_json;

namespace {

// Takes the ODBC wrapper through a real driver: Access files are written from JSON descriptions,
// opened, queried, and compared with what went in. Data runs from a connection to a statement,
// from its execute to a fetched result, and from there to rows read by position or by name. The
// fixture's tests share one small file and must leave it unchanged; the many-row test writes its
// own. The last tests cover how errors surface and what closing a connection does to its
// statements.
const json null = nullptr;

// The database is written once for the suite, while each test opens its own connection, so closing
// one cannot disturb another test.
class OdbcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<qv_test::TempDir>();
    // Row 1 fills each column, row 2 is null wherever the description allows it, and row 3 holds
    // zeros and empty texts, so null, zero and empty can be told apart. Flag is false, not null,
    // in row 2.
    const json description = {
        {"tables",
         {{{"name", "Kinds"},
           {"columns",
            {{{"name", "Id"}, {"type", "long"}},
             {{"name", "Flag"}, {"type", "boolean"}},
             {{"name", "Small"}, {"type", "byte"}},
             {{"name", "Medium"}, {"type", "integer"}},
             {{"name", "Price"}, {"type", "currency"}},
             {{"name", "Ratio"}, {"type", "single"}},
             {{"name", "Length"}, {"type", "double"}},
             {{"name", "Stamp"}, {"type", "datetime"}},
             {{"name", "Label"}, {"type", "text"}},
             {{"name", "Story"}, {"type", "memo"}},
             {{"name", "Blob"}, {"type", "binary"}},
             {{"name", "Ref"}, {"type", "guid"}}}},
           {"rows",
            {{1, true, 255, -12, 12.5, 0.5, 1e-05, "2024-03-05 14:30:00", "Bäckerei ✓",
              std::string(9000, 'x') + "🏗", "00ff10", "{0A1B2C3D-0000-1111-2222-333344445555}"},
             {2, false, null, null, null, null, null, null, null, null, null, null},
             {3, false, 0, 0, 0, 0, 0, null, "", "", null, null}}}}}}};
    mdb_writer::write_database(description, database());
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string database() { return (dir_->path() / "kinds.mdb").string(); }
  static odbc::Connection connect() {
    return odbc::Connection::open("DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + database() +
                                  ";");
  }
  static std::unique_ptr<qv_test::TempDir> dir_;
};

std::unique_ptr<qv_test::TempDir> OdbcTest::dir_;

TEST_F(OdbcTest, ValuesArriveTypedAsTheirColumns) {
  odbc::Connection connection = connect();
  odbc::Statement statement = connection.statement();
  // ORDER BY is what lets the checks below take rows[0] to rows[2] as Ids 1 to 3; without it SQL
  // promises no order.
  statement.execute(
      "SELECT Id, Flag, Small, Medium, Price, Ratio, Length, Stamp, Label, Story, Blob, Ref FROM Kinds "
      "ORDER BY Id");
  const odbc::Result rows = statement.fetch_all();
  ASSERT_EQ(rows.size(), 3u);

  const odbc::Row full = rows[0];
  ASSERT_EQ(full.size(), 12u);
  EXPECT_EQ(full[0], qs::DbValue(1));
  EXPECT_EQ(full[1], qs::DbValue(true));
  EXPECT_EQ(full[2], qs::DbValue(255));
  EXPECT_EQ(full[3], qs::DbValue(-12));
  // Currency must arrive as a decimal, not as a double, so the type is checked before the value is
  // turned into a real for comparing.
  ASSERT_TRUE(qs::DbValue(full[4]).is<qs::Decimal>());
  EXPECT_EQ(qs::to_real(full[4]), 12.5);
  // Ratio is a single. 0.5 is exact in both widths, so plain equality works; 0.1 would come back
  // as the nearest float, widened.
  EXPECT_EQ(full[5], qs::DbValue(0.5));
  EXPECT_EQ(full[6], qs::DbValue(1e-05));
  EXPECT_EQ(full[7], qs::DbValue(qs::DateTime{2024, 3, 5, 14, 30, 0}));
  EXPECT_EQ(full[8], qs::DbValue("Bäckerei ✓"));
  EXPECT_EQ(full[9], qs::DbValue(std::string(9000, 'x') + "🏗"));  // longer than one read
  // The file got this value as the hex text "00ff10". Its first byte is zero, so a reader that
  // stopped at a terminator would return nothing.
  EXPECT_EQ(full[10], qs::DbValue(qs::Bytes{0x00, 0xff, 0x10}));
  EXPECT_EQ(full[11], qs::DbValue(qs::Guid{"{0A1B2C3D-0000-1111-2222-333344445555}"}));

  // Starts at 2 because Id and Flag hold values in this row; the other ten columns are null.
  for (std::size_t i = 2; i < 12; ++i) EXPECT_TRUE(rows[1][i].is_null()) << i;
  EXPECT_EQ(rows[2][8], qs::DbValue(""));  // a stored empty text is no null
  EXPECT_EQ(rows[2][9], qs::DbValue(""));
}

TEST_F(OdbcTest, RowsAreReadByPositionOrSelectListName) {
  odbc::Connection connection = connect();
  odbc::Statement statement = connection.statement();
  // The select list turns the table's order round, so position 0 is Label and 1 is Id. The
  // parameter is text though Id is a long.
  statement.execute("SELECT Label, Id FROM Kinds WHERE Id = ?", "1");
  const odbc::Result one = statement.fetch_one();
  ASSERT_EQ(one.size(), 1u);
  const odbc::Row row = one[0];
  EXPECT_EQ(row["Id"], qs::DbValue(1));
  EXPECT_EQ(qs::DbValue(row["label"]), row[0]);  // SQL names ignore case
  EXPECT_EQ(one.column("label"), 0u);
  // Story is a column of Kinds but not of this select list, and names are looked up in the result
  // alone.
  EXPECT_THROW(row["Story"], std::out_of_range);
  EXPECT_THROW(row[2], std::out_of_range);
  EXPECT_THROW(one[1], std::out_of_range);
  // The one matching row is already taken, so a further fetch gives an empty result and does not
  // throw.
  EXPECT_TRUE(statement.fetch_one().empty());
}

TEST_F(OdbcTest, TextParametersCarryAnyCharacter) {
  odbc::Connection connection = connect();
  odbc::Statement statement = connection.statement();
  statement.execute("SELECT Id FROM Kinds WHERE Label = ?", "Bäckerei ✓");
  const odbc::Result rows = statement.fetch_all();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], qs::DbValue(1));
  // Differs from the stored label only in "a" for "ä", so a comparison that folds accents, or a
  // parameter that loses them, would find a row here.
  statement.execute("SELECT Id FROM Kinds WHERE Label = ?", "Backerei ✓");
  EXPECT_TRUE(statement.fetch_all().empty());
}

TEST_F(OdbcTest, ASecondStatementReadsWhileTheFirstHoldsItsResult) {
  odbc::Connection connection = connect();
  odbc::Statement first = connection.statement();
  first.execute("SELECT Id FROM Kinds ORDER BY Id");
  odbc::Statement second = connection.statement();
  // Runs while the first statement's three rows are still unfetched; neither this query nor the
  // close below may disturb them.
  second.execute("SELECT Label FROM Kinds WHERE Id = ?", "1");
  EXPECT_EQ(second.fetch_all().size(), 1u);
  second.close();
  EXPECT_EQ(first.fetch_all().size(), 3u);

  // Executing again replaces the result.
  first.execute("SELECT Id FROM Kinds WHERE Id = ?", "3");
  const odbc::Result rows = first.fetch_all();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], qs::DbValue(3));
}

// A result of many rows spans many blocks of memory, and values longer than what is left of a
// block (or than a whole block) move their row to a new one. Every row must still read back
// whole and in order, through iteration and through consume alike.
TEST(OdbcResult, ManyRowsOfMixedLengthsReadBackWholeAndInOrder) {
  // Declared before the connection and so destroyed after it, when the database is no longer open.
  qv_test::TempDir dir;
  const std::string path = (dir.path() / "many.mdb").string();
  // One, two, three and four bytes in UTF-8, so inserted characters shift the byte lengths
  // differently.
  const std::string kinds[] = {"x", "ä", "東", "🏗"};
  // Depends on i alone, so the check can build the expected text again. Row 1 has 131 times "b"
  // with "ä" inserted at 1, which makes 133 bytes.
  const auto text_of = [&](int i) {
    // Lengths up to a few blocks (the first row begins with one), a non-ASCII character at a
    // different place in each.
    const std::size_t length = i % 97 == 0 ? 70000 + i : static_cast<std::size_t>((i * 131) % 1900);
    std::string text(length, static_cast<char>('a' + i % 26));
    // The guard avoids a modulo by zero. Below row 1900 no length is zero, since i * 131 is a
    // multiple of 1900 only where i is, and row 0 takes the long branch.
    if (length) text.insert(static_cast<std::size_t>(i) % length, kinds[i % 4]);
    return text;
  };
  const auto bytes_of = [](int i) {
    std::string bytes;
    // Rows 300, 600, 900 and 1200 get no bytes at all, and must read back as empty bytes.
    const int length = i % 89 == 0 ? 9000 + i : i % 300;
    for (int b = 0; b < length; ++b) bytes += static_cast<char>((b * 7 + i) % 256);
    return bytes;
  };
  const auto hex = [](const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: where char is signed, 0x80 and above would shift to a negative
    // index into digits.
    for (const unsigned char b : bytes) {
      out += digits[b >> 4];
      out += digits[b & 15];
    }
    return out;
  };
  constexpr int kRows = 1500;
  json rows = json::array();
  // The two null patterns have different periods, so each occurs alone and both together, as in
  // row 104.
  for (int i = 0; i < kRows; ++i)
    rows.push_back({i, i % 11 == 5 ? json(nullptr) : json(text_of(i)), hex(bytes_of(i)), i * 0.5,
                    i % 13 == 0 ? json(nullptr) : json("2024-03-05 14:30:00")});
  mdb_writer::write_database({{"tables",
                               {{{"name", "Many"},
                                 {"columns",
                                  {{{"name", "Id"}, {"type", "long"}},
                                   {{"name", "Story"}, {"type", "memo"}},
                                   {{"name", "Blob"}, {"type", "ole"}},
                                   {{"name", "Half"}, {"type", "double"}},
                                   {{"name", "Stamp"}, {"type", "datetime"}}}},
                                 {"rows", rows}}}}},
                             path);
  odbc::Connection connection =
      odbc::Connection::open("DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + path + ";");
  odbc::Statement statement = connection.statement();
  // A failed ASSERT returns from this lambda only, so the loops go on and their row counts still
  // hold.
  const auto check_row = [&](const odbc::Row& row, int i) {
    ASSERT_EQ(row[0], qs::DbValue(i));
    if (i % 11 == 5) {
      EXPECT_TRUE(row[1].is_null()) << i;
    } else {
      ASSERT_EQ(row[1].text(), text_of(i)) << i;
    }
    const std::string bytes = bytes_of(i);
    EXPECT_EQ(row[2], qs::DbValue(qs::Bytes(bytes.begin(), bytes.end()))) << i;
    EXPECT_EQ(row[3], qs::DbValue(i * 0.5)) << i;
    EXPECT_EQ(qs::DbValue(row[4]),
              i % 13 == 0 ? qs::DbValue() : qs::DbValue(qs::DateTime{2024, 3, 5, 14, 30, 0}))
        << i;
  };
  const std::string query = "SELECT Id, Story, Blob, Half, Stamp FROM Many ORDER BY Id";

  statement.execute(query);
  const odbc::Result all = statement.fetch_all();
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kRows));
  int i = 0;
  for (const odbc::Row& row : all) check_row(row, i++);
  EXPECT_EQ(i, kRows);

  statement.execute(query);
  // Not const, unlike the result above, because consume leaves it empty.
  odbc::Result consumed = statement.fetch_all();
  i = 0;
  consumed.consume([&](const odbc::Row& row) { check_row(row, i++); });
  EXPECT_EQ(i, kRows);
  EXPECT_TRUE(consumed.empty());
  EXPECT_EQ(consumed.begin(), consumed.end());
}

TEST_F(OdbcTest, FailuresCarryTheSqlStateAndTheDriversMessage) {
  try {
    // Caught by hand, since EXPECT_THROW would not let the state and message be examined.
    odbc::Connection::open("DRIVER={No Such Driver};DBQ=/nowhere.mdb;");
    ADD_FAILURE() << "an unknown driver must fail";
  } catch (const odbc::OdbcError& error) {
    // unixODBC reports a driver it cannot load under the general warning state.
    EXPECT_EQ(error.sqlstate(), "01000");
    EXPECT_NE(error.driver_message().find("Can't open lib 'No Such Driver'"), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("[01000] [unixODBC][Driver Manager]"), std::string::npos);
  }

  odbc::Connection connection = connect();
  odbc::Statement statement = connection.statement();
  try {
    statement.execute("SELECT Id FROM Missing");
    ADD_FAILURE() << "a missing table must fail";
  } catch (const odbc::OdbcError& error) {
    EXPECT_FALSE(error.sqlstate().empty());
    EXPECT_NE(error.driver_message().find("Missing"), std::string::npos) << error.what();
  }
  // Reuses the statement whose last execute failed. The refusal also keeps the shared file intact
  // for the other tests.
  EXPECT_THROW(statement.execute("DELETE FROM Kinds"), odbc::OdbcError);
}

TEST_F(OdbcTest, ClosingTheConnectionEndsItsStatements) {
  odbc::Connection connection = connect();
  odbc::Statement statement = connection.statement();
  statement.execute("SELECT Id FROM Kinds");
  // The statement still has an unfetched result here; using it afterwards must give an OdbcError,
  // not touch a released handle.
  connection.close();
  EXPECT_FALSE(connection.is_open());
  EXPECT_THROW(statement.fetch_all(), odbc::OdbcError);
  EXPECT_THROW(connection.statement(), odbc::OdbcError);
  statement.close();  // harmless once the connection took it along
}

}  // namespace
