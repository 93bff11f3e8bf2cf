/*
 * Wraps unixODBC handles in owning objects, runs SQL with at most one bound text parameter, and
 * packs the fetched rows into blocks of raw memory. Connecting yields a state that the connection
 * and its statements share, so a statement can tell that its handle went away with the connection.
 * Executing describes the result's columns and picks a value kind for each; fetching then reads
 * column by column, in order, into a row that is started, filled and finished in that sequence.
 * Stored values turn into database values when a caller converts them. Failed calls end up as
 * exceptions carrying the driver's diagnostics.
 */
#include "quarvel_visualizer/infrastructure/odbc/odbc.hpp"

#include "quarvel_visualizer/support/unicode.hpp"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <utility>

namespace quarvel_visualizer::infrastructure::odbc {

using support::to_utf16;
using support::to_utf8;

// Text buffers are handed to ODBC by reinterpreting char16_t as SQLWCHAR, and lengths are computed
// from sizeof(char16_t), so a wider SQLWCHAR would corrupt both.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC must be built with 16-bit SQLWCHAR");

// Shared by a Connection and the statements made from it. Holding the environment here keeps its
// handle alive until the last of them is gone. Once connected is false, the statement handles are
// already freed and must not be used or freed again.
struct ConnectionState {
  std::shared_ptr<Environment> environment;
  SQLHDBC handle = SQL_NULL_HDBC;
  bool connected = false;
};

// How each result column is read, at the same position as its name in columns_; rebuilt for every
// execution.
struct Statement::ColumnPlan {
  ValueKind kind;
};

namespace {

SQLWCHAR* wide(std::u16string& text) {
  return reinterpret_cast<SQLWCHAR*>(text.data());
}

// Every diagnostic record of the handle; the first one names the error.
[[noreturn]] void throw_diagnostics(SQLSMALLINT handle_type, SQLHANDLE handle, std::string_view call) {
  std::string first_state, first_message, all;
  // Diagnostic records are numbered from 1, and the loop ends at the first number for which no
  // record can be read.
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<char16_t> message(1024);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, record, state, &native,
                                  reinterpret_cast<SQLWCHAR*>(message.data()),
                                  static_cast<SQLSMALLINT>(message.size()), &length);
    // The length excludes the terminator, so a message of 1500 units does not fit in 1024; the
    // buffer grows to 1501 and the same record is read again. Reading a record does not consume
    // it.
    if (rc == SQL_SUCCESS_WITH_INFO && static_cast<std::size_t>(length) >= message.size()) {
      message.resize(static_cast<std::size_t>(length) + 1);
      rc = SQLGetDiagRecW(handle_type, handle, record, state, &native,
                          reinterpret_cast<SQLWCHAR*>(message.data()),
                          static_cast<SQLSMALLINT>(message.size()), &length);
    }
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    const std::string sqlstate = to_utf8(reinterpret_cast<const char16_t*>(state), 5);
    const std::string text =
        to_utf8(message.data(), std::min(static_cast<std::size_t>(length), message.size() - 1));
    if (record == 1) {
      first_state = sqlstate;
      first_message = text;
    } else {
      all += "; ";
    }
    all += "[" + sqlstate + "] " + text;
  }
  // The handle may hold no record at all; the general state HY000 then stands in, so that the
  // error still has a state and a text.
  if (first_state.empty()) {
    first_state = "HY000";
    first_message = std::string(call) + " failed without a diagnostic record";
    all = "[HY000] " + first_message;
  }
  throw OdbcError(first_state, first_message, all + " (" + std::string(call) + ")");
}

// Success with information counts as success and its message is dropped. SQL_NO_DATA counts as a
// failure here, so callers for which it is a normal outcome must test for it first.
void check(SQLRETURN rc, SQLSMALLINT handle_type, SQLHANDLE handle, std::string_view call) {
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return;
  // An invalid handle cannot be asked for diagnostics, so the error is built without them.
  if (rc == SQL_INVALID_HANDLE)
    throw OdbcError("HY000", "invalid handle", "[HY000] invalid handle (" + std::string(call) + ")");
  throw_diagnostics(handle_type, handle, call);
}

// Chooses the form in which a column is fetched. Types not listed, the character types among them,
// fall to Text and leave the conversion to the driver. Decimals have a kind of their own but are
// also fetched as text, which keeps their digits exact.
ValueKind kind_of(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return ValueKind::Bytes;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
      return ValueKind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return ValueKind::Real;
    case SQL_BIT:
      return ValueKind::Boolean;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      return ValueKind::Decimal;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_DATETIME:
      return ValueKind::DateTime;
    case SQL_GUID:
      return ValueKind::Guid;
    default:
      return ValueKind::Text;
  }
}

std::string guid_text(const SQLGUID& g) {
  // The text takes 38 characters: 32 hex digits, 4 hyphens and 2 braces. With the terminator that
  // is 39, which fits.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

// Rows go into blocks of this size, below the size from which malloc maps memory of its own, so
// that a block handed back serves the many small allocations of what is built from its rows.
constexpr std::size_t kBlockSize = 64 * 1024;

// Adding 7 and clearing the low three bits gives the next multiple of 8: 13 becomes 16, and 16
// stays 16.
std::size_t round_up_8(std::size_t n) {
  return (n + 7) & ~std::size_t{7};
}

// Folds A to Z and compares other bytes exactly, so accented letters in UTF-8 match only in the
// same case. Texts of different length are unequal.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

OdbcError::OdbcError(std::string sqlstate, std::string driver_message, const std::string& what)
    : std::runtime_error(what), sqlstate_(std::move(sqlstate)), driver_message_(std::move(driver_message)) {}

std::shared_ptr<Environment> Environment::shared() {
  // The static is initialized once even when threads race here. If the constructor throws, the
  // next call tries again.
  static const std::shared_ptr<Environment> environment = std::make_shared<Environment>();
  return environment;
}

Environment::Environment() {
  SQLHENV env = SQL_NULL_HENV;
  if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS)
    throw OdbcError("HY001", "cannot allocate an ODBC environment",
                    "[HY001] cannot allocate an ODBC environment (SQLAllocHandle)");
  handle_ = env;
  // The version has to be set before a connection can be allocated from the environment.
  const SQLRETURN rc =
      SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    // The destructor does not run for an object whose constructor throws, so the handle is freed
    // by hand.
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    throw OdbcError("HY000", "cannot select ODBC 3", "[HY000] cannot select ODBC 3 (SQLSetEnvAttr)");
  }
}

Environment::~Environment() {
  SQLFreeHandle(SQL_HANDLE_ENV, handle_);
}

// An exact match anywhere wins over one that differs in case, and among equals the first column
// wins. With the columns ID and id, asking for "id" gives 1 and asking for "Id" gives 0.
std::size_t Columns::position_of(std::string_view name) const {
  // Names are mostly asked for as the select list spells them.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (ascii_iequal(names[i], name)) return i;
  throw std::out_of_range("no column named " + std::string(name) + " in the result");
}

// Integers, reals and booleans sit in the cell's payload itself, while the other kinds are read
// from the bytes that place() gives. The switch must interpret each kind just as read_value stored
// it.
Value::operator support::DbValue() const {
  switch (cell_->kind) {
    case ValueKind::Null:
      return {};
    case ValueKind::Text:
      return support::DbValue(place());
    case ValueKind::Bytes: {
      const std::string_view bytes = place();
      return support::DbValue(support::Bytes(bytes.begin(), bytes.end()));
    }
    case ValueKind::Integer:
      return support::DbValue(std::bit_cast<std::int64_t>(cell_->payload));
    case ValueKind::Real:
      return support::DbValue(std::bit_cast<double>(cell_->payload));
    case ValueKind::Boolean:
      return support::DbValue(cell_->payload != 0);
    case ValueKind::Decimal:
      return support::DbValue(support::Decimal{std::string(place())});
    case ValueKind::DateTime: {
      support::DateTime value;
      // Values follow one another without padding, so these bytes may not be aligned for a
      // DateTime; they are copied out instead of being read in place.
      std::memcpy(&value, place().data(), sizeof value);
      return support::DbValue(value);
    }
    case ValueKind::Guid:
      return support::DbValue(support::Guid{std::string(place())});
  }
  return {};
}

Value Row::operator[](std::size_t position) const {
  if (position >= size())
    throw std::out_of_range("no column " + std::to_string(position) + " in a row of " +
                            std::to_string(size()));
  return value_at(position);
}

// Rows differ in length, so a position cannot be computed from the index; an iterator is advanced
// from the first row instead.
Row Result::operator[](std::size_t index) const {
  if (index >= rows_)
    throw std::out_of_range("no row " + std::to_string(index) + " in a result of " + std::to_string(rows_));
  iterator row = begin();
  std::advance(row, index);
  return *row;
}

// Lays out a new row as header, then one cell per column, with room for longer values behind them.
// A row lies within one block, so a new block is begun when the header and cells do not fit, and
// the rest of the old one stays unused. A row wider than kBlockSize gets a block of its own size.
void Result::start_row(std::size_t cells) {
  const std::size_t length = sizeof(RowHeader) + cells * sizeof(Cell);
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < length) {
    const std::size_t capacity = std::max(kBlockSize, round_up_8(length));
    blocks_.push_back(Block{std::make_unique_for_overwrite<std::byte[]>(capacity), 0, capacity});
  }
  Block& block = blocks_.back();
  row_start_ = block.used;
  // A null value leaves its cell as it starts, zeroed, which reads as null.
  std::memset(block.data.get() + row_start_, 0, length);
  block.used += length;
}

// Returns space for at least the given number of bytes at the end of the current row, but does not
// claim it; put_written does that after the bytes are written. If the block is too full, the
// unfinished row moves to a new one. With row_start_ 65000, used 65100 and 1000 bytes wanted, 436
// are left, so the 100 bytes written so far are copied and the returned pointer lies 100 bytes
// into the new block. Earlier pointers into the row are then stale.
std::byte* Result::room(std::size_t bytes) {
  Block& block = blocks_.back();
  if (block.capacity - block.used >= bytes) return block.data.get() + block.used;
  const std::size_t written = block.used - row_start_;
  const std::size_t capacity = std::max(kBlockSize, round_up_8(written + bytes));
  Block moved{std::make_unique_for_overwrite<std::byte[]>(capacity), written, capacity};
  std::memcpy(moved.data.get(), block.data.get() + row_start_, written);
  // A row that starts its block is alone in it, so the larger block replaces the old one.
  // Otherwise the old block keeps its finished rows and is cut back to where this row began.
  if (row_start_ == 0) {
    block = std::move(moved);
  } else {
    // This must come before push_back, which may reallocate the vector and leave the reference
    // dangling.
    block.used = row_start_;
    blocks_.push_back(std::move(moved));
  }
  row_start_ = 0;
  return blocks_.back().data.get() + written;
}

// Fills a cell of the current row. For a value held in the cell itself this is all that is needed;
// put_written uses it for the others and sets the size afterwards.
void Result::put(std::size_t position, ValueKind kind, std::uint64_t payload) {
  Block& block = blocks_.back();
  Cell& cell = reinterpret_cast<Cell*>(block.data.get() + row_start_ + sizeof(RowHeader))[position];
  cell.payload = payload;
  cell.size = 0;
  cell.kind = kind;
}

// Claims the bytes just written at the pointer from room() and points the cell at them. The cell's
// size has 32 bits, so longer values are refused.
void Result::put_written(std::size_t position, ValueKind kind, std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("a value of " + std::to_string(size) + " bytes is too long to keep");
  Block& block = blocks_.back();
  const std::size_t cells = row_start_ + sizeof(RowHeader);
  // The offset counts from the row's first cell, not from the block, so it stays right when room()
  // moves the row. In a row of three cells the first value gets 3 * sizeof(Cell), and after a
  // value of 5 bytes the next gets 5 more. It must be taken before used advances.
  put(position, kind, block.used - cells);
  reinterpret_cast<Cell*>(block.data.get() + cells)[position].size = static_cast<std::uint32_t>(size);
  block.used += size;
}

// Closes the row; until then it is not counted in rows_. Rounding keeps the next row's header and
// cells aligned: a used of 105 becomes 112. The stored length includes this padding, so adding it
// to the row's start gives the start of the next row in the block.
void Result::finish_row() {
  Block& block = blocks_.back();
  // Capacities are multiples of 8 as well.
  block.used = round_up_8(block.used);
  const RowHeader length = block.used - row_start_;
  std::memcpy(block.data.get() + row_start_, &length, sizeof length);
  ++rows_;
}

// The environment must not be null, since its handle is used at once. SQL_DRIVER_NOPROMPT makes an
// incomplete connection string fail instead of opening a dialog.
Connection Connection::open(const std::string& connection_string, std::shared_ptr<Environment> environment) {
  auto state = std::make_shared<ConnectionState>();
  state->environment = std::move(environment);
  const auto env = static_cast<SQLHENV>(state->environment->handle());
  check(SQLAllocHandle(SQL_HANDLE_DBC, env, &state->handle), SQL_HANDLE_ENV, env, "SQLAllocHandle");
  std::u16string text = to_utf16(connection_string);
  SQLSMALLINT out_length = 0;
  const SQLRETURN rc =
      SQLDriverConnectW(state->handle, nullptr, wide(text), static_cast<SQLSMALLINT>(text.size()), nullptr, 0,
                        &out_length, SQL_DRIVER_NOPROMPT);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    // The diagnostics belong to the connection handle, so they are read before it is freed;
    // check() throws for every code that gets here.
    try {
      check(rc, SQL_HANDLE_DBC, state->handle, "SQLDriverConnectW");
    } catch (...) {
      SQLFreeHandle(SQL_HANDLE_DBC, state->handle);
      state->handle = SQL_NULL_HDBC;
      throw;
    }
  }
  state->connected = true;
  return Connection(std::move(state), connection_string);
}

Connection::~Connection() {
  // A moved-from connection has no state, and a closed one has nothing left to release.
  if (!state_ || !state_->connected) return;
  try {
    close();
  } catch (const OdbcError&) {
    // A destructor must not throw; the explicit close reports such failures.
  }
}

bool Connection::is_open() const {
  return state_ && state_->connected;
}

Statement Connection::statement() {
  if (!is_open()) throw OdbcError("08003", "connection not open", "[08003] connection not open");
  return Statement(state_);
}

// Does nothing on a connection that is not open, so it can be repeated. If the disconnect fails,
// the state remains connected and the handle is kept, so closing can be tried again.
void Connection::close() {
  if (!is_open()) return;
  check(SQLDisconnect(state_->handle), SQL_HANDLE_DBC, state_->handle, "SQLDisconnect");
  // The driver manager has freed every statement of the connection with it.
  state_->connected = false;
  SQLFreeHandle(SQL_HANDLE_DBC, state_->handle);
  state_->handle = SQL_NULL_HDBC;
}

Statement::Statement(std::shared_ptr<ConnectionState> connection) : connection_(std::move(connection)) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  // On failure the exception leaves the constructor before handle_ is set, and no statement handle
  // exists to be freed.
  check(SQLAllocHandle(SQL_HANDLE_STMT, connection_->handle, &stmt), SQL_HANDLE_DBC, connection_->handle,
        "SQLAllocHandle");
  handle_ = stmt;
}

// Takes the handle away from the source so that it is freed once. The source is left without a
// connection as well.
Statement::Statement(Statement&& other) noexcept
    : connection_(std::move(other.connection_)),
      handle_(std::exchange(other.handle_, nullptr)),
      columns_(std::move(other.columns_)),
      plan_(std::move(other.plan_)),
      buffer_(std::move(other.buffer_)) {}

Statement::~Statement() {
  // The handle is tested first because a moved-from statement has a null connection_. After the
  // connection has closed, the handle is already gone and is left alone.
  if (handle_ && connection_->connected) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

void Statement::close() {
  if (!handle_) return;
  // Cleared before the call, so that the destructor does not free the handle a second time if this
  // one throws.
  void* handle = std::exchange(handle_, nullptr);
  if (connection_->connected)
    check(SQLFreeHandle(SQL_HANDLE_STMT, handle), SQL_HANDLE_STMT, handle, "SQLFreeHandle");
}

void Statement::execute(std::string_view sql) {
  run(sql, nullptr);
}

void Statement::execute(std::string_view sql, std::string_view parameter) {
  // The binding refers to this buffer by address, so it has to live until run() has executed the
  // statement.
  const std::u16string value = to_utf16(parameter);
  run(sql, &value);
}

void Statement::run(std::string_view sql, const std::u16string* parameter) {
  if (!handle_ || !connection_->connected)
    throw OdbcError("HY010", "statement closed", "[HY010] statement closed");
  const auto stmt = static_cast<SQLHSTMT>(handle_);
  // Closes a cursor left open by an earlier execution and drops its parameter binding, which still
  // points to buffers of a call that has returned.
  SQLFreeStmt(stmt, SQL_CLOSE);
  SQLFreeStmt(stmt, SQL_RESET_PARAMS);
  // Forgotten before executing, so that after a failed execution new_result refuses instead of
  // describing the previous result. Results already fetched hold their own share of the old
  // columns.
  columns_.reset();
  plan_.clear();
  SQLLEN parameter_length = 0;
  if (parameter) {
    // The length is in bytes and the column size in characters: "abc" gives 6 and 3. An empty text
    // has length 0 but is declared with size 1, as a column size of 0 can be rejected. The driver
    // reads the text and parameter_length during SQLExecDirectW, so both must still exist then.
    parameter_length = static_cast<SQLLEN>(parameter->size() * sizeof(char16_t));
    check(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                           std::max<SQLULEN>(parameter->size(), 1), 0,
                           const_cast<char16_t*>(parameter->data()), parameter_length, &parameter_length),
          SQL_HANDLE_STMT, stmt, "SQLBindParameter");
  }
  std::u16string text = to_utf16(sql);
  const SQLRETURN rc = SQLExecDirectW(stmt, wide(text), static_cast<SQLINTEGER>(text.size()));
  // SQL_NO_DATA is what an update or delete that touches no row returns, and it is not an error.
  if (rc != SQL_NO_DATA) check(rc, SQL_HANDLE_STMT, stmt, "SQLExecDirectW");
  describe_result();
}

// Records the name and kind of each column. A statement without a result set has a count of 0 and
// gets an empty list rather than a null columns_. The list is published after the loop, so a
// failure midway leaves columns_ null.
void Statement::describe_result() {
  const auto stmt = static_cast<SQLHSTMT>(handle_);
  SQLSMALLINT count = 0;
  check(SQLNumResultCols(stmt, &count), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
  auto columns = std::make_shared<Columns>();
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
    std::vector<char16_t> name(256);
    SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    check(SQLDescribeColW(stmt, i, reinterpret_cast<SQLWCHAR*>(name.data()),
                          static_cast<SQLSMALLINT>(name.size()), &name_length, &type, &size, &digits,
                          &nullable),
          SQL_HANDLE_STMT, stmt, "SQLDescribeColW");
    // A name longer than 255 units arrives cut off, with its full length reported; the minimum
    // keeps the conversion inside the buffer.
    columns->names.push_back(
        to_utf8(name.data(), std::min(static_cast<std::size_t>(name_length), name.size() - 1)));
    plan_.push_back({kind_of(type)});
  }
  columns_ = std::move(columns);
}

// Needs an open statement whose last execution succeeded. The result shares the column list, so it
// remains readable after the statement runs something else.
Result Statement::new_result() const {
  if (!handle_ || !connection_->connected || !columns_)
    throw OdbcError("24000", "no result to fetch from", "[24000] no result to fetch from");
  return Result(columns_);
}

// Reads from where the cursor stands, so after fetch_one it returns the remaining rows.
Result Statement::fetch_all() {
  Result result = new_result();
  while (fetch_row_into(result)) {
  }
  return result;
}

// Gives a result of one row, or of none at the end of the data. The cursor stays open for further
// fetches.
Result Statement::fetch_one() {
  Result result = new_result();
  fetch_row_into(result);
  return result;
}

// Appends the next row to the result, or returns false and leaves it untouched at the end. The
// result should come from new_result of the same execution, so that its columns match plan_.
bool Statement::fetch_row_into(Result& result) {
  if (!handle_ || !connection_->connected)
    throw OdbcError("24000", "no result to fetch from", "[24000] no result to fetch from");
  const auto stmt = static_cast<SQLHSTMT>(handle_);
  const SQLRETURN rc = SQLFetch(stmt);
  if (rc == SQL_NO_DATA) return false;
  check(rc, SQL_HANDLE_STMT, stmt, "SQLFetch");
  result.start_row(plan_.size());
  // Columns are read from left to right, because many drivers support SQLGetData in ascending
  // order only.
  for (std::size_t i = 0; i < plan_.size(); ++i) read_value(i, result);
  result.finish_row();
  return true;
}

void Statement::read_value(std::size_t position, Result& result) {
  const auto stmt = static_cast<SQLHSTMT>(handle_);
  const auto column = static_cast<SQLUSMALLINT>(position + 1);
  SQLLEN indicator = 0;
  // Returns false for a null value; the caller then writes nothing, and the zeroed cell from
  // start_row reads as null.
  auto get = [&](SQLSMALLINT c_type, void* target, SQLLEN size) {
    check(SQLGetData(stmt, column, c_type, target, size, &indicator), SQL_HANDLE_STMT, stmt, "SQLGetData");
    return indicator != SQL_NULL_DATA;
  };
  switch (plan_[position].kind) {
    case ValueKind::Null:
      return;
    case ValueKind::Text:
    case ValueKind::Decimal:
      return read_text(position, plan_[position].kind, result);
    case ValueKind::Bytes:
      return read_bytes(position, result);
    case ValueKind::Integer: {
      std::int64_t v = 0;
      if (get(SQL_C_SBIGINT, &v, sizeof v))
        result.put(position, ValueKind::Integer, std::bit_cast<std::uint64_t>(v));
      return;
    }
    case ValueKind::Real: {
      double v = 0.0;
      if (get(SQL_C_DOUBLE, &v, sizeof v))
        result.put(position, ValueKind::Real, std::bit_cast<std::uint64_t>(v));
      return;
    }
    case ValueKind::Boolean: {
      unsigned char v = 0;
      if (get(SQL_C_BIT, &v, sizeof v)) result.put(position, ValueKind::Boolean, v != 0);
      return;
    }
    case ValueKind::DateTime: {
      SQL_TIMESTAMP_STRUCT t{};
      if (!get(SQL_C_TYPE_TIMESTAMP, &t, sizeof t)) return;
      // ODBC gives the fraction in billionths of a second; dividing by 1000 leaves microseconds,
      // so 123456789 becomes 123456.
      const support::DateTime value{
          t.year, t.month, t.day, t.hour, t.minute, t.second, static_cast<int>(t.fraction / 1000)};
      std::memcpy(result.room(sizeof value), &value, sizeof value);
      result.put_written(position, ValueKind::DateTime, sizeof value);
      return;
    }
    case ValueKind::Guid: {
      SQLGUID g{};
      if (!get(SQL_C_GUID, &g, sizeof g)) return;
      const std::string text = guid_text(g);
      std::memcpy(result.room(text.size()), text.data(), text.size());
      result.put_written(position, ValueKind::Guid, text.size());
      return;
    }
  }
}

// Long values come in pieces; the buffer grows to the largest value seen so that the next one of
// that size arrives in one call.
void Statement::read_text(std::size_t position, ValueKind kind, Result& result) {
  const auto stmt = static_cast<SQLHSTMT>(handle_);
  const auto column = static_cast<SQLUSMALLINT>(position + 1);
  const auto put_utf8 = [&](const char16_t* text, std::size_t units) {
    // A UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
    // units. Ten units thus reserve 30 bytes, but put_written claims just what the conversion
    // wrote, 10 for plain ASCII.
    char* const start = reinterpret_cast<char*>(result.room(3 * units));
    result.put_written(position, kind,
                       static_cast<std::size_t>(support::to_utf8(text, units, start) - start));
  };
  if (buffer_.size() < 4096) buffer_.resize(4096);
  std::u16string text;
  bool pieces = false;
  while (true) {
    SQLLEN indicator = 0;
    const auto capacity = static_cast<SQLLEN>(buffer_.size() * sizeof(char16_t));
    const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, buffer_.data(), capacity, &indicator);
    // Reported once all pieces of the value have been delivered.
    if (rc == SQL_NO_DATA) break;
    check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
    if (indicator == SQL_NULL_DATA) return;
    // The indicator is the number of bytes that were left before this call, without the
    // terminator, which also needs room. With 4096 units, or 8192 bytes, a value of 8190 bytes
    // fits and one of 8192 does not, hence >=. A truncated piece fills all units but the last.
    const bool truncated =
        rc == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator >= capacity);
    const std::size_t units =
        truncated ? buffer_.size() - 1 : static_cast<std::size_t>(indicator) / sizeof(char16_t);
    // A value that arrives whole is converted straight from the buffer, without a copy into text.
    if (!truncated && !pieces) return put_utf8(buffer_.data(), units);
    text.append(buffer_.data(), units);
    pieces = true;
    if (!truncated) break;
    // With 10000 units, the first call delivers 4095 and reports 20000 bytes; the buffer grows to
    // 10001 units and the second call brings the other 5905. When the driver does not know the
    // total, reading goes on with the same size.
    if (indicator != SQL_NO_TOTAL) buffer_.resize(static_cast<std::size_t>(indicator) / sizeof(char16_t) + 1);
  }
  put_utf8(text.data(), text.size());
}

void Statement::read_bytes(std::size_t position, Result& result) {
  const auto stmt = static_cast<SQLHSTMT>(handle_);
  const auto column = static_cast<SQLUSMALLINT>(position + 1);
  const auto put = [&](const void* bytes, std::size_t size) {
    std::memcpy(result.room(size), bytes, size);
    result.put_written(position, ValueKind::Bytes, size);
  };
  support::Bytes pieces;
  std::uint8_t chunk[8192];
  while (true) {
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_BINARY, chunk, sizeof chunk, &indicator);
    if (rc == SQL_NO_DATA) break;
    check(rc, SQL_HANDLE_STMT, stmt, "SQLGetData");
    if (indicator == SQL_NULL_DATA) return;
    // Binary data has no terminator, so exactly 8192 bytes still fit, hence > here. A value of
    // 20000 bytes comes as 8192, 8192 and 3616.
    const bool truncated = rc == SQL_SUCCESS_WITH_INFO &&
                           (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(sizeof chunk));
    const std::size_t length = truncated ? sizeof chunk : static_cast<std::size_t>(indicator);
    // An empty value that is not null also goes this way and gets a Bytes cell of size 0, which
    // stays distinct from null.
    if (!truncated && pieces.empty()) return put(chunk, length);
    pieces.insert(pieces.end(), chunk, chunk + length);
    if (!truncated) break;
  }
  put(pieces.data(), pieces.size());
}

}  // namespace quarvel_visualizer::infrastructure::odbc
