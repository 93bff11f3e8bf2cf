#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel_visualizer/support/db_value.hpp"

// A thin layer over the ODBC API of the unixODBC driver manager: one environment, connections,
// statements, and rows of typed values. Every text crosses the API in UTF-16 (the wide calls), so
// non-ASCII names arrive intact whatever the driver's narrow character set; inside the program
// texts are UTF-8.
namespace quarvel_visualizer::infrastructure::odbc {

// A failed ODBC call: the SQLSTATE and message of the first diagnostic record, and in what() every
// record as "[SQLSTATE] message", joined by "; ".
class OdbcError : public std::runtime_error {
 public:
  OdbcError(std::string sqlstate, std::string driver_message, const std::string& what);
  const std::string& sqlstate() const { return sqlstate_; }
  const std::string& driver_message() const { return driver_message_; }

 private:
  std::string sqlstate_;
  std::string driver_message_;
};

// The ODBC 3 environment shared by every connection of the process.
class Environment {
 public:
  static std::shared_ptr<Environment> shared();
  Environment();
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  void* handle() const { return handle_; }

 private:
  void* handle_ = nullptr;
};

// The names of a result's columns as the driver reports them.
struct Columns {
  std::vector<std::string> names;
  // The position of `name`, compared without regard to ASCII case as SQL identifiers are;
  // throws std::out_of_range for a name the result lacks.
  std::size_t position_of(std::string_view name) const;
};

// One fetched row: exactly as many values as columns were selected, each typed as the driver
// reports its column (null, text, bytes, integer, real, boolean, decimal, date-time, GUID).
class Row {
 public:
  Row(std::shared_ptr<const Columns> columns, std::vector<support::DbValue> values)
      : columns_(std::move(columns)), values_(std::move(values)) {}

  std::size_t size() const { return values_.size(); }
  const support::DbValue& operator[](std::size_t position) const { return values_.at(position); }
  const support::DbValue& operator[](std::string_view column) const {
    return values_[columns_->position_of(column)];
  }

 private:
  std::shared_ptr<const Columns> columns_;
  std::vector<support::DbValue> values_;
};

struct ConnectionState;

// A statement (cursor) on a connection. It must not outlive its connection's scope of use; after
// the connection is closed the statement is gone with it and only its destructor may run.
class Statement {
 public:
  explicit Statement(std::shared_ptr<ConnectionState> connection);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Runs `sql`; a new execution replaces the previous result.
  void execute(std::string_view sql);
  // Runs `sql` with `parameter` bound as text to its one "?" marker.
  void execute(std::string_view sql, std::string_view parameter);

  // The remaining rows of the current result, in the order delivered.
  std::vector<Row> fetch_all();
  // The next row, or nothing at the end of the result.
  std::optional<Row> fetch_one();

  void close();

 private:
  struct ColumnPlan;
  void run(std::string_view sql, const std::u16string* parameter);
  void describe_result();
  std::optional<Row> next_row();
  support::DbValue read_value(std::size_t position);
  support::DbValue read_text(unsigned short column);
  support::DbValue read_bytes(unsigned short column);

  std::shared_ptr<ConnectionState> connection_;
  void* handle_ = nullptr;
  std::shared_ptr<const Columns> columns_;
  std::vector<ColumnPlan> plan_;
  std::vector<char16_t> buffer_;
};

// An open connection. Closing it (explicitly or by its destructor) ends every statement on it.
class Connection {
 public:
  // Opens `connection_string` as it stands, without a prompt; throws OdbcError.
  static Connection open(const std::string& connection_string,
                         std::shared_ptr<Environment> environment = Environment::shared());
  ~Connection();
  Connection(Connection&&) noexcept = default;
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& connection_string() const { return connection_string_; }
  bool is_open() const;
  Statement statement();
  // Disconnects; throws OdbcError when the driver refuses. Closing a closed connection does nothing.
  void close();

 private:
  Connection(std::shared_ptr<ConnectionState> state, std::string connection_string)
      : state_(std::move(state)), connection_string_(std::move(connection_string)) {}
  std::shared_ptr<ConnectionState> state_;
  std::string connection_string_;
};

}  // namespace quarvel_visualizer::infrastructure::odbc
