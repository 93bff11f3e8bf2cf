#pragma once

#include <sql.h>
#include <sqlext.h>

#include "value.hpp"

namespace access_odbc {

// How each column type is described to ODBC applications, following the Microsoft Access driver:
// Text is SQL_WVARCHAR, Memo SQL_WLONGVARCHAR, Long SQL_INTEGER, Currency SQL_DECIMAL(19,4), ...
SQLSMALLINT sql_type_of(DataType type);
const char* type_name_of(DataType type);
SQLSMALLINT decimal_digits_of(const ColumnInfo& column);
SQLLEN octet_length_of(const ColumnInfo& column);
SQLLEN display_size_of(const ColumnInfo& column);
bool is_unsigned(DataType type);
// 2 for the binary floating-point types, 10 for the other numbers, 0 for the rest.
SQLSMALLINT num_prec_radix_of(DataType type);
// The C type that SQL_C_DEFAULT stands for with a column of this type.
SQLSMALLINT default_c_type_of(DataType type);

}  // namespace access_odbc
