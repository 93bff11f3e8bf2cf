#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// How a fetched value is kept: the kind of its column, or null.
enum class ValueKind : std::uint8_t { Null, Text, Bytes, Integer, Real, Boolean, Decimal, DateTime, Guid };

// A fetched value where its result keeps it: a number in `payload` itself, anything longer (a text
// as UTF-8, bytes, decimal digits, a GUID's text, a date-time) in the bytes of its row, `size` of
// them at `payload` bytes from the row's first cell, so that a row can move as a whole.
struct Cell {
  std::uint64_t payload;
  std::uint32_t size;
  ValueKind kind;
};

// One value of a fetched row, typed as the driver reports its column (null, text, bytes, integer,
// real, boolean, decimal, date-time, GUID). A view: it lives as long as its result.
class Value {
 public:
  Value(const Cell& cell, const std::byte* row) : cell_(&cell), row_(row) {}

  bool is_null() const { return cell_->kind == ValueKind::Null; }
  // The UTF-8 characters of a text value, in place; nothing for any other kind.
  std::optional<std::string_view> text() const {
    if (cell_->kind != ValueKind::Text) return std::nullopt;
    return place();
  }
  // The bytes of a byte-string value, in place; nothing for any other kind.
  std::optional<std::string_view> bytes() const {
    if (cell_->kind != ValueKind::Bytes) return std::nullopt;
    return place();
  }
  // The value on its own, copied out of the result.
  operator support::DbValue() const;

 private:
  std::string_view place() const {
    return {reinterpret_cast<const char*>(row_) + cell_->payload, cell_->size};
  }
  const Cell* cell_;
  const std::byte* row_;
};

// One fetched row: exactly as many values as columns were selected. A view: it lives as long as
// its result.
class Row {
 public:
  Row(const Columns& columns, const std::byte* row) : columns_(&columns), row_(row) {}

  std::size_t size() const { return columns_->names.size(); }
  // Throws std::out_of_range past the last column.
  Value operator[](std::size_t position) const;
  Value operator[](std::string_view column) const { return value_at(columns_->position_of(column)); }

 private:
  Value value_at(std::size_t position) const {
    return Value(reinterpret_cast<const Cell*>(row_)[position], row_);
  }
  const Columns* columns_;
  const std::byte* row_;
};

// The rows of one result, fetched whole, in the order delivered. They are kept compactly: each row
// is a header giving its length, its cells and the bytes of its longer values, and many rows
// share one block of memory, so that a large result costs a few allocations rather than several
// per row.
class Result {
 public:
  explicit Result(std::shared_ptr<const Columns> columns) : columns_(std::move(columns)) {}

  const Columns& columns() const { return *columns_; }
  // The position of a column named as in the select list, looked up once for all rows.
  std::size_t column(std::string_view name) const { return columns_->position_of(name); }
  std::size_t size() const { return rows_; }
  bool empty() const { return rows_ == 0; }

  class iterator {
   public:
    using value_type = Row;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const Result& result, std::size_t block) : result_(&result), block_(block) {}
    Row operator*() const { return result_->row_at(block_, offset_); }
    iterator& operator++() {
      offset_ += row_length(result_->blocks_[block_], offset_);
      if (offset_ == result_->blocks_[block_].used) {
        ++block_;
        offset_ = 0;
      }
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const {
      return block_ == other.block_ && offset_ == other.offset_;
    }

   private:
    const Result* result_ = nullptr;
    std::size_t block_ = 0;
    std::size_t offset_ = 0;
  };

  iterator begin() const { return iterator(*this, 0); }
  iterator end() const { return iterator(*this, blocks_.size()); }
  // The row at `index`, found by walking the rows before it; for results of a few rows. Throws
  // std::out_of_range past the last row.
  Row operator[](std::size_t index) const;

  // Hands each row in order to `visit`, and each block's memory back as soon as its rows have been
  // visited, so that what is built from a large result takes the place of its rows rather than
  // coming on top of them. The result is empty afterwards.
  template <class Visit>
  void consume(Visit&& visit) {
    struct Emptied {
      Result& result;
      ~Emptied() {
        result.blocks_.clear();
        result.rows_ = 0;
      }
    } emptied{*this};
    for (Block& block : blocks_) {
      for (std::size_t offset = 0; offset < block.used; offset += row_length(block, offset))
        visit(row_in(block, offset));
      block = Block{};
    }
  }

 private:
  friend class Statement;
  struct Block {
    std::unique_ptr<std::byte[]> data;
    std::size_t used = 0;
    std::size_t capacity = 0;
  };

  // Writing, by the statement that fetches the rows: a row is started with its cells, its longer
  // values are written into room at its end, and it is finished. Room may move the row so far to
  // a new block, so cells are set by position, never through a pointer kept across it.
  void start_row(std::size_t cells);
  std::byte* room(std::size_t bytes);
  void put(std::size_t position, ValueKind kind, std::uint64_t payload);
  // The `size` bytes just written at the room of the row's end become the value at `position`.
  void put_written(std::size_t position, ValueKind kind, std::size_t size);
  void finish_row();
  // A row's header: its whole length, header included, a multiple of 8.
  using RowHeader = std::uint64_t;

  static std::size_t row_length(const Block& block, std::size_t offset) {
    RowHeader length;
    std::memcpy(&length, block.data.get() + offset, sizeof length);
    return static_cast<std::size_t>(length);
  }
  Row row_in(const Block& block, std::size_t offset) const {
    return Row(*columns_, block.data.get() + offset + sizeof(RowHeader));
  }
  Row row_at(std::size_t block, std::size_t offset) const { return row_in(blocks_[block], offset); }

  std::shared_ptr<const Columns> columns_;
  std::vector<Block> blocks_;  // none of them without rows, but for the row being written
  std::size_t rows_ = 0;
  std::size_t row_start_ = 0;  // in the last block, of the row being written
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
  Result fetch_all();
  // The next row alone, or no row at the end of the result.
  Result fetch_one();

  void close();

 private:
  struct ColumnPlan;
  void run(std::string_view sql, const std::u16string* parameter);
  void describe_result();
  Result new_result() const;
  bool fetch_row_into(Result& result);
  void read_value(std::size_t position, Result& result);
  void read_text(std::size_t position, ValueKind kind, Result& result);
  void read_bytes(std::size_t position, Result& result);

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
