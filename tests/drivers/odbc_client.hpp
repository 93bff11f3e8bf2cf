#pragma once

// A small ODBC client for the driver tests: everything goes through unixODBC's driver manager,
// which finds our driver through ODBCSYSINI=<build dir>, as an application would.

#include <sql.h>
#include <sqlext.h>
#include "quarvel_visualizer/support/unicode.hpp"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel_visualizer/support/unicode.hpp"

namespace odbc_test {

struct Diagnostic {
  std::string sqlstate;
  std::string message;
};

// A call that did not succeed, with the first diagnostic record of its handle.
class OdbcFailure : public std::runtime_error {
 public:
  OdbcFailure(const std::string& call, Diagnostic d)
      : std::runtime_error(call + " failed: [" + d.sqlstate + "] " + d.message), diagnostic(std::move(d)) {}
  Diagnostic diagnostic;
};

Diagnostic first_diagnostic(SQLSMALLINT handle_type, SQLHANDLE handle);

// Throws OdbcFailure unless rc is SQL_SUCCESS or SQL_SUCCESS_WITH_INFO.
void check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, const char* call);

// The reader's connection string for a file.
std::string connection_string(const std::filesystem::path& file);

// Writes a database with tools/mdb_writer (a description of {"tables": [...]}).
void write_database(const nlohmann::ordered_json& description, const std::filesystem::path& file);

class Connection {
 public:
  explicit Connection(const std::string& text);  // SQLDriverConnectW, as the reader connects
  explicit Connection(const std::filesystem::path& file) : Connection(connection_string(file)) {}
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  SQLHDBC handle() const { return dbc_; }

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
};

// A null value in the rows below.
inline const std::string null = "<null>";
using Rows = std::vector<std::vector<std::string>>;

class Statement {
 public:
  explicit Statement(Connection& connection);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT handle() const { return stmt_; }

  // Runs a statement with text parameters bound as SQL_C_WCHAR, as the reader binds them.
  void execute(const std::string& sql, const std::vector<std::string>& parameters = {});
  // Every remaining row, each value as SQL_C_WCHAR text (converted to UTF-8), null as `null`.
  Rows fetch_all();
  // The result's column names, by SQLDescribeColW.
  std::vector<std::string> column_names();

 private:
  SQLHSTMT stmt_ = SQL_NULL_HSTMT;
  std::vector<std::u16string> parameters_;
  std::vector<SQLLEN> lengths_;
};

// Runs `sql` on a fresh statement and returns the diagnostic of its failure; fails the test when
// it succeeds.
Diagnostic failure_of(Connection& connection, const std::string& sql,
                      const std::vector<std::string>& parameters = {});

using quarvel_visualizer::support::to_utf16;
using quarvel_visualizer::support::to_utf8;

}  // namespace odbc_test
