#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "diagnostics.hpp"
#include "value.hpp"

namespace access_odbc {

// The text a value shows as SQL_C_CHAR / SQL_C_WCHAR (UTF-8 here): integers in decimal, reals in
// their shortest exact form, Currency with four decimals, Date/Time as "YYYY-MM-DD HH:MM:SS",
// GUIDs as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", binary data in hexadecimal.
std::string text_form(const ColumnInfo& column, const Value& value);

// Where SQLGetData stopped in a long value, so that the next call on the column goes on from there.
struct Pieces {
  bool started = false;
  bool done = false;
  std::string data;  // the value converted to its C representation
  std::size_t offset = 0;
};

// Writes a value to an application buffer as C type `c_type`, with the ODBC rules on lengths,
// terminators and indicators. `pieces` is null for bound columns, which take the value whole.
// Returns SQL_SUCCESS, SQL_SUCCESS_WITH_INFO (01004, 01S07 added to `diagnostics`) or
// SQL_NO_DATA; conversion faults throw DriverError.
SQLRETURN deliver_value(const ColumnInfo& column, const Value& value, SQLSMALLINT c_type, SQLPOINTER target,
                        SQLLEN buffer_length, SQLLEN* indicator, Pieces* pieces, Diagnostics& diagnostics);

}  // namespace access_odbc
