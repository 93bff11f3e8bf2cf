/*
 * Turns failed connects, statement runs and fetches into OdbcFailure exceptions that carry the
 * driver's own diagnostic. A Connection owns the environment and connection handles and a
 * Statement owns one handle allocated from it, so a Statement has to be destroyed before its
 * Connection. After execute has run a query, column_names and fetch_all read from the result that
 * is still open on the same handle. SQL, parameters and results cross the ODBC boundary as UTF-16
 * and are UTF-8 on the callers' side.
 */
#include "odbc_client.hpp"

#include <gtest/gtest.h>
#include <sqlucode.h>

#include "mdb_writer/mdb_writer.hpp"

namespace odbc_test {

Diagnostic first_diagnostic(SQLSMALLINT handle_type, SQLHANDLE handle) {
  SQLWCHAR state[6] = {};
  SQLWCHAR message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // Record 1 is the first one queued on the handle. With no record, or a handle that cannot be
  // asked, both strings stay empty, so the exception text then reads "failed: [] ".
  if (!SQL_SUCCEEDED(SQLGetDiagRecW(handle_type, handle, 1, state, &native, message, 1024, &length)))
    return {};
  return {to_utf8(reinterpret_cast<const char16_t*>(state)),
          to_utf8(reinterpret_cast<const char16_t*>(message))};
}

void check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, const char* call) {
  if (!SQL_SUCCEEDED(rc)) throw OdbcFailure(call, first_diagnostic(handle_type, handle));
}

std::string connection_string(const std::filesystem::path& file) {
  return "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + std::filesystem::absolute(file).string() +
         ";";
}

void write_database(const nlohmann::ordered_json& description, const std::filesystem::path& file) {
  mdb_writer::write_database(description, file);
}

Connection::Connection(const std::string& text) {
  check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_HANDLE_ENV, env_, "SQLAllocHandle");
  // The version has to be set before a connection handle is allocated, because the driver manager
  // refuses SQL_HANDLE_DBC on an environment that has not declared one.
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  check(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_HANDLE_ENV, env_, "SQLAllocHandle");
  std::u16string wide = to_utf16(text);
  const SQLRETURN rc =
      SQLDriverConnectW(dbc_, nullptr, reinterpret_cast<SQLWCHAR*>(wide.data()),
                        static_cast<SQLSMALLINT>(wide.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    // A constructor that throws gets no destructor call, so both handles are freed here. The
    // diagnostic is read first because its records go away with the connection handle.
    const Diagnostic d = first_diagnostic(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    throw OdbcFailure("SQLDriverConnectW", d);
  }
}

Connection::~Connection() {
  // Teardown runs inside out: a connection handle can be freed only once disconnected, and the
  // environment only once it has no connections left.
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

Statement::Statement(Connection& connection) {
  check(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt_), SQL_HANDLE_DBC, connection.handle(),
        "SQLAllocHandle");
}

Statement::~Statement() {
  SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void Statement::execute(const std::string& sql, const std::vector<std::string>& parameters) {
  // Closing the cursor and dropping the old bindings lets one Statement run several queries. The
  // bindings must go before parameters_ is cleared, since they point into its strings.
  SQLFreeStmt(stmt_, SQL_CLOSE);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  parameters_.clear();
  lengths_.assign(parameters.size(), 0);
  // All strings are stored before the first is bound. Growing the vector during binding could move
  // short strings and leave earlier bindings pointing at freed memory. lengths_ gets its full size
  // up front for the same reason.
  for (const std::string& p : parameters) parameters_.push_back(to_utf16(p));
  for (std::size_t i = 0; i < parameters_.size(); ++i) {
    // Lengths are in bytes but the column size is in characters: "ab" gives length 4 and column
    // size 3. The extra one keeps the size above zero for an empty string. The driver reads both
    // buffers during SQLExecDirectW, so they are members.
    lengths_[i] = static_cast<SQLLEN>(parameters_[i].size() * 2);
    check(
        SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                         parameters_[i].size() + 1, 0, parameters_[i].data(), lengths_[i], &lengths_[i]),
        SQL_HANDLE_STMT, stmt_, "SQLBindParameter");
  }
  std::u16string wide = to_utf16(sql);
  check(SQLExecDirectW(stmt_, reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size())),
        SQL_HANDLE_STMT, stmt_, "SQLExecDirectW");
}

Rows Statement::fetch_all() {
  SQLSMALLINT columns = 0;
  check(SQLNumResultCols(stmt_, &columns), SQL_HANDLE_STMT, stmt_, "SQLNumResultCols");
  Rows rows;
  for (;;) {
    const SQLRETURN rc = SQLFetch(stmt_);
    if (rc == SQL_NO_DATA) break;
    check(rc, SQL_HANDLE_STMT, stmt_, "SQLFetch");
    std::vector<std::string>& row = rows.emplace_back();
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
      std::u16string text;
      char16_t buffer[64];
      SQLLEN indicator = 0;
      bool is_null = false;
      // A value is read in pieces. For 100 units, the first call returns 63 with
      // SQL_SUCCESS_WITH_INFO, the second returns the last 37 with indicator 74, and the third
      // returns SQL_NO_DATA. An empty string returns indicator 0 and stays distinct from null.
      for (;;) {
        const SQLRETURN r = SQLGetData(stmt_, c, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
        if (r == SQL_NO_DATA) break;
        check(r, SQL_HANDLE_STMT, stmt_, "SQLGetData");
        if (indicator == SQL_NULL_DATA) {
          is_null = true;
          break;
        }
        // A truncated piece fills the buffer except for its terminator, hence 63 of 64. The
        // indicator cannot be used then, as it tells what was left before the call, not what was
        // copied.
        const std::size_t units = r == SQL_SUCCESS_WITH_INFO ? 63 : static_cast<std::size_t>(indicator) / 2;
        text.append(buffer, units);
      }
      // Conversion waits until the pieces are joined, so a surrogate pair split between two of
      // them is still whole.
      row.push_back(is_null ? null : to_utf8(text));
    }
  }
  return rows;
}

std::vector<std::string> Statement::column_names() {
  SQLSMALLINT columns = 0;
  check(SQLNumResultCols(stmt_, &columns), SQL_HANDLE_STMT, stmt_, "SQLNumResultCols");
  std::vector<std::string> names;
  for (SQLUSMALLINT c = 1; c <= columns; ++c) {
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    check(SQLDescribeColW(stmt_, c, name, 256, &length, &type, &size, &digits, &nullable), SQL_HANDLE_STMT,
          stmt_, "SQLDescribeColW");
    names.push_back(to_utf8(reinterpret_cast<const char16_t*>(name)));
  }
  return names;
}

Diagnostic failure_of(Connection& connection, const std::string& sql,
                      const std::vector<std::string>& parameters) {
  Statement statement(connection);
  try {
    statement.execute(sql, parameters);
  } catch (const OdbcFailure& failure) {
    // The diagnostic was copied into the exception when it was made, so it outlives the statement.
    // A failure to bind a parameter is returned in the same way as a failure to run the SQL.
    return failure.diagnostic;
  }
  ADD_FAILURE() << "expected \"" << sql << "\" to fail";
  return {};
}

}  // namespace odbc_test
