/*
 * Answers what ODBC asks about a column: its SQL type, type name, sizes, digits, sign, radix and
 * default C type. The functions are stateless lookups keyed on DataType, so they can be called in
 * any order. Those that take only a DataType return constants, while those that take a ColumnInfo
 * may also use its size or scale. The answers describe the same column from several sides, so a
 * change to one type's SQL or C type usually has to be carried over to its lengths as well.
 */
#include "odbc_types.hpp"

#include <sqlucode.h>

namespace access_odbc {

SQLSMALLINT sql_type_of(DataType type) {
  switch (type) {
    case DataType::boolean:
      return SQL_BIT;
    case DataType::byte:
      return SQL_TINYINT;
    case DataType::integer:
      return SQL_SMALLINT;
    case DataType::long_integer:
      return SQL_INTEGER;
    case DataType::currency:
      return SQL_DECIMAL;
    case DataType::single:
      return SQL_REAL;
    case DataType::real:
      return SQL_DOUBLE;
    case DataType::datetime:
      return SQL_TYPE_TIMESTAMP;
    case DataType::text:
      return SQL_WVARCHAR;
    case DataType::memo:
      return SQL_WLONGVARCHAR;
    case DataType::binary:
      return SQL_VARBINARY;
    case DataType::ole:
      return SQL_LONGVARBINARY;
    case DataType::guid:
      return SQL_GUID;
    case DataType::numeric:
      return SQL_NUMERIC;
  }
  // Reached only by a type without a case above. It is described as raw bytes, which agrees with
  // the SQL_C_BINARY fallback of default_c_type_of.
  return SQL_VARBINARY;
}

const char* type_name_of(DataType type) {
  switch (type) {
    case DataType::boolean:
      return "BIT";
    case DataType::byte:
      return "BYTE";
    case DataType::integer:
      return "SMALLINT";
    case DataType::long_integer:
      return "INTEGER";
    case DataType::currency:
      return "CURRENCY";
    case DataType::single:
      return "REAL";
    case DataType::real:
      return "DOUBLE";
    case DataType::datetime:
      return "DATETIME";
    case DataType::text:
      return "VARCHAR";
    case DataType::memo:
      return "LONGCHAR";
    case DataType::binary:
      return "VARBINARY";
    case DataType::ole:
      return "LONGBINARY";
    case DataType::guid:
      return "GUID";
    case DataType::numeric:
      return "DECIMAL";
  }
  return "VARBINARY";
}

// Only the two decimal types report their scale. For the others the result is 0 whatever
// column.scale holds.
SQLSMALLINT decimal_digits_of(const ColumnInfo& column) {
  const bool decimal = column.type == DataType::currency || column.type == DataType::numeric;
  return decimal ? static_cast<SQLSMALLINT>(column.scale) : 0;
}

// Bytes that one value takes when it is transferred in the C type default_c_type_of names.
SQLLEN octet_length_of(const ColumnInfo& column) {
  switch (column.type) {
    case DataType::boolean:
    case DataType::byte:
      return 1;
    case DataType::integer:
      return 2;
    case DataType::long_integer:
    case DataType::single:
      return 4;
    case DataType::real:
      return 8;
    case DataType::currency:
      // Currency travels as characters: 19 digits, a sign and a decimal point make 21. Numeric
      // below follows the same sum, so a size of 18 gives 20.
      return 21;
    case DataType::numeric:
      return column.size + 2;
    case DataType::datetime:
      // The size of SQL_TIMESTAMP_STRUCT: six two-byte fields and a four-byte fraction.
      return 16;
    case DataType::text:
    case DataType::memo:
      // Two bytes for each UTF-16 unit. The cast comes first so that the doubling is done in
      // SQLLEN.
      return static_cast<SQLLEN>(column.size) * 2;
    case DataType::binary:
    case DataType::ole:
      return column.size;
    case DataType::guid:
      return 16;
  }
  return column.size;
}

// Characters needed to show the longest value as text: "255" takes 3, "-32768" takes 6 and
// "-2147483648" takes 11.
SQLLEN display_size_of(const ColumnInfo& column) {
  switch (column.type) {
    case DataType::boolean:
      return 1;
    case DataType::byte:
      return 3;
    case DataType::integer:
      return 6;
    case DataType::long_integer:
      return 11;
    case DataType::single:
      return 14;
    case DataType::real:
      return 24;
    case DataType::currency:
    case DataType::numeric:
      return column.size + 2;
    case DataType::datetime:
      // Length of "yyyy-mm-dd hh:mm:ss.fff": 19 characters up to the seconds and 4 for the
      // milliseconds.
      return 23;
    case DataType::text:
    case DataType::memo:
      return column.size;
    case DataType::binary:
    case DataType::ole:
      // Each byte is shown as two hexadecimal digits.
      return static_cast<SQLLEN>(column.size) * 2;
    case DataType::guid:
      // 36 characters of digits and hyphens plus the two braces.
      return 38;
  }
  return column.size;
}

// ODBC counts non-numeric types as unsigned, so text, binary, GUID and date columns answer true
// beside Byte. Signed numbers take the default branch.
bool is_unsigned(DataType type) {
  switch (type) {
    case DataType::boolean:
    case DataType::byte:
    case DataType::text:
    case DataType::memo:
    case DataType::binary:
    case DataType::ole:
    case DataType::guid:
    case DataType::datetime:
      return true;
    default:
      return false;
  }
}

SQLSMALLINT num_prec_radix_of(DataType type) {
  switch (type) {
    case DataType::single:
    case DataType::real:
      return 2;
    case DataType::boolean:
    case DataType::byte:
    case DataType::integer:
    case DataType::long_integer:
    case DataType::currency:
    case DataType::numeric:
      return 10;
    default:
      return 0;
  }
}

SQLSMALLINT default_c_type_of(DataType type) {
  switch (type) {
    case DataType::boolean:
      return SQL_C_BIT;
    case DataType::byte:
      return SQL_C_UTINYINT;
    case DataType::integer:
      return SQL_C_SSHORT;
    case DataType::long_integer:
      return SQL_C_SLONG;
    case DataType::currency:
    case DataType::numeric:
      // Decimals default to characters because a binary floating-point type could not keep all
      // their digits.
      return SQL_C_CHAR;
    case DataType::single:
      return SQL_C_FLOAT;
    case DataType::real:
      return SQL_C_DOUBLE;
    case DataType::datetime:
      return SQL_C_TYPE_TIMESTAMP;
    case DataType::text:
    case DataType::memo:
      return SQL_C_WCHAR;
    case DataType::binary:
    case DataType::ole:
      return SQL_C_BINARY;
    case DataType::guid:
      return SQL_C_GUID;
  }
  return SQL_C_BINARY;
}

}  // namespace access_odbc
