/*
 * Implements the state behind ODBC environment, connection and statement handles over a database
 * file opened read-only. A connection must be opened first; it then owns both the file and the
 * statements allocated on it. A statement gets a result set either through prepare and execute or
 * directly from a catalog call, and fetch moves through it one row at a time, filling bound
 * columns, while get_data reads single columns of the current row. Bindings hold application
 * addresses that are used only at execute or fetch time. Failures are thrown as DriverError,
 * whereas a replaced option value only adds a 01S02 diagnostic.
 */
#include "handles.hpp"

#include <sqlucode.h>

#include <algorithm>
#include <cstring>

#include "catalog_results.hpp"
#include "driver_error.hpp"
#include "odbc_types.hpp"
#include "sql_parser.hpp"
#include "text.hpp"

namespace access_odbc {
namespace {

// Reported for SQL_DRIVER_VER, for which ODBC expects the form ##.##.####, so the digit groups
// must keep their widths.
constexpr const char* driver_version = "01.00.0000";

// ODBC passes integer attributes inside the pointer argument itself, so the pointer's bits are the
// number and must not be dereferenced. Callers that need 32 bits narrow the result, which drops
// the upper half on a 64-bit platform.
SQLULEN integer_attribute(SQLPOINTER value) {
  return static_cast<SQLULEN>(reinterpret_cast<std::uintptr_t>(value));
}

// Never returns, which is why the switches that call it in their default branch need no return
// value after it.
[[noreturn]] void invalid_attribute(SQLINTEGER attribute) {
  throw DriverError("HY092", "Invalid attribute/option identifier " + std::to_string(attribute) + ".");
}

struct ConnectionStringError {};

// The value of `key` in an ODBC connection string: "KEY=value;..." with keys in any case and
// values optionally in braces, inside which "}}" stands for "}".
std::optional<std::string> connection_value(const std::string& text, std::string_view key) {
  // The scan takes one key and value per round and returns at the first matching key, so a later
  // duplicate has no effect. For "DRIVER={x};DBQ={a;b}}c}" and key DBQ, the first round reads x
  // and moves on, and the second returns "a;b}c".
  std::size_t i = 0;
  const auto skip_spaces = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  while (i < text.size()) {
    skip_spaces();
    // Skips empty entries, such as the separator left after the previous value or a doubled ";".
    if (i < text.size() && text[i] == ';') {
      ++i;
      continue;
    }
    const std::size_t equals = text.find('=', i);
    // Text with no "=" left in it holds no further pair, so the key counts as absent.
    if (equals == std::string::npos) break;
    std::string_view name(text.data() + i, equals - i);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    i = equals + 1;
    skip_spaces();
    std::string value;
    if (i < text.size() && text[i] == '{') {
      ++i;
      for (;;) {
        if (i >= text.size()) {
          throw DriverError(
              "08001", "The connection string's value for " + std::string(name) + " has no closing '}'.");
        }
        // A "}" must be checked together with the character after it: a pair adds one "}" and the
        // value goes on, a single one ends it. A ";" in here is ordinary text, which is what lets
        // a path contain one.
        if (text[i] == '}') {
          if (i + 1 < text.size() && text[i + 1] == '}') {
            value += '}';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      skip_spaces();
      // Only spaces, tabs, a ";" or the end of the text may follow the closing brace. Anything
      // else is rejected here instead of being read as the start of the next key.
      if (i < text.size() && text[i] != ';') {
        throw DriverError(
            "08001", "The connection string has text after the closing '}' of " + std::string(name) + ".");
      }
    } else {
      // find returns npos when no ";" follows, and min turns that into the end of the text, so the
      // last value needs no terminator. Trailing spaces stay part of an unbraced value.
      const std::size_t end = std::min(text.find(';', i), text.size());
      value = text.substr(i, end - i);
      i = end;
    }
    // The comparison comes after the value is parsed, because the scan has to get past a braced
    // value correctly even when its key is not the wanted one.
    if (equal_ignoring_case(name, key)) return value;
  }
  return std::nullopt;
}

}  // namespace

// ---- Environment ----

void Environment::set_attribute(SQLINTEGER attribute, SQLPOINTER value) {
  const auto v = static_cast<SQLINTEGER>(integer_attribute(value));
  switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
      odbc_version_ = v;
      return;
    case SQL_ATTR_CONNECTION_POOLING:
      connection_pooling_ = v;
      return;
    case SQL_ATTR_CP_MATCH:
      cp_match_ = v;
      return;
    case SQL_ATTR_OUTPUT_NTS:
      // Only SQL_TRUE is accepted, and nothing is stored because attribute() answers SQL_TRUE for
      // this option in every case.
      if (v != SQL_TRUE)
        throw DriverError("HYC00", "Optional feature not implemented: strings are always null-terminated.");
      return;
    default:
      invalid_attribute(attribute);
  }
}

SQLINTEGER Environment::attribute(SQLINTEGER attribute) const {
  switch (attribute) {
    case SQL_ATTR_ODBC_VERSION:
      return odbc_version_;
    case SQL_ATTR_CONNECTION_POOLING:
      return connection_pooling_;
    case SQL_ATTR_CP_MATCH:
      return cp_match_;
    case SQL_ATTR_OUTPUT_NTS:
      return SQL_TRUE;
    default:
      invalid_attribute(attribute);
  }
}

// ---- Connection ----

Connection::~Connection() {
  // Goes through disconnect so that destroying an open connection tears things down in the same
  // order as closing it explicitly.
  disconnect();
}

// Works only on a closed connection; a second connect without a disconnect is refused with 08002.
// The string is returned unchanged, since no keys are filled in.
std::string Connection::connect(const std::string& connection_string) {
  if (file_) throw DriverError("08002", "Connection name in use: the connection is already open.");
  const std::optional<std::string> path = connection_value(connection_string, "DBQ");
  // An empty value, as in "DBQ=;", is treated like a missing key.
  if (!path || path->empty()) {
    throw DriverError("08001", "The connection string names no database file: DBQ is missing.");
  }
  // If opening the file throws, file_ stays empty, so the connection still counts as closed and
  // connect can be tried again.
  file_ = std::make_unique<AccessFile>(*path);
  return connection_string;
}

// Statements go first because they refer to this connection and their selects and results were
// made from its file. Every Statement reference handed out earlier is invalid afterwards. Calling
// this on a closed connection changes nothing.
void Connection::disconnect() {
  statements_.clear();
  file_.reset();
}

// The single check that the connection is open for statements that prepare or list the catalog.
// The reference is valid only until disconnect.
const AccessFile& Connection::file() const {
  if (!file_) throw DriverError("08003", "Connection not open.");
  return *file_;
}

// The connection keeps ownership and the caller gets a reference. Each statement is its own heap
// object, so its address stays the same while others are added or removed.
Statement& Connection::allocate_statement() {
  if (!file_) throw DriverError("08003", "Connection not open.");
  return *statements_.emplace_back(std::make_unique<Statement>(*this));
}

// Finds the statement by address and destroys it, so the reference passed in must not be used
// afterwards. A statement that belongs to another connection matches nothing and is left alone.
void Connection::free_statement(Statement& statement) {
  statements_.remove_if([&](const std::unique_ptr<Statement>& s) { return s.get() == &statement; });
}

bool Connection::set_attribute(SQLINTEGER attribute, SQLPOINTER value) {
  const auto v = static_cast<SQLUINTEGER>(integer_attribute(value));
  switch (attribute) {
    case SQL_ATTR_ACCESS_MODE:
      if (v == SQL_MODE_READ_ONLY) return true;
      // A request for write access does not fail: the application gets a warning and attribute()
      // goes on reporting read-only.
      diagnostics.add("01S02", "Option value changed: the database is always opened read-only.");
      return false;
    case SQL_ATTR_AUTOCOMMIT:
      autocommit_ = v;
      return true;
    case SQL_ATTR_LOGIN_TIMEOUT:
      login_timeout_ = v;
      return true;
    case SQL_ATTR_CONNECTION_TIMEOUT:
      connection_timeout_ = v;
      return true;
    case SQL_ATTR_TXN_ISOLATION:
      txn_isolation_ = v;
      return true;
    case SQL_ATTR_ASYNC_ENABLE:
      if (v == SQL_ASYNC_ENABLE_OFF) return true;
      diagnostics.add("01S02", "Option value changed: statements run synchronously.");
      return false;
    // These are accepted without storing anything, so setting them does not fail but has no effect
    // on later calls.
    case SQL_ATTR_ANSI_APP:
    case SQL_ATTR_QUIET_MODE:
    case SQL_ATTR_PACKET_SIZE:
    case SQL_ATTR_METADATA_ID:
      return true;
    default:
      invalid_attribute(attribute);
  }
}

// The alternative held by the variant tells the caller whether to hand back text or a 32-bit
// integer, so each case must return exactly the type ODBC gives that attribute.
std::variant<std::string, SQLUINTEGER> Connection::attribute(SQLINTEGER attribute) const {
  switch (attribute) {
    case SQL_ATTR_ACCESS_MODE:
      return SQLUINTEGER{SQL_MODE_READ_ONLY};
    case SQL_ATTR_AUTOCOMMIT:
      return autocommit_;
    case SQL_ATTR_LOGIN_TIMEOUT:
      return login_timeout_;
    case SQL_ATTR_CONNECTION_TIMEOUT:
      return connection_timeout_;
    case SQL_ATTR_TXN_ISOLATION:
      return txn_isolation_;
    case SQL_ATTR_ASYNC_ENABLE:
      return SQLUINTEGER{SQL_ASYNC_ENABLE_OFF};
    case SQL_ATTR_METADATA_ID:
      return SQLUINTEGER{SQL_FALSE};
    case SQL_ATTR_CONNECTION_DEAD:
      // Tells only whether a file is open here; the file itself is not probed.
      return static_cast<SQLUINTEGER>(file_ ? SQL_CD_FALSE : SQL_CD_TRUE);
    case SQL_ATTR_CURRENT_CATALOG:
      return file_ ? file_->path() : std::string();
    default:
      invalid_attribute(attribute);
  }
}

// ODBC fixes for each information type whether it is text, a 16-bit or a 32-bit integer, and the
// caller can tell only from the alternative held. Returning U32 where U16 is due would change how
// many bytes the application receives. The values describe what the driver supports, so they have
// to change along with it.
InfoValue Connection::info(SQLUSMALLINT type) const {
  using U16 = SQLUSMALLINT;
  using U32 = SQLUINTEGER;
  switch (type) {
    case SQL_DRIVER_NAME:
      return std::string("libquarvel_access_odbc.so");
    case SQL_DRIVER_VER:
      return std::string(driver_version);
    case SQL_DRIVER_ODBC_VER:
      return std::string("03.51");
    case SQL_DBMS_NAME:
      return std::string("ACCESS");
    case SQL_DBMS_VER:
      return std::string("04.00.0000");
    case SQL_SERVER_NAME:
      return std::string("ACCESS");
    case SQL_DATA_SOURCE_NAME:
      return std::string();
    case SQL_DATABASE_NAME:
      return file_ ? file_->path() : std::string();
    case SQL_USER_NAME:
      return std::string("admin");
    case SQL_DATA_SOURCE_READ_ONLY:
      return std::string("Y");
    case SQL_ACCESSIBLE_TABLES:
      return std::string("Y");
    case SQL_ACCESSIBLE_PROCEDURES:
      return std::string("N");
    case SQL_PROCEDURES:
      return std::string("N");
    case SQL_IDENTIFIER_QUOTE_CHAR:
      // ODBC defines a single space here to mean that identifiers cannot be quoted.
      return std::string(" ");  // quoted names are not part of the dialect
    case SQL_SEARCH_PATTERN_ESCAPE:
      return std::string("\\");
    case SQL_CATALOG_NAME_SEPARATOR:
      return std::string();
    case SQL_CATALOG_TERM:
      return std::string();
    case SQL_CATALOG_NAME:
      return std::string("N");
    case SQL_SCHEMA_TERM:
      return std::string();
    case SQL_TABLE_TERM:
      return std::string("TABLE");
    case SQL_PROCEDURE_TERM:
      return std::string();
    case SQL_SPECIAL_CHARACTERS:
      return std::string();
    case SQL_KEYWORDS:
      return std::string();
    case SQL_NEED_LONG_DATA_LEN:
      return std::string("N");
    case SQL_MULT_RESULT_SETS:
      return std::string("N");
    case SQL_MULTIPLE_ACTIVE_TXN:
      return std::string("Y");
    case SQL_ORDER_BY_COLUMNS_IN_SELECT:
      return std::string("N");
    case SQL_EXPRESSIONS_IN_ORDERBY:
      return std::string("N");
    case SQL_COLUMN_ALIAS:
      return std::string("N");
    case SQL_DESCRIBE_PARAMETER:
      return std::string("N");
    case SQL_LIKE_ESCAPE_CLAUSE:
      return std::string("N");
    case SQL_OUTER_JOINS:
      return std::string("N");
    case SQL_INTEGRITY:
      return std::string("N");
    case SQL_ROW_UPDATES:
      return std::string("N");
    case SQL_MAX_ROW_SIZE_INCLUDES_LONG:
      return std::string("N");
    case SQL_XOPEN_CLI_YEAR:
      return std::string("1995");
    case SQL_COLLATION_SEQ:
      return std::string();
    case SQL_DM_VER:
      return std::string();
    case SQL_MAX_CONCURRENT_ACTIVITIES:
      // For limits like this one, ODBC reads zero as no limit or a limit that is not known.
      return U16{0};
    case SQL_MAX_DRIVER_CONNECTIONS:
      return U16{0};
    case SQL_ACTIVE_ENVIRONMENTS:
      return U16{0};
    case SQL_TXN_CAPABLE:
      return U16{SQL_TC_NONE};
    case SQL_CURSOR_COMMIT_BEHAVIOR:
      return U16{SQL_CB_PRESERVE};
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
      return U16{SQL_CB_PRESERVE};
    case SQL_IDENTIFIER_CASE:
      return U16{SQL_IC_MIXED};
    case SQL_QUOTED_IDENTIFIER_CASE:
      return U16{SQL_IC_MIXED};
    case SQL_NULL_COLLATION:
      return U16{SQL_NC_LOW};
    case SQL_CONCAT_NULL_BEHAVIOR:
      return U16{SQL_CB_NULL};
    case SQL_GROUP_BY:
      return U16{SQL_GB_GROUP_BY_CONTAINS_SELECT};
    case SQL_CORRELATION_NAME:
      return U16{SQL_CN_NONE};
    case SQL_NON_NULLABLE_COLUMNS:
      return U16{SQL_NNC_NON_NULL};
    case SQL_FILE_USAGE:
      return U16{SQL_FILE_NOT_SUPPORTED};
    case SQL_ODBC_SQL_CONFORMANCE:
      return U16{SQL_OSC_MINIMUM};
    case SQL_ODBC_API_CONFORMANCE:
      return U16{SQL_OAC_LEVEL1};
    case SQL_MAX_COLUMN_NAME_LEN:
      return U16{64};
    case SQL_MAX_TABLE_NAME_LEN:
      return U16{64};
    case SQL_MAX_IDENTIFIER_LEN:
      return U16{64};
    case SQL_MAX_CATALOG_NAME_LEN:
      return U16{0};
    case SQL_MAX_SCHEMA_NAME_LEN:
      return U16{0};
    case SQL_MAX_CURSOR_NAME_LEN:
      return U16{0};
    case SQL_MAX_PROCEDURE_NAME_LEN:
      return U16{0};
    case SQL_MAX_USER_NAME_LEN:
      return U16{0};
    case SQL_MAX_COLUMNS_IN_SELECT:
      return U16{255};
    case SQL_MAX_COLUMNS_IN_ORDER_BY:
      return U16{10};
    case SQL_MAX_COLUMNS_IN_GROUP_BY:
      return U16{1};
    case SQL_MAX_COLUMNS_IN_TABLE:
      return U16{255};
    case SQL_MAX_COLUMNS_IN_INDEX:
      return U16{10};
    case SQL_MAX_TABLES_IN_SELECT:
      return U16{1};
    case SQL_TXN_ISOLATION_OPTION:
      return U32{0};
    case SQL_DEFAULT_TXN_ISOLATION:
      return U32{0};
    case SQL_GETDATA_EXTENSIONS:
      // Matches get_data, which takes any column number in any order and also serves columns that
      // are bound, because progress is kept separately for each column.
      return U32{SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER | SQL_GD_BOUND};
    case SQL_SCROLL_OPTIONS:
      return U32{SQL_SO_FORWARD_ONLY};
    case SQL_SCROLL_CONCURRENCY:
      return U32{SQL_SCCO_READ_ONLY};
    case SQL_FETCH_DIRECTION:
      return U32{SQL_FD_FETCH_NEXT};
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
      return U32{SQL_CA1_NEXT};
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2:
      return U32{SQL_CA2_READ_ONLY_CONCURRENCY};
    // Zero capability bits for the cursor kinds that cannot be chosen: the statement attribute for
    // the cursor type accepts forward-only alone.
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES2:
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
    case SQL_KEYSET_CURSOR_ATTRIBUTES2:
      return U32{0};
    case SQL_STATIC_SENSITIVITY:
      return U32{0};
    case SQL_POS_OPERATIONS:
      return U32{0};
    case SQL_POSITIONED_STATEMENTS:
      return U32{0};
    case SQL_LOCK_TYPES:
      return U32{0};
    case SQL_BOOKMARK_PERSISTENCE:
      return U32{0};
    case SQL_ASYNC_MODE:
      return U32{SQL_AM_NONE};
    case SQL_MAX_ASYNC_CONCURRENT_STATEMENTS:
      return U32{0};
    case SQL_BATCH_SUPPORT:
      return U32{0};
    case SQL_BATCH_ROW_COUNT:
      return U32{0};
    case SQL_PARAM_ARRAY_ROW_COUNTS:
      return U32{SQL_PARC_NO_BATCH};
    case SQL_PARAM_ARRAY_SELECTS:
      return U32{SQL_PAS_NO_SELECT};
    case SQL_ODBC_INTERFACE_CONFORMANCE:
      return U32{SQL_OIC_CORE};
    case SQL_SQL_CONFORMANCE:
      return U32{SQL_SC_SQL92_ENTRY};
    case SQL_CATALOG_USAGE:
      return U32{0};
    case SQL_SCHEMA_USAGE:
      return U32{0};
    case SQL_SUBQUERIES:
      return U32{0};
    case SQL_UNION:
      return U32{0};
    case SQL_ALTER_TABLE:
      return U32{0};
    case SQL_DDL_INDEX:
      return U32{0};
    case SQL_DROP_TABLE:
      return U32{0};
    case SQL_CREATE_TABLE:
      return U32{0};
    case SQL_INSERT_STATEMENT:
      return U32{0};
    case SQL_SQL92_PREDICATES:
      return U32{SQL_SP_ISNULL | SQL_SP_ISNOTNULL | SQL_SP_COMPARISON};
    case SQL_SQL92_RELATIONAL_JOIN_OPERATORS:
      return U32{0};
    case SQL_AGGREGATE_FUNCTIONS:
      return U32{SQL_AF_COUNT};
    case SQL_NUMERIC_FUNCTIONS:
    case SQL_STRING_FUNCTIONS:
    case SQL_SYSTEM_FUNCTIONS:
    case SQL_TIMEDATE_FUNCTIONS:
    case SQL_CONVERT_FUNCTIONS:
      return U32{0};
    case SQL_OJ_CAPABILITIES:
      return U32{0};
    case SQL_MAX_STATEMENT_LEN:
      return U32{65535};
    case SQL_MAX_ROW_SIZE:
      return U32{4000};
    case SQL_MAX_CHAR_LITERAL_LEN:
      return U32{0};
    case SQL_MAX_BINARY_LITERAL_LEN:
      return U32{0};
    case SQL_MAX_INDEX_SIZE:
      return U32{0};
    default:
      break;
  }
  throw DriverError("HY096", "Information type out of range: " + std::to_string(type) + ".");
}

// ---- Statement ----

void Statement::prepare(const std::string& sql) {
  // Drops any open result without complaint if there is none. prepared_ is emptied before the new
  // text is parsed, so after a syntax error the statement counts as unprepared and execute reports
  // HY010 instead of running the old query. Parameter and column bindings are kept.
  close_cursor(false);
  prepared_.reset();
  prepared_.emplace(connection_.file(), parse_select(sql));
}

// Reads the application's parameter buffers now, not when they were bound, so one prepared
// statement can run repeatedly with changed values. Bindings beyond the query's parameter count
// are ignored. set_result comes last, so an unbound parameter or a failing run throws before the
// current result is replaced.
void Statement::execute() {
  if (!prepared_) throw DriverError("HY010", "Function sequence error: no statement is prepared.");
  std::vector<ParameterValue> values;
  for (std::size_t i = 0; i < prepared_->parameter_count(); ++i) values.push_back(parameter_value(i));
  set_result(prepared_->run(values));
}

void Statement::tables(const std::optional<std::string>& catalog, const std::optional<std::string>& schema,
                       const std::optional<std::string>& table, const std::optional<std::string>& types) {
  // A catalog listing takes the place of the prepared query, so a later execute fails with HY010
  // until prepare is called again.
  prepared_.reset();
  set_result(tables_result(connection_.file(), catalog, schema, table, types));
}

void Statement::columns(const std::optional<std::string>& table, const std::optional<std::string>& column) {
  prepared_.reset();
  set_result(columns_result(connection_.file(), table, column));
}

// Takes ownership of a result, which must not be null, and places the statement before its first
// row. pieces_ gets one fresh entry per column, so that a column index valid for the result is
// also valid for pieces_.
void Statement::set_result(std::unique_ptr<ResultSet> result) {
  result_ = std::move(result);
  on_row_ = false;
  pieces_.assign(result_->columns().size(), Pieces{});
}

// Records only the addresses; the value and indicator are read by parameter_value during execute,
// so both buffers must still exist then. Binding the same number again replaces the earlier
// binding.
void Statement::bind_parameter(SQLUSMALLINT number, SQLSMALLINT io_type, SQLSMALLINT c_type,
                               SQLSMALLINT sql_type, SQLPOINTER value, SQLLEN* indicator) {
  if (number == 0) throw DriverError("07009", "Invalid descriptor index: parameters are numbered from 1.");
  if (io_type != SQL_PARAM_INPUT) {
    throw DriverError("HY105", "Invalid parameter type: only input parameters are supported.");
  }
  if (c_type == SQL_C_DEFAULT) {
    switch (sql_type) {
      case SQL_INTEGER:
      case SQL_SMALLINT:
      case SQL_TINYINT:
      case SQL_BIT:
        c_type = SQL_C_SLONG;
        break;
      case SQL_BIGINT:
        c_type = SQL_C_SBIGINT;
        break;
      case SQL_DOUBLE:
      case SQL_FLOAT:
      case SQL_REAL:
        c_type = SQL_C_DOUBLE;
        break;
      case SQL_WCHAR:
      case SQL_WVARCHAR:
      case SQL_WLONGVARCHAR:
        c_type = SQL_C_WCHAR;
        break;
      default:
        c_type = SQL_C_CHAR;
    }
  }
  // This list has to agree with the switch in parameter_value, whose default branch reads the
  // buffer as char text. A type let through here without its own case there would be read as a
  // string.
  switch (c_type) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR:
    case SQL_C_SLONG:
    case SQL_C_LONG:
    case SQL_C_SBIGINT:
    case SQL_C_DOUBLE:
      break;
    default:
      throw DriverError("HYC00", "Optional feature not implemented: parameters of C type " +
                                     std::to_string(c_type) +
                                     " are not supported; bind texts, integers or doubles.");
  }
  // Parameters may be bound in any order and the vector only grows. Binding number 3 first gives
  // three slots with the first two empty, and execute reports those as not bound until they are
  // filled.
  if (parameters_.size() < number) parameters_.resize(number);
  parameters_[number - 1] = ParameterBinding{c_type, value, indicator};
}

SQLSMALLINT Statement::parameter_count() const {
  if (!prepared_) throw DriverError("HY010", "Function sequence error: no statement is prepared.");
  return static_cast<SQLSMALLINT>(prepared_->parameter_count());
}

// Converts one bound buffer to the value the query takes. The index counts from 0, while messages
// show the ODBC number, which is one higher.
ParameterValue Statement::parameter_value(std::size_t index) const {
  if (index >= parameters_.size() || !parameters_[index]) {
    throw DriverError("07002",
                      "COUNT field incorrect: parameter " + std::to_string(index + 1) + " is not bound.");
  }
  const ParameterBinding& p = *parameters_[index];
  // Without an indicator, text is taken to be null-terminated. The fixed-size number types do not
  // use the length at all, only its special values.
  const SQLLEN length = p.indicator ? *p.indicator : SQL_NTS;
  // Must come before the null pointer check, because an application passing SQL NULL may leave the
  // value pointer null.
  if (length == SQL_NULL_DATA) return std::monostate{};
  // Data at execution is announced either by SQL_DATA_AT_EXEC or by an encoded length of -100
  // minus the size: 20 bytes give -120, which is at or below the offset of -100.
  if (length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET) {
    throw DriverError("HYC00", "Optional feature not implemented: parameter data at execution time.");
  }
  if (!p.value)
    throw DriverError("HY009", "Invalid use of null pointer: parameter " + std::to_string(index + 1) + ".");
  switch (p.c_type) {
    case SQL_C_SLONG:
    case SQL_C_LONG: {
      SQLINTEGER v;
      // Copied bytewise because the application's buffer need not be aligned for the type; the
      // other number cases do the same.
      std::memcpy(&v, p.value, sizeof v);
      return static_cast<std::int64_t>(v);
    }
    case SQL_C_SBIGINT: {
      SQLBIGINT v;
      std::memcpy(&v, p.value, sizeof v);
      return static_cast<std::int64_t>(v);
    }
    case SQL_C_DOUBLE: {
      SQLDOUBLE v;
      std::memcpy(&v, p.value, sizeof v);
      return v;
    }
    case SQL_C_WCHAR: {
      const auto* text = static_cast<const char16_t*>(p.value);
      std::size_t n = 0;
      if (length == SQL_NTS) {
        while (text[n] != 0) ++n;
      } else {
        // Lengths are given in bytes even for wide text, and a UTF-16 unit takes two: 10 bytes are
        // 5 units.
        n = static_cast<std::size_t>(length) / 2;
      }
      return utf16_to_utf8(std::u16string_view(text, n));
    }
    default: {
      const auto* text = static_cast<const char*>(p.value);
      // With an explicit length the text needs no terminator and may contain zero bytes.
      const std::size_t n = length == SQL_NTS ? std::strlen(text) : static_cast<std::size_t>(length);
      return std::string(text, n);
    }
  }
}

// Columns may be bound before a result exists, so the number is not checked against one here.
// fetch writes through the stored addresses, which must therefore stay valid until the column is
// unbound or bound again.
void Statement::bind_column(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target, SQLLEN buffer_length,
                            SQLLEN* indicator) {
  if (number == 0) throw DriverError("07009", "Invalid descriptor index: bookmarks are not supported.");
  if (bindings_.size() < number) bindings_.resize(number);
  // A null target removes this one binding but keeps its slot, so the other columns stay at their
  // positions.
  if (!target) {
    bindings_[number - 1].reset();
    return;
  }
  bindings_[number - 1] = ColumnBinding{c_type, target, buffer_length, indicator};
}

// An open result takes precedence over the prepared query, which lets an application ask about
// columns before execute. The pointer refers into one of the two and is invalid once that is
// replaced or closed; it is null when there is neither.
const std::vector<ColumnInfo>* Statement::described_columns() const {
  if (result_) return &result_->columns();
  if (prepared_) return &prepared_->columns();
  return nullptr;
}

// Zero means the statement has nothing to describe, and unlike result_column this is not an error.
SQLSMALLINT Statement::result_column_count() const {
  const auto* columns = described_columns();
  return columns ? static_cast<SQLSMALLINT>(columns->size()) : 0;
}

const ColumnInfo& Statement::result_column(SQLUSMALLINT number) const {
  const auto* columns = described_columns();
  if (!columns) throw DriverError("07005", "Prepared statement not a cursor-specification.");
  if (number == 0 || number > columns->size()) {
    throw DriverError("07009",
                      "Invalid descriptor index: column " + std::to_string(number) + " does not exist.");
  }
  return (*columns)[number - 1];
}

ColumnAttribute Statement::column_attribute(SQLUSMALLINT number, SQLUSMALLINT field) const {
  // The count belongs to the whole result, so it is answered before the column number is checked
  // and works for any number, including 0.
  if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) return SQLLEN{result_column_count()};
  const ColumnInfo& c = result_column(number);
  const SQLSMALLINT type = sql_type_of(c.type);
  switch (field) {
    case SQL_DESC_NAME:
    case SQL_COLUMN_NAME:
    case SQL_DESC_LABEL:
      return c.name;
    case SQL_DESC_BASE_COLUMN_NAME:
      return c.base_name;
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
      return c.table_name;
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
      return std::string();
    case SQL_DESC_TYPE_NAME:
      return std::string(type_name_of(c.type));
    case SQL_DESC_CONCISE_TYPE:
      return SQLLEN{type};
    case SQL_DESC_TYPE:
      // ODBC 3 splits date and time types in two: the concise type SQL_TYPE_TIMESTAMP (93) is
      // reported here as SQL_DATETIME (9), with the subcode SQL_CODE_TIMESTAMP (3) in the next
      // field. Other types are the same in both forms.
      return SQLLEN{type == SQL_TYPE_TIMESTAMP ? SQL_DATETIME : type};
    case SQL_DESC_DATETIME_INTERVAL_CODE:
      return SQLLEN{type == SQL_TYPE_TIMESTAMP ? SQL_CODE_TIMESTAMP : 0};
    case SQL_DESC_LENGTH:
    case SQL_COLUMN_PRECISION:
    case SQL_DESC_PRECISION:
      // For a timestamp only SQL_DESC_PRECISION gives 0; the length and the older
      // SQL_COLUMN_PRECISION still give the column's size.
      return SQLLEN{type == SQL_TYPE_TIMESTAMP && field == SQL_DESC_PRECISION ? 0 : c.size};
    case SQL_COLUMN_LENGTH:
    case SQL_DESC_OCTET_LENGTH:
      return octet_length_of(c);
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE:
      return SQLLEN{decimal_digits_of(c)};
    case SQL_DESC_DISPLAY_SIZE:
      return display_size_of(c);
    case SQL_DESC_NULLABLE:
    case SQL_COLUMN_NULLABLE:
      return SQLLEN{c.nullable ? SQL_NULLABLE : SQL_NO_NULLS};
    case SQL_DESC_UNSIGNED:
      return SQLLEN{is_unsigned(c.type) ? SQL_TRUE : SQL_FALSE};
    case SQL_DESC_FIXED_PREC_SCALE:
      return SQLLEN{c.type == DataType::currency ? SQL_TRUE : SQL_FALSE};
    case SQL_DESC_AUTO_UNIQUE_VALUE:
    case SQL_DESC_CASE_SENSITIVE:
      return SQLLEN{SQL_FALSE};
    case SQL_DESC_SEARCHABLE:
      return SQLLEN{c.type == DataType::ole ? SQL_PRED_NONE : SQL_PRED_BASIC};
    case SQL_DESC_UPDATABLE:
      return SQLLEN{SQL_ATTR_READONLY};
    case SQL_DESC_UNNAMED:
      return SQLLEN{SQL_NAMED};
    case SQL_DESC_NUM_PREC_RADIX:
      return SQLLEN{num_prec_radix_of(c.type)};
    default:
      throw DriverError("HY091", "Invalid descriptor field identifier " + std::to_string(field) + ".");
  }
}

SQLRETURN Statement::fetch() {
  if (!result_) throw DriverError("24000", "Invalid cursor state: the statement has no result set.");
  // Both application outputs are set to "no row" before anything can fail, so they also hold at
  // the end of the data and when reading or converting throws.
  if (row_status_) row_status_[0] = SQL_ROW_NOROW;
  if (rows_fetched_) *rows_fetched_ = 0;
  on_row_ = result_->next();
  // With on_row_ now false, get_data refuses to read after the last row.
  if (!on_row_) return SQL_NO_DATA;
  // A new row starts every column from its beginning, whatever part of the previous row get_data
  // had read.
  std::fill(pieces_.begin(), pieces_.end(), Pieces{});
  SQLRETURN rc = SQL_SUCCESS;
  const auto& columns = result_->columns();
  // Bindings past the last result column are skipped: with column 5 bound and a result of 3
  // columns, only the first three slots are looked at.
  for (std::size_t i = 0; i < bindings_.size() && i < columns.size(); ++i) {
    if (!bindings_[i]) continue;
    const ColumnBinding& b = *bindings_[i];
    // Passes no Pieces, so filling a bound buffer leaves get_data's progress alone and the same
    // column can still be read from the start. A result other than success does not stop the loop;
    // the remaining columns are still delivered and the row is marked as having information.
    if (deliver_value(columns[i], result_->value(i), b.c_type, b.target, b.buffer_length, b.indicator,
                      nullptr, diagnostics) != SQL_SUCCESS) {
      rc = SQL_SUCCESS_WITH_INFO;
    }
  }
  if (rows_fetched_) *rows_fetched_ = 1;
  if (row_status_) row_status_[0] = rc == SQL_SUCCESS ? SQL_ROW_SUCCESS : SQL_ROW_SUCCESS_WITH_INFO;
  return rc;
}

// Needs a row from a successful fetch. Handing over the column's own Pieces lets progress carry
// across calls, so a long value can be read in parts, and reading one column does not disturb
// another.
SQLRETURN Statement::get_data(SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER target,
                              SQLLEN buffer_length, SQLLEN* indicator) {
  if (!result_ || !on_row_) throw DriverError("24000", "Invalid cursor state: no row is fetched.");
  if (number == 0 || number > result_->columns().size()) {
    throw DriverError("07009",
                      "Invalid descriptor index: column " + std::to_string(number) + " does not exist.");
  }
  return deliver_value(result_->columns()[number - 1], result_->value(number - 1), c_type, target,
                       buffer_length, indicator, &pieces_[number - 1], diagnostics);
}

// Discards the result but keeps the prepared query and all bindings, so the statement can be
// executed again straight away.
void Statement::close_cursor(bool required) {
  if (!result_ && required) throw DriverError("24000", "Invalid cursor state: no cursor is open.");
  result_.reset();
  on_row_ = false;
  pieces_.clear();
}

bool Statement::set_attribute(SQLINTEGER attribute, SQLPOINTER value) {
  // Kept at full pointer width, unlike on the connection, because statement attributes are SQLULEN
  // values.
  const SQLULEN v = integer_attribute(value);
  // Attributes with one possible value: another value is changed back to it (01S02).
  const auto fixed = [&](SQLULEN supported, const char* what) {
    if (v == supported) return true;
    diagnostics.add("01S02", std::string("Option value changed: ") + what + ".");
    return false;
  };
  switch (attribute) {
    case SQL_ATTR_ROWS_FETCHED_PTR:
      // fetch writes through this address and the status pointer below on every call, so they must
      // stay valid; a null pointer switches the output off.
      rows_fetched_ = static_cast<SQLULEN*>(value);
      return true;
    case SQL_ATTR_ROW_STATUS_PTR:
      row_status_ = static_cast<SQLUSMALLINT*>(value);
      return true;
    case SQL_ATTR_QUERY_TIMEOUT:
      query_timeout_ = v;
      return true;
    case SQL_ATTR_MAX_LENGTH:
      max_length_ = v;
      return true;
    case SQL_ATTR_NOSCAN:
      noscan_ = v;
      return true;
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
      // fetch relies on this, since it writes only the first element of the status array and never
      // counts more than one row.
      return fixed(1, "rows are fetched one at a time");
    case SQL_ATTR_PARAMSET_SIZE:
      return fixed(1, "parameters are bound one set at a time");
    case SQL_ATTR_ROW_BIND_TYPE:
    case SQL_ATTR_PARAM_BIND_TYPE:
      return fixed(SQL_BIND_BY_COLUMN, "only column-wise binding is supported");
    case SQL_ATTR_CURSOR_TYPE:
      return fixed(SQL_CURSOR_FORWARD_ONLY, "cursors are forward-only");
    case SQL_ATTR_CONCURRENCY:
      return fixed(SQL_CONCUR_READ_ONLY, "cursors are read-only");
    case SQL_ATTR_CURSOR_SCROLLABLE:
      return fixed(SQL_NONSCROLLABLE, "cursors are not scrollable");
    case SQL_ATTR_CURSOR_SENSITIVITY:
      return fixed(SQL_UNSPECIFIED, "cursor sensitivity is unspecified");
    case SQL_ATTR_ASYNC_ENABLE:
      return fixed(SQL_ASYNC_ENABLE_OFF, "statements run synchronously");
    case SQL_ATTR_USE_BOOKMARKS:
      return fixed(SQL_UB_OFF, "bookmarks are not supported");
    case SQL_ATTR_RETRIEVE_DATA:
      return fixed(SQL_RD_ON, "data is always retrieved");
    case SQL_ATTR_MAX_ROWS:
      // Zero is ODBC's value for no row limit, so any actual limit is answered with 01S02 and the
      // full result is returned.
      return fixed(0, "all rows are returned");
    case SQL_ATTR_SIMULATE_CURSOR:
      return fixed(SQL_SC_NON_UNIQUE, "no cursor is simulated");
    case SQL_ATTR_ENABLE_AUTO_IPD:
    case SQL_ATTR_METADATA_ID:
      return fixed(SQL_FALSE, "the option is not supported");
    default:
      invalid_attribute(attribute);
  }
}

// The constants here repeat the values that set_attribute passes to its fixed helper, so after a
// 01S02 the application reads back what is really in effect. Both switches have to be changed
// together.
SQLULEN Statement::attribute(SQLINTEGER attribute) const {
  switch (attribute) {
    case SQL_ATTR_ROWS_FETCHED_PTR:
      return reinterpret_cast<SQLULEN>(rows_fetched_);
    case SQL_ATTR_ROW_STATUS_PTR:
      return reinterpret_cast<SQLULEN>(row_status_);
    case SQL_ATTR_QUERY_TIMEOUT:
      return query_timeout_;
    case SQL_ATTR_MAX_LENGTH:
      return max_length_;
    case SQL_ATTR_NOSCAN:
      return noscan_;
    case SQL_ATTR_ROW_ARRAY_SIZE:
    case SQL_ROWSET_SIZE:
    case SQL_ATTR_PARAMSET_SIZE:
      return 1;
    case SQL_ATTR_ROW_BIND_TYPE:
    case SQL_ATTR_PARAM_BIND_TYPE:
      return SQL_BIND_BY_COLUMN;
    case SQL_ATTR_CURSOR_TYPE:
      return SQL_CURSOR_FORWARD_ONLY;
    case SQL_ATTR_CONCURRENCY:
      return SQL_CONCUR_READ_ONLY;
    case SQL_ATTR_CURSOR_SCROLLABLE:
      return SQL_NONSCROLLABLE;
    case SQL_ATTR_CURSOR_SENSITIVITY:
      return SQL_UNSPECIFIED;
    case SQL_ATTR_ASYNC_ENABLE:
      return SQL_ASYNC_ENABLE_OFF;
    case SQL_ATTR_USE_BOOKMARKS:
      return SQL_UB_OFF;
    case SQL_ATTR_RETRIEVE_DATA:
      return SQL_RD_ON;
    case SQL_ATTR_MAX_ROWS:
      return 0;
    case SQL_ATTR_SIMULATE_CURSOR:
      return SQL_SC_NON_UNIQUE;
    case SQL_ATTR_ENABLE_AUTO_IPD:
    case SQL_ATTR_METADATA_ID:
      return SQL_FALSE;
    default:
      invalid_attribute(attribute);
  }
}

}  // namespace access_odbc
