#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace access_odbc {

// The column types of an Access table, plus what result sets of the catalog functions need.
enum class DataType {
  boolean,  // Yes/No
  byte,     // Byte (unsigned)
  integer,  // Integer (16 bits)
  long_integer,
  currency,  // fixed point, four decimals, kept as the scaled 64-bit integer
  single,
  real,      // Double
  datetime,  // days since 1899-12-30, as Access stores them
  text,
  memo,
  binary,
  ole,
  guid,
  numeric,  // Decimal, kept as its decimal text
};

// One value as stored: which alternative holds it follows from the column's DataType.
// boolean, byte, integer, long_integer, currency: int64 (currency scaled by 10000);
// single, real, datetime: double; text, memo, numeric: UTF-16; binary, ole, guid: bytes.
using Bytes = std::string;
using Value = std::variant<std::monostate, std::int64_t, double, std::u16string, Bytes>;

inline bool is_null(const Value& v) {
  return std::holds_alternative<std::monostate>(v);
}

struct ColumnInfo {
  std::string name;        // as the result set labels it
  std::string base_name;   // as the table stores it (empty for computed columns)
  std::string table_name;  // empty for computed columns
  DataType type = DataType::text;
  int size = 0;  // characters for texts, bytes for binaries, digits for numerics
  int scale = 0;
  bool nullable = true;
};

// Access's ordering of two values of one column of type `type`: null first, numbers (Decimal
// texts too) numerically, texts without regard to case, bytes by their unsigned values.
int compare_values(DataType type, const Value& a, const Value& b);

// The number a Decimal's text stands for.
double decimal_value(const std::u16string& digits);

// GUIDs: the 16 bytes as stored (the first three groups little-endian) and the text
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; the braces are optional when reading, case is free.
std::optional<Bytes> guid_from_text(std::string_view text);
std::string guid_text(const Bytes& stored);

}  // namespace access_odbc
