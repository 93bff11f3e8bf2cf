// libFuzzer target: the driver's query layer on a small valid database. An input is lines:
//   1. text put before "DBQ={database};" in the connection string (empty: the reader's own string)
//   2. a statement, prepared and executed
//   3. a fetch plan: each character picks the C type and buffer length of the next SQLGetData
//   4... parameters, one a line: a type letter, then the value (text, or raw bytes for numbers)
// Everything either works or fails with a DriverError carrying a well-formed SQLSTATE; any other
// exception, crash or sanitizer report is a fault.
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver_error.hpp"
#include "handles.hpp"
#include "mdb_writer/mdb_writer.hpp"
#include "text.hpp"

namespace {

namespace fs = std::filesystem;

// Every column type, nulls, texts equal but for case, a memo long enough for a chain of pages,
// and dates before 1899-12-30 with a time of day.
constexpr const char* database_description = R"({"tables": [
  {"name": "Items",
   "columns": [{"name": "UID", "type": "long"}, {"name": "Name", "type": "text", "size": 20},
               {"name": "Notes", "type": "memo"}, {"name": "Price", "type": "currency"},
               {"name": "Ratio", "type": "double"}, {"name": "Weight", "type": "single"},
               {"name": "Small", "type": "byte"}, {"name": "Short", "type": "integer"},
               {"name": "Flag", "type": "boolean"}, {"name": "Stamp", "type": "datetime"},
               {"name": "Id", "type": "guid"}, {"name": "Raw", "type": "binary"}, {"name": "Blob", "type": "ole"}],
   "rows": [[1, "Roof", "short", 12.5, 0.1, 1.5, 1, -1, true, "2024-02-29 23:59:59",
             "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", "00ff", "0102"],
            [2, "roof", null, -0.0001, -2.5e300, -0.0, 255, 32767, false, "1899-12-29 06:00:00",
             null, null, null],
            [3, null, "", null, null, null, null, null, false, "1800-01-01 12:34:56", null, "", ""],
            [4, "Wall", "LONG", 92233720368547.75, 5e-324, 3.4e38, 0, -32768, true, "1899-12-30 00:00:00",
             "{00000000-0000-0000-0000-000000000000}", "ff", "ff"],
            [2, "Annex", "x", 1, 1, 1, 2, 2, true, null, null, null, null]]},
  {"name": "Empty", "columns": [{"name": "UID", "type": "long"}, {"name": "Name", "type": "text"}],
   "rows": []}]})";

// The database, written once into a folder that is removed when the fuzzer exits.
class Database {
 public:
  Database() {
    char folder[] = "/tmp/fuzz-query-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    folder_ = folder;
    auto description = nlohmann::ordered_json::parse(database_description);
    description["tables"][0]["rows"][3][2] = std::string(9000, 'L');
    mdb_writer::write_database(description, path());
  }
  ~Database() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  fs::path path() const { return folder_ / "items.mdb"; }

 private:
  fs::path folder_;
};

const Database& database() {
  static const Database instance;
  return instance;
}

// Opened once: most inputs use the reader's own connection string.
access_odbc::Connection& shared_connection() {
  static access_odbc::Connection connection;
  static const bool connected = [] {
    connection.connect("DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=" + database().path().string() +
                       ";");
    return true;
  }();
  static_cast<void>(connected);
  return connection;
}

bool well_formed(const std::string& sqlstate) {
  if (sqlstate.size() != 5) return false;
  for (char c : sqlstate) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool done() const { return at_ > text_.size(); }
  std::string_view next() {
    if (done()) return {};
    const std::size_t end = std::min(text_.find('\n', at_), text_.size());
    const std::string_view line = text_.substr(at_, end - at_);
    at_ = end + 1;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// One bound parameter's storage, kept in place while the statement runs.
struct Parameter {
  SQLSMALLINT c_type = SQL_C_CHAR;
  SQLSMALLINT sql_type = SQL_VARCHAR;
  std::string bytes;
  std::u16string wide;
  alignas(8) std::array<unsigned char, 8> number{};
  SQLLEN indicator = 0;

  SQLPOINTER value() {
    if (c_type == SQL_C_WCHAR) return wide.data();
    if (c_type == SQL_C_CHAR || c_type == SQL_C_BINARY || c_type == SQL_C_DEFAULT) return bytes.data();
    return number.data();
  }
};

Parameter parameter_of(std::string_view line) {
  Parameter p;
  const char kind = line.empty() ? 'c' : line.front();
  const std::string_view value = line.empty() ? line : line.substr(1);
  p.bytes.assign(value);
  std::memcpy(p.number.data(), value.data(), std::min(value.size(), p.number.size()));
  p.indicator = static_cast<SQLLEN>(value.size());
  switch (kind) {
    case 'w':
      p.c_type = SQL_C_WCHAR;
      p.wide = access_odbc::utf8_to_utf16(value);
      p.indicator = static_cast<SQLLEN>(p.wide.size() * 2);
      break;
    case 'z':  // a terminated text
      p.indicator = SQL_NTS;
      break;
    case 'l':
      p.c_type = SQL_C_SLONG;
      break;
    case 'L':
      p.c_type = SQL_C_LONG;
      break;
    case 'b':
      p.c_type = SQL_C_SBIGINT;
      break;
    case 'd':
      p.c_type = SQL_C_DOUBLE;
      break;
    case 'n':
      p.indicator = SQL_NULL_DATA;
      break;
    case 'D': {
      static constexpr SQLSMALLINT sql_types[] = {SQL_INTEGER, SQL_BIGINT,         SQL_DOUBLE, SQL_WVARCHAR,
                                                  SQL_VARCHAR, SQL_TYPE_TIMESTAMP, SQL_BIT,    SQL_GUID};
      p.c_type = SQL_C_DEFAULT;
      p.sql_type = sql_types[static_cast<unsigned char>(p.number[0]) % std::size(sql_types)];
      break;
    }
    case 'x':
      p.c_type = SQL_C_BINARY;  // not a parameter type the driver takes
      break;
    case 'e':
      p.indicator = SQL_DATA_AT_EXEC;
      break;
    default:
      break;
  }
  p.bytes.push_back('\0');
  p.wide.push_back(u'\0');
  return p;
}

constexpr SQLSMALLINT fetch_types[] = {
    SQL_C_CHAR,   SQL_C_WCHAR,    SQL_C_BINARY,         SQL_C_SLONG,   SQL_C_ULONG,   SQL_C_SSHORT,
    SQL_C_USHORT, SQL_C_STINYINT, SQL_C_UTINYINT,       SQL_C_SBIGINT, SQL_C_UBIGINT, SQL_C_DOUBLE,
    SQL_C_FLOAT,  SQL_C_BIT,      SQL_C_TYPE_TIMESTAMP, SQL_C_GUID,    SQL_C_DEFAULT, SQL_C_NUMERIC};
constexpr SQLLEN buffer_lengths[] = {0, 1, 2, 3, 8, 33, 512};

// Fetches every row and reads every column in pieces, as the plan says.
void fetch_all(access_odbc::Statement& statement, std::string_view plan) {
  alignas(16) std::array<unsigned char, 512> buffer{};
  std::size_t step = 0;
  const SQLSMALLINT columns = statement.result_column_count();
  for (int row = 0; row < 64 && statement.fetch() != SQL_NO_DATA; ++row) {
    for (SQLUSMALLINT column = 1; column <= columns; ++column) {
      const auto pick = static_cast<unsigned char>(plan.empty() ? step : plan[step % plan.size()]);
      ++step;
      const SQLSMALLINT c_type = fetch_types[pick % std::size(fetch_types)];
      const SQLLEN length = buffer_lengths[(pick / std::size(fetch_types)) % std::size(buffer_lengths)];
      SQLLEN indicator = 0;
      try {
        for (int piece = 0; piece < 64; ++piece) {
          if (statement.get_data(column, c_type, buffer.data(), length, &indicator) == SQL_NO_DATA) break;
        }
      } catch (const access_odbc::DriverError& e) {
        if (!well_formed(e.sqlstate())) std::abort();
      }
    }
  }
}

void run(access_odbc::Connection& connection, std::string_view sql, std::string_view plan,
         std::deque<Parameter>& parameters) {
  access_odbc::Statement& statement = connection.allocate_statement();
  try {
    statement.prepare(std::string(sql));
    SQLUSMALLINT number = 1;
    for (Parameter& p : parameters) {
      statement.bind_parameter(number++, SQL_PARAM_INPUT, p.c_type, p.sql_type, p.value(), &p.indicator);
    }
    statement.execute();
    fetch_all(statement, plan);
  } catch (const access_odbc::DriverError& e) {
    if (!well_formed(e.sqlstate())) std::abort();
  }
  connection.free_statement(statement);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Lines lines(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view connection_text = lines.next();
  const std::string_view sql = lines.next();
  const std::string_view plan = lines.next();
  std::deque<Parameter> parameters;  // stays in place as it grows
  while (!lines.done() && parameters.size() < 16) parameters.push_back(parameter_of(lines.next()));
  if (connection_text.empty()) {
    run(shared_connection(), sql, plan, parameters);
    return 0;
  }
  access_odbc::Connection connection;
  try {
    connection.connect(std::string(connection_text) + "DBQ={" + database().path().string() + "};");
  } catch (const access_odbc::DriverError& e) {
    if (!well_formed(e.sqlstate())) std::abort();
    return 0;
  }
  run(connection, sql, plan, parameters);
  return 0;
}
