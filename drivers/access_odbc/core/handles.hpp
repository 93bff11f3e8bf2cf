#pragma once

#include <sql.h>
#include <sqlext.h>

#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "access_file.hpp"
#include "c_data.hpp"
#include "diagnostics.hpp"
#include "query.hpp"
#include "result_set.hpp"

namespace access_odbc {

class Connection;
class Statement;

// What the handles of the ODBC API point at. Every handle carries its diagnostics, and a lock that
// each API call on the handle holds, so that an application may use its handles from several
// threads: calls on one handle take turns, calls on different statements run side by side.
struct Handle {
  explicit Handle(SQLSMALLINT type) : handle_type(type) {}
  virtual ~Handle() = default;
  const SQLSMALLINT handle_type;
  std::mutex mutex;
  Diagnostics diagnostics;
};

class Environment : public Handle {
 public:
  Environment() : Handle(SQL_HANDLE_ENV) {}
  void set_attribute(SQLINTEGER attribute, SQLPOINTER value);
  SQLINTEGER attribute(SQLINTEGER attribute) const;

 private:
  SQLINTEGER odbc_version_ = SQL_OV_ODBC3;
  SQLINTEGER connection_pooling_ = SQL_CP_OFF;
  SQLINTEGER cp_match_ = SQL_CP_STRICT_MATCH;
};

// Values of SQLGetInfo: a text (UTF-8) or an integer of the size the information type has.
using InfoValue = std::variant<std::string, SQLUSMALLINT, SQLUINTEGER>;

class Connection : public Handle {
 public:
  Connection() : Handle(SQL_HANDLE_DBC) {}
  ~Connection() override;

  // Opens the file named by DBQ in "DRIVER={...};DBQ=path;" (DBQ={path} quotes a path holding ";",
  // with "}}" for "}"). Returns the completed connection string.
  std::string connect(const std::string& connection_string);
  void disconnect();
  const AccessFile& file() const;

  // Both with the connection's handle lock held.
  Statement& allocate_statement();
  void free_statement(Statement& statement);

  // Returns false when the value was changed to one the driver supports (01S02 added).
  bool set_attribute(SQLINTEGER attribute, SQLPOINTER value);
  std::variant<std::string, SQLUINTEGER> attribute(SQLINTEGER attribute) const;
  InfoValue info(SQLUSMALLINT info_type) const;

 private:
  std::unique_ptr<AccessFile> file_;
  std::list<std::unique_ptr<Statement>> statements_;
  SQLUINTEGER login_timeout_ = 0;
  SQLUINTEGER connection_timeout_ = 0;
  SQLUINTEGER autocommit_ = SQL_AUTOCOMMIT_ON;
  SQLUINTEGER txn_isolation_ = SQL_TXN_READ_COMMITTED;
};

// One column's value for SQLColAttribute: a text (UTF-8) or a number.
using ColumnAttribute = std::variant<std::string, SQLLEN>;

class Statement : public Handle {
 public:
  explicit Statement(Connection& connection) : Handle(SQL_HANDLE_STMT), connection_(connection) {}

  Connection& connection() { return connection_; }

  void prepare(const std::string& sql);
  void execute();
  void tables(const std::optional<std::string>& catalog, const std::optional<std::string>& schema,
              const std::optional<std::string>& table, const std::optional<std::string>& types);
  void columns(const std::optional<std::string>& table, const std::optional<std::string>& column);

  void bind_parameter(SQLUSMALLINT number, SQLSMALLINT io_type, SQLSMALLINT c_type, SQLSMALLINT sql_type,
                      SQLPOINTER value, SQLLEN* indicator);
  SQLSMALLINT parameter_count() const;
  void bind_column(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target, SQLLEN buffer_length,
                   SQLLEN* indicator);
  void unbind_columns() { bindings_.clear(); }
  void reset_parameters() { parameters_.clear(); }

  SQLSMALLINT result_column_count() const;
  const ColumnInfo& result_column(SQLUSMALLINT number) const;
  ColumnAttribute column_attribute(SQLUSMALLINT number, SQLUSMALLINT field) const;

  SQLRETURN fetch();
  SQLRETURN get_data(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target, SQLLEN buffer_length,
                     SQLLEN* indicator);
  // Closes the cursor; `required` makes a statement without one an error (24000), as SQLCloseCursor.
  void close_cursor(bool required);

  bool set_attribute(SQLINTEGER attribute, SQLPOINTER value);
  SQLULEN attribute(SQLINTEGER attribute) const;

 private:
  struct ParameterBinding {
    SQLSMALLINT c_type = SQL_C_CHAR;
    SQLPOINTER value = nullptr;
    SQLLEN* indicator = nullptr;
  };
  struct ColumnBinding {
    SQLSMALLINT c_type = SQL_C_CHAR;
    SQLPOINTER target = nullptr;
    SQLLEN buffer_length = 0;
    SQLLEN* indicator = nullptr;
  };

  const std::vector<ColumnInfo>* described_columns() const;
  ParameterValue parameter_value(std::size_t index) const;
  void set_result(std::unique_ptr<ResultSet> result);

  Connection& connection_;
  std::optional<PreparedSelect> prepared_;
  std::vector<std::optional<ParameterBinding>> parameters_;
  std::vector<std::optional<ColumnBinding>> bindings_;
  std::unique_ptr<ResultSet> result_;
  bool on_row_ = false;
  std::vector<Pieces> pieces_;
  SQLULEN* rows_fetched_ = nullptr;
  SQLUSMALLINT* row_status_ = nullptr;
  SQLULEN query_timeout_ = 0;
  SQLULEN max_length_ = 0;
  SQLULEN noscan_ = SQL_NOSCAN_OFF;
};

}  // namespace access_odbc
