// Values through unixODBC: how each Access type is described, what each C type delivers, long
// values in pieces, and parameters read as the type of the column they are compared with.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/test_env.hpp"
#include "odbc_client.hpp"

namespace {

using odbc_test::check;
using odbc_test::Connection;
using odbc_test::null;
using odbc_test::Rows;
using odbc_test::Statement;

// The running number makes a lost, repeated or swapped piece visible. ö and ß take two bytes each
// in UTF-8, so the length in bytes exceeds that in characters: 723 items give 10012 bytes.
const std::string long_memo = [] {
  std::string s;
  for (int i = 0; s.size() < 10000; ++i) s += "pt" + std::to_string(i) + ",Größe;";
  return s;
}();

// The first row holds values at the edge of their types, such as 255 and -2147483648; the second
// is mostly null. Flag is false there because a boolean column holds no null, and Label is an
// empty text, to be told apart from null.
nlohmann::ordered_json typed_database() {
  auto d = nlohmann::ordered_json::parse(R"({"tables": [{"name": "Everything",
    "columns": [{"name": "Flag", "type": "boolean"}, {"name": "Small", "type": "byte"},
                {"name": "Short", "type": "integer"}, {"name": "Whole", "type": "long"},
                {"name": "Money", "type": "currency"}, {"name": "Single", "type": "single"},
                {"name": "Real", "type": "double"}, {"name": "Stamp", "type": "datetime"},
                {"name": "Label", "type": "text", "size": 20}, {"name": "Notes", "type": "memo"},
                {"name": "Raw", "type": "binary"}, {"name": "Blob", "type": "ole"},
                {"name": "Id", "type": "guid"}],
    "rows": [[true, 255, -32768, -2147483648, -1234567.8901, 1.1, 0.1, "2024-02-29 23:59:59", "Ünïcødé 😀",
              "", "00ff10", "", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"],
             [false, null, null, null, null, null, null, null, "", null, null, null, null]]}]})");
  // Column 9 of the second row is Notes and column 11 is Blob; both nulls are replaced here
  // because the long values are built in code.
  d["tables"][0]["rows"][1][9] = long_memo;
  std::string blob;
  // Binary values are given as hexadecimal digits, so 5000 digits make 2500 bytes, beginning 0x01,
  // 0x23.
  for (int i = 0; i < 5000; ++i) blob += "0123456789abcdef"[i % 16];
  d["tables"][0]["rows"][1][11] = blob;
  return d;
}

// The tests read one shared file through a connection of their own. Most call the ODBC functions
// directly on the statement's handle, so that return codes, indicators and buffers can be checked
// one by one.
class Values : public ::testing::Test {
 protected:
  // Written once, by the first test that needs it, so that a failure to write it fails that test.
  static std::filesystem::path path() {
    // Declared before file, whose initialiser uses it; statics are destroyed in reverse order, so
    // the directory outlives the path. If writing throws, file stays uninitialised and the next
    // call tries again.
    static const qv_test::TempDir dir;
    static const auto file = [] {
      const auto f = dir / "values.mdb";
      odbc_test::write_database(typed_database(), f);
      return f;
    }();
    return file;
  }

  // Executes and fetches the first row.
  void first_row(Statement& s, const std::string& sql) {
    s.execute(sql);
    // SQLGetData needs a current row, hence the fetch. A failed ASSERT leaves only this helper,
    // not the calling test.
    ASSERT_EQ(SQLFetch(s.handle()), SQL_SUCCESS);
  }

  Connection connection_{path()};
};

TEST_F(Values, ColumnsAreDescribedAsOdbcTypes) {
  Statement s(connection_);
  // The description is available as soon as the statement has run, so no row is fetched in this
  // test.
  s.execute(
      "SELECT Flag, Small, Short, Whole, Money, Single, Real, Stamp, Label, Notes, Raw, Blob, Id FROM "
      "Everything");
  struct Expected {
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT digits;
    SQLSMALLINT nullable;
  };
  // In the order of the select list; ODBC counts columns from 1, so column c is entry c - 1. Sizes
  // of text columns are in characters, and the 36 of a GUID leaves out the braces that its text
  // form has.
  const Expected expected[] = {
      {SQL_BIT, 1, 0, SQL_NO_NULLS},         {SQL_TINYINT, 3, 0, SQL_NULLABLE},
      {SQL_SMALLINT, 5, 0, SQL_NULLABLE},    {SQL_INTEGER, 10, 0, SQL_NULLABLE},
      {SQL_DECIMAL, 19, 4, SQL_NULLABLE},    {SQL_REAL, 7, 0, SQL_NULLABLE},
      {SQL_DOUBLE, 15, 0, SQL_NULLABLE},     {SQL_TYPE_TIMESTAMP, 19, 0, SQL_NULLABLE},
      {SQL_WVARCHAR, 20, 0, SQL_NULLABLE},   {SQL_WLONGVARCHAR, 1073741823, 0, SQL_NULLABLE},
      {SQL_VARBINARY, 255, 0, SQL_NULLABLE}, {SQL_LONGVARBINARY, 1073741823, 0, SQL_NULLABLE},
      {SQL_GUID, 36, 0, SQL_NULLABLE}};
  for (SQLUSMALLINT c = 1; c <= 13; ++c) {
    SQLCHAR name[64];
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    check(SQLDescribeCol(s.handle(), c, name, sizeof name, &length, &type, &size, &digits, &nullable),
          SQL_HANDLE_STMT, s.handle(), "SQLDescribeCol");
    EXPECT_EQ(type, expected[c - 1].type) << name;
    EXPECT_EQ(size, expected[c - 1].size) << name;
    EXPECT_EQ(digits, expected[c - 1].digits) << name;
    EXPECT_EQ(nullable, expected[c - 1].nullable) << name;
    SQLLEN attribute = 0;
    // A numeric attribute comes back through the last argument, a text one through the buffer, as
    // with the table name below. The concise type has to agree with what SQLDescribeCol reported.
    check(SQLColAttribute(s.handle(), c, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &attribute),
          SQL_HANDLE_STMT, s.handle(), "SQLColAttribute");
    EXPECT_EQ(attribute, expected[c - 1].type) << name;
  }
  SQLCHAR table[64];
  SQLSMALLINT length = 0;
  // Column 9 is Label; the base table is known for a plain column reference.
  check(SQLColAttribute(s.handle(), 9, SQL_DESC_BASE_TABLE_NAME, table, sizeof table, &length, nullptr),
        SQL_HANDLE_STMT, s.handle(), "SQLColAttribute");
  EXPECT_STREQ(reinterpret_cast<char*>(table), "Everything");
}

TEST_F(Values, EachKindArrivesExactly) {
  Statement s(connection_);
  first_row(s, "SELECT Flag, Small, Short, Whole, Money, Single, Real, Stamp, Id FROM Everything");
  SQLLEN ind = 0;
  // Starts at neither 0 nor 1, so a call that reports success without writing the value is
  // noticed.
  unsigned char flag = 9;
  check(SQLGetData(s.handle(), 1, SQL_C_BIT, &flag, 0, &ind), SQL_HANDLE_STMT, s.handle(), "SQLGetData");
  EXPECT_EQ(flag, 1);
  // Byte is unsigned: read as a signed byte, 255 would arrive as -1.
  SQLINTEGER small = 0;
  check(SQLGetData(s.handle(), 2, SQL_C_SLONG, &small, 0, &ind), SQL_HANDLE_STMT, s.handle(), "SQLGetData");
  EXPECT_EQ(small, 255);
  // Both targets are wider than their columns, so the sign has to be extended for the smallest
  // values to survive.
  SQLBIGINT shorts = 0, whole = 0;
  check(SQLGetData(s.handle(), 3, SQL_C_SBIGINT, &shorts, 0, &ind), SQL_HANDLE_STMT, s.handle(),
        "SQLGetData");
  check(SQLGetData(s.handle(), 4, SQL_C_SBIGINT, &whole, 0, &ind), SQL_HANDLE_STMT, s.handle(), "SQLGetData");
  EXPECT_EQ(shorts, -32768);
  EXPECT_EQ(whole, -2147483648LL);
  char money[32];
  // Read as text to keep all four decimals exact, without a detour through a binary fraction.
  check(SQLGetData(s.handle(), 5, SQL_C_CHAR, money, sizeof money, &ind), SQL_HANDLE_STMT, s.handle(),
        "SQLGetData");
  EXPECT_STREQ(money, "-1234567.8901");
  double single = 0, real = 0;
  check(SQLGetData(s.handle(), 6, SQL_C_DOUBLE, &single, 0, &ind), SQL_HANDLE_STMT, s.handle(), "SQLGetData");
  check(SQLGetData(s.handle(), 7, SQL_C_DOUBLE, &real, 0, &ind), SQL_HANDLE_STMT, s.handle(), "SQLGetData");
  // The stored single is the nearest float to 1.1, which widened to double is not the double 1.1;
  // comparing with a plain 1.1 would fail.
  EXPECT_EQ(single, static_cast<double>(1.1f));
  EXPECT_EQ(real, 0.1);  // the stored bits, not a value rounded through text
  SQL_TIMESTAMP_STRUCT t{};
  check(SQLGetData(s.handle(), 8, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind), SQL_HANDLE_STMT, s.handle(),
        "SQLGetData");
  EXPECT_EQ(
      std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second, static_cast<int>(t.fraction)}),
      std::vector<int>({2024, 2, 29, 23, 59, 59, 0}));
  SQLGUID g{};
  check(SQLGetData(s.handle(), 9, SQL_C_GUID, &g, sizeof g, &ind), SQL_HANDLE_STMT, s.handle(), "SQLGetData");
  // The first three fields are numbers and the last eight bytes are compared singly, so a mistake
  // in byte order shows up in the field where it occurs.
  EXPECT_EQ(g.Data1, 0x6F9619FFu);
  EXPECT_EQ(g.Data2, 0x8B86);
  EXPECT_EQ(g.Data3, 0xD011);
  EXPECT_EQ(std::vector<int>(g.Data4, g.Data4 + 8),
            std::vector<int>({0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF}));
  // A fixed-size value is delivered once.
  EXPECT_EQ(SQLGetData(s.handle(), 9, SQL_C_GUID, &g, sizeof g, &ind), SQL_NO_DATA);
}

TEST_F(Values, TextFormsAndDefaults) {
  Statement s(connection_);
  s.execute("SELECT Flag, Small, Money, Single, Real, Stamp, Label, Notes, Raw, Id FROM Everything");
  // Single appears as 1.1, not with the extra digits of its widened value. Raw comes back in
  // capital hexadecimal digits although it was given in small ones, and the GUID in braces. An
  // empty text stays "" while a null stays null.
  EXPECT_EQ(s.fetch_all(), (Rows{{"1", "255", "-1234567.8901", "1.1", "0.1", "2024-02-29 23:59:59",
                                  "Ünïcødé 😀", "", "00FF10", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
                                 {"0", null, null, null, null, null, "", long_memo, null, null}}));
  first_row(s, "SELECT Label, Whole FROM Everything");
  char16_t label[32];
  SQLLEN ind = 0;
  // The default C type of this wide text column is UTF-16, and the indicator counts bytes without
  // the terminator.
  check(SQLGetData(s.handle(), 1, SQL_C_DEFAULT, label, sizeof label, &ind), SQL_HANDLE_STMT, s.handle(),
        "SQLGetData");
  EXPECT_EQ(odbc_test::to_utf8(label), "Ünïcødé 😀");
  EXPECT_EQ(ind, 20);  // ten UTF-16 units, the emoji being two
  char narrow[32];
  // Runs the query again, because a column already read to its end would give SQL_NO_DATA.
  first_row(s, "SELECT Label FROM Everything");
  check(SQLGetData(s.handle(), 1, SQL_C_CHAR, narrow, sizeof narrow, &ind), SQL_HANDLE_STMT, s.handle(),
        "SQLGetData");
  EXPECT_STREQ(narrow, "Ünïcødé 😀");  // UTF-8 for the ANSI C type
}

TEST_F(Values, LongValuesComeInPiecesWithTruncationWarnings) {
  Statement s(connection_);
  s.execute("SELECT Notes, Blob FROM Everything");
  ASSERT_EQ(SQLFetch(s.handle()), SQL_SUCCESS);
  // The second fetch moves on to the row with the long values; in the first one both are empty.
  ASSERT_EQ(SQLFetch(s.handle()), SQL_SUCCESS);
  std::string text;
  char piece[1000];
  SQLLEN ind = 0;
  SQLRETURN rc;
  std::vector<SQLLEN> indicators;
  // Each call continues where the last one stopped. The final piece returns SQL_SUCCESS, and one
  // further call returns SQL_NO_DATA and ends the loop. For 10012 bytes that is ten pieces of 999
  // and one of 22.
  while ((rc = SQLGetData(s.handle(), 1, SQL_C_CHAR, piece, sizeof piece, &ind)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc));
    indicators.push_back(ind);
    if (rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(odbc_test::first_diagnostic(SQL_HANDLE_STMT, s.handle()).sqlstate, "01004");
      // A truncated piece fills the buffer except for its last byte, which holds the terminator.
      // The indicator cannot serve as the length here, as it gives what was left before this call.
      text.append(piece, sizeof piece - 1);
    } else {
      text.append(piece, static_cast<std::size_t>(ind));
    }
  }
  EXPECT_EQ(text, long_memo);
  EXPECT_EQ(indicators.front(), static_cast<SQLLEN>(long_memo.size()));   // the whole length first,
  EXPECT_EQ(indicators[1], static_cast<SQLLEN>(long_memo.size() - 999));  // then what remains
  std::string blob;
  unsigned char chunk[300];
  while ((rc = SQLGetData(s.handle(), 2, SQL_C_BINARY, chunk, sizeof chunk, &ind)) != SQL_NO_DATA) {
    ASSERT_TRUE(SQL_SUCCEEDED(rc));
    // Binary data has no terminator, so a truncated chunk uses all 300 bytes: eight full chunks
    // and a last one of 100 make 2500.
    blob.append(reinterpret_cast<char*>(chunk),
                rc == SQL_SUCCESS_WITH_INFO ? sizeof chunk : static_cast<std::size_t>(ind));
  }
  ASSERT_EQ(blob.size(), 2500u);
  EXPECT_EQ(static_cast<unsigned char>(blob[0]), 0x01);
  EXPECT_EQ(static_cast<unsigned char>(blob[1]), 0x23);
}

TEST_F(Values, BoundColumnsAreFilledOnFetch) {
  Statement s(connection_);
  SQLINTEGER whole = 0;
  SQLLEN whole_ind = 0, label_ind = 0;
  char label[8];
  // Bound before the statement runs: the bindings belong to the statement handle, and each later
  // fetch writes into these variables, which must therefore outlive the fetches.
  check(SQLBindCol(s.handle(), 1, SQL_C_SLONG, &whole, 0, &whole_ind), SQL_HANDLE_STMT, s.handle(),
        "SQLBindCol");
  check(SQLBindCol(s.handle(), 2, SQL_C_CHAR, label, sizeof label, &label_ind), SQL_HANDLE_STMT, s.handle(),
        "SQLBindCol");
  s.execute("SELECT Whole, Label FROM Everything");
  EXPECT_EQ(SQLFetch(s.handle()), SQL_SUCCESS_WITH_INFO);  // the label does not fit
  // Written as a subtraction because 2147483648 does not fit an int, so negating it would give a
  // wider type.
  EXPECT_EQ(whole, -2147483647 - 1);
  // Seven bytes and the terminator fill the buffer. Ü, n, ï and c take six bytes, so the seventh
  // is the first half of ø: the cut may fall inside a character.
  EXPECT_EQ(std::string(label), std::string("Ünïcødé").substr(0, 7));  // whole bytes, as pieces are
  EXPECT_EQ(label_ind, static_cast<SQLLEN>(std::strlen("Ünïcødé 😀")));
  EXPECT_EQ(SQLFetch(s.handle()), SQL_SUCCESS);
  // In the second row Whole is null, which the indicator alone tells, while the empty label has
  // length 0 and is not null.
  EXPECT_EQ(whole_ind, SQL_NULL_DATA);
  EXPECT_EQ(label_ind, 0);
  EXPECT_EQ(SQLFetch(s.handle()), SQL_NO_DATA);
}

TEST_F(Values, ConversionsThatCannotBeMadeFail) {
  Statement s(connection_);
  first_row(s, "SELECT Stamp, Small, Label FROM Everything");
  SQLLEN ind = 0;
  double d = 0;
  // A timestamp has no conversion to a number at all, whatever its value, hence the SQLSTATE for a
  // restricted type.
  EXPECT_EQ(SQLGetData(s.handle(), 1, SQL_C_DOUBLE, &d, 0, &ind), SQL_ERROR);
  EXPECT_EQ(odbc_test::first_diagnostic(SQL_HANDLE_STMT, s.handle()).sqlstate, "07006");
  signed char tiny = 0;
  // Here the types do convert but the value does not fit: 255 lies outside -128 to 127.
  EXPECT_EQ(SQLGetData(s.handle(), 2, SQL_C_STINYINT, &tiny, 0, &ind), SQL_ERROR);
  EXPECT_EQ(odbc_test::first_diagnostic(SQL_HANDLE_STMT, s.handle()).sqlstate, "22003");
  SQLINTEGER n = 0;
  // Text may be read as a number, but this text is not one. After three failed reads the statement
  // can still fetch its next row.
  EXPECT_EQ(SQLGetData(s.handle(), 3, SQL_C_SLONG, &n, 0, &ind), SQL_ERROR);
  EXPECT_EQ(odbc_test::first_diagnostic(SQL_HANDLE_STMT, s.handle()).sqlstate, "22018");
  ASSERT_EQ(SQLFetch(s.handle()), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(s.handle(), 2, SQL_C_SLONG, &n, 0, nullptr), SQL_ERROR);  // null without an indicator
  EXPECT_EQ(odbc_test::first_diagnostic(SQL_HANDLE_STMT, s.handle()).sqlstate, "22002");
}

TEST_F(Values, ParametersOfEveryKindMatchTheirColumn) {
  Statement s(connection_);
  // True when exactly one row matches. Nulls never equal a parameter, so for most columns only the
  // first row can be the match.
  const auto matches = [&](const std::string& column, const std::string& value) {
    s.execute("SELECT COUNT(*) FROM Everything WHERE " + column + " = ?", {value});
    return s.fetch_all() == Rows{{"1"}};
  };
  EXPECT_TRUE(matches("Id", "{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
  EXPECT_TRUE(matches("Id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  EXPECT_TRUE(matches("Stamp", "2024-02-29 23:59:59"));
  EXPECT_TRUE(matches("Money", "-1234567.89010"));  // exact decimals, as Currency holds them
  // The fifth decimal must not be rounded away to fit the column's four, or this would match.
  EXPECT_FALSE(matches("Money", "-1234567.89011"));
  EXPECT_TRUE(matches("Real", "0.1"));
  // The parameter has to be narrowed to a single first; as a double, 1.1 differs from the stored
  // value.
  EXPECT_TRUE(matches("Single", "1.1"));
  EXPECT_TRUE(matches("Flag", "true"));
  // Finds the second row, the one whose flag is false.
  EXPECT_TRUE(matches("Flag", "0"));
  EXPECT_TRUE(matches("Label", "ünïcødé 😀"));
  EXPECT_TRUE(matches("Small", "255.0"));
  EXPECT_FALSE(matches("Small", "254.9"));
  // A parameter bound as a number is compared the same way.
  SQLINTEGER n = 255;
  SQLLEN n_ind = 0;
  // Bound by hand as an integer, since s.execute passes its parameters as texts. The address is
  // kept and n is read when the statement runs.
  check(SQLBindParameter(s.handle(), 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &n_ind),
        SQL_HANDLE_STMT, s.handle(), "SQLBindParameter");
  check(SQLExecDirect(
            s.handle(),
            reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT Whole FROM Everything WHERE Small = ?")),
            SQL_NTS),
        SQL_HANDLE_STMT, s.handle(), "SQLExecDirect");
  EXPECT_EQ(s.fetch_all(), (Rows{{"-2147483648"}}));
}

TEST_F(Values, ParametersThatCannotBeReadAsTheColumnsTypeFail) {
  for (const auto& [column, value] : std::vector<std::pair<std::string, std::string>>{
           {"Whole", "eleven"}, {"Id", "None"}, {"Stamp", "yesterday"}, {"Flag", "maybe"}}) {
    // Unlike a number that merely matches no row, a text that cannot be converted is an error, and
    // its message names the column in quotes so that the wrong parameter can be found.
    const auto d =
        odbc_test::failure_of(connection_, "SELECT Whole FROM Everything WHERE " + column + " = ?", {value});
    EXPECT_EQ(d.sqlstate, "22018") << column;
    EXPECT_NE(d.message.find("'" + column + "'"), std::string::npos) << d.message;
  }
}

TEST_F(Values, PreparedStatementsRunAgainWithNewParameters) {
  Statement s(connection_);
  check(
      SQLPrepare(s.handle(),
                 reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT Label FROM Everything WHERE Flag = ?")),
                 SQL_NTS),
      SQL_HANDLE_STMT, s.handle(), "SQLPrepare");
  SQLSMALLINT columns = 0, parameters = 0;
  // Both counts are known after preparing, before any parameter is bound or the statement has run.
  check(SQLNumResultCols(s.handle(), &columns), SQL_HANDLE_STMT, s.handle(), "SQLNumResultCols");
  check(SQLNumParams(s.handle(), &parameters), SQL_HANDLE_STMT, s.handle(), "SQLNumParams");
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(parameters, 1);
  // The failed execution leaves the statement prepared, so it can run below once a parameter is
  // bound.
  EXPECT_EQ(SQLExecute(s.handle()), SQL_ERROR);  // nothing bound yet
  EXPECT_EQ(odbc_test::first_diagnostic(SQL_HANDLE_STMT, s.handle()).sqlstate, "07002");
  char flag[8] = "1";
  SQLLEN length = SQL_NTS;
  // The driver keeps the addresses of flag and length and reads them at each execution, so both
  // must stay alive until the last one. SQL_NTS says that the text ends at its terminator.
  check(SQLBindParameter(s.handle(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, flag, sizeof flag,
                         &length),
        SQL_HANDLE_STMT, s.handle(), "SQLBindParameter");
  check(SQLExecute(s.handle()), SQL_HANDLE_STMT, s.handle(), "SQLExecute");
  EXPECT_EQ(s.fetch_all(), (Rows{{"Ünïcødé 😀"}}));
  // The cursor of the first run has to be closed before the statement may be executed again.
  SQLCloseCursor(s.handle());
  // Changing the buffer is enough for the new value, with no second bind or prepare; 0 selects the
  // second row, whose label is empty.
  std::strcpy(flag, "0");
  check(SQLExecute(s.handle()), SQL_HANDLE_STMT, s.handle(), "SQLExecute");
  EXPECT_EQ(s.fetch_all(), (Rows{{""}}));
}

}  // namespace
