/*
 * Turns a column value, as TableReader reads it, into the C type an ODBC application asks for and
 * writes it to the application's buffer. deliver_value is the way in: it settles the default type
 * and nulls, then sends characters and bytes through deliver_variable and numbers, timestamps and
 * GUIDs through put_fixed. Numeric targets go through number_of, which keeps whole numbers as
 * 64-bit integers and falls back to double. Pieces is the state that lasts between calls on one
 * column: the converted bytes, how far they were delivered and whether the value is finished.
 * Refused conversions throw DriverError with an SQLSTATE, while truncations add a diagnostic and
 * still deliver.
 */
#include "c_data.hpp"

#include <sqlucode.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#include "datetime.hpp"
#include "driver_error.hpp"
#include "odbc_types.hpp"
#include "text.hpp"

namespace access_odbc {
namespace {

// The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of room
// and its error code needs no check.
std::string decimal_text(std::int64_t v) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

// Gives the shortest text that reads back as the same number. A single is narrowed to float first:
// 0.1 stored as a single would otherwise print as 0.10000000149011612.
std::string real_text(double v, bool single) {
  char buffer[64];
  const auto r = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v))
                        : std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

// Currency is an integer count of ten-thousandths, printed with four decimals and without going
// through double, so no digit is lost: -12345 becomes -1.2345.
std::string currency_text(std::int64_t scaled) {
  const bool negative = scaled < 0;
  // Through unsigned, so that the most negative value has a magnitude too.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  char buffer[32];
  std::string digits(buffer, std::to_chars(buffer, buffer + sizeof buffer, magnitude / 10000).ptr);
  std::string fraction(buffer, std::to_chars(buffer, buffer + sizeof buffer, magnitude % 10000).ptr);
  // The remainder loses its leading zeros, so they are put back: 50 has the fraction "50" and
  // prints as 0.0050. The sign is added apart because the whole part of -5000 is 0 and could not
  // carry it.
  return (negative ? "-" : "") + digits + "." + std::string(4 - fraction.size(), '0') + fraction;
}

// Pads with zeros on the left; a value already wider than `width` is written whole, not cut.
void append_padded(std::string& out, int value, int width) {
  char buffer[16];
  const std::string digits(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

std::string timestamp_text(double days) {
  const Timestamp t = timestamp_from_days(days);
  std::string out;
  append_padded(out, t.year, 4);
  out += '-';
  append_padded(out, t.month, 2);
  out += '-';
  append_padded(out, t.day, 2);
  out += ' ';
  append_padded(out, t.hour, 2);
  out += ':';
  append_padded(out, t.minute, 2);
  out += ':';
  append_padded(out, t.second, 2);
  // Milliseconds appear only when there are some, as three digits: 5 ms gives ".005".
  if (t.millisecond != 0) {
    out += '.';
    append_padded(out, t.millisecond, 3);
  }
  return out;
}

std::string hex_text(const Bytes& bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The loop variable must be unsigned: a byte of 0x80 or more in a signed char would make `b >>
  // 4` a negative index.
  for (unsigned char b : bytes) {
    out += hex[b >> 4];
    out += hex[b & 0x0F];
  }
  return out;
}

[[noreturn]] void restricted(const ColumnInfo& column, const char* c_name) {
  throw DriverError("07006", "Restricted data type attribute violation: column '" + column.name +
                                 "' cannot be converted to " + c_name + ".");
}

using Number = std::variant<std::int64_t, double>;

// The result is a view into the caller's text, which must outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Tries an integer before a double, so that whole numbers above 2^53 keep all their digits. Text
// such as "1.5", "1e3" or an integer too large for 64 bits falls through to double; empty text
// matches neither and fails with 22018.
Number number_of_text(const ColumnInfo& column, const std::u16string& text16) {
  const std::string text = utf16_to_utf8(text16);
  std::string_view t = trimmed(text);
  // from_chars accepts a minus sign but no plus sign.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::int64_t i = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), i);
  // The whole text must be used up: "1.5" stops at the point and goes on to the double attempt,
  // and "12abc" fails both.
  if (!t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size()) return i;
  double d = 0;
  r = std::from_chars(t.data(), t.data() + t.size(), d);
  if (!t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size()) return d;
  throw DriverError("22018", "Invalid character value for cast specification: '" + text + "' in column '" +
                                 column.name + "' is not a number.");
}

// Expects a value that is not null and holds the alternative belonging to the column's type;
// std::get throws std::bad_variant_access otherwise.
Number number_of(const ColumnInfo& column, const Value& value, const char* c_name) {
  switch (column.type) {
    case DataType::boolean:
    case DataType::byte:
    case DataType::integer:
    case DataType::long_integer:
      return std::get<std::int64_t>(value);
    case DataType::currency: {
      const std::int64_t scaled = std::get<std::int64_t>(value);
      // Whole amounts stay integers and so exact: 120000 gives the integer 12, while 12345 gives
      // the double 1.2345.
      if (scaled % 10000 == 0) return scaled / 10000;
      return static_cast<double>(scaled) / 10000.0;
    }
    case DataType::single:
    case DataType::real:
      return std::get<double>(value);
    case DataType::text:
    case DataType::memo:
    case DataType::numeric:
      return number_of_text(column, std::get<std::u16string>(value));
    default:
      restricted(column, c_name);
  }
}

[[noreturn]] void out_of_range(const ColumnInfo& column, const char* c_name) {
  throw DriverError("22003", "Numeric value out of range: the value of column '" + column.name +
                                 "' does not fit " + c_name + ".");
}

// Only a warning: the caller goes on and delivers the shortened value, with `rc` telling the
// application to look at the diagnostics.
void fractional_truncation(Diagnostics& diagnostics, SQLRETURN& rc) {
  diagnostics.add("01S07", "Fractional truncation.");
  rc = SQL_SUCCESS_WITH_INFO;
}

// Fractions are cut toward zero before the range is checked. For SQLCHAR, 255.9 is delivered as
// 255 with 01S07, -0.5 as 0 with 01S07, and 256 fails with 22003.
template <class T>
T integer_of(const ColumnInfo& column, const Value& value, const char* c_name, Diagnostics& diagnostics,
             SQLRETURN& rc) {
  const Number number = number_of(column, value, c_name);
  if (const auto* i = std::get_if<std::int64_t>(&number)) {
    if constexpr (std::is_unsigned_v<T>) {
      // The sign is tested first, because -1 converted to unsigned would become the largest 64-bit
      // value and pass as a SQLUBIGINT.
      if (*i < 0 || static_cast<std::uint64_t>(*i) > std::numeric_limits<T>::max())
        out_of_range(column, c_name);
    } else {
      if (*i < std::numeric_limits<T>::min() || *i > std::numeric_limits<T>::max())
        out_of_range(column, c_name);
    }
    return static_cast<T>(*i);
  }
  const double d = std::get<double>(number);
  const double whole = std::trunc(d);
  // The bounds as doubles: max() + 1 is a power of two and so exact.
  const double upper = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
  const double lower = static_cast<double>(std::numeric_limits<T>::min());
  // This has to come before the cast below, which is undefined for a double outside T's range. NaN
  // compares false with both bounds, so only isfinite catches it. For a 64-bit T, max() already
  // rounds up to 2^63 or 2^64 as a double and adding 1.0 leaves it there, so `>=` is still the
  // right test.
  if (!std::isfinite(d) || whole >= upper || whole < lower) out_of_range(column, c_name);
  if (whole != d) fractional_truncation(diagnostics, rc);
  return static_cast<T>(whole);
}

double real_of(const ColumnInfo& column, const Value& value, const char* c_name) {
  const Number number = number_of(column, value, c_name);
  if (const auto* i = std::get_if<std::int64_t>(&number)) return static_cast<double>(*i);
  return std::get<double>(number);
}

// No buffer length is checked: for fixed-size C types the application must provide room for
// `sizeof v` bytes. A null target still gets its length reported.
template <class T>
// `rc` by reference: it is read only after the conversion in the caller's argument list has run.
SQLRETURN put_fixed(const T& v, SQLPOINTER target, SQLLEN* indicator, const SQLRETURN& rc) {
  if (target) std::memcpy(target, &v, sizeof v);
  if (indicator) *indicator = sizeof v;
  return rc;
}

SQL_TIMESTAMP_STRUCT timestamp_struct_of(const ColumnInfo& column, const Value& value) {
  Timestamp t;
  if (column.type == DataType::datetime) {
    t = timestamp_from_days(std::get<double>(value));
  } else if (column.type == DataType::text || column.type == DataType::memo) {
    const std::string text = utf16_to_utf8(std::get<std::u16string>(value));
    const auto parsed = parse_timestamp(trimmed(text));
    if (!parsed) {
      throw DriverError("22018", "Invalid character value for cast specification: '" + text +
                                     "' in column '" + column.name + "' is not a date and time.");
    }
    t = *parsed;
  } else {
    restricted(column, "SQL_C_TYPE_TIMESTAMP");
  }
  // Zeroed first, then filled field by field; a bad text or column type has already thrown by now.
  SQL_TIMESTAMP_STRUCT s{};
  s.year = static_cast<SQLSMALLINT>(t.year);
  s.month = static_cast<SQLUSMALLINT>(t.month);
  s.day = static_cast<SQLUSMALLINT>(t.day);
  s.hour = static_cast<SQLUSMALLINT>(t.hour);
  s.minute = static_cast<SQLUSMALLINT>(t.minute);
  s.second = static_cast<SQLUSMALLINT>(t.second);
  // ODBC counts the fraction in billionths of a second: 250 ms becomes 250000000.
  s.fraction = static_cast<SQLUINTEGER>(t.millisecond) * 1000000u;
  return s;
}

SQLGUID guid_struct_of(const ColumnInfo& column, const Value& value) {
  Bytes stored;
  if (column.type == DataType::guid) {
    stored = std::get<Bytes>(value);
  } else if (column.type == DataType::text || column.type == DataType::memo) {
    const std::string text = utf16_to_utf8(std::get<std::u16string>(value));
    auto parsed = guid_from_text(trimmed(text));
    if (!parsed) {
      throw DriverError("22018", "Invalid character value for cast specification: '" + text +
                                     "' in column '" + column.name + "' is not a GUID.");
    }
    stored = std::move(*parsed);
  } else {
    restricted(column, "SQL_C_GUID");
  }
  // Read as unsigned, since sign-extended bytes would spoil the fields put together below.
  const auto* b = reinterpret_cast<const unsigned char*>(stored.data());
  SQLGUID g{};
  // The first three fields are stored little-endian: bytes 78 56 34 12 give Data1 0x12345678. The
  // top byte is made unsigned before its shift, as 0x80 or more shifted by 24 does not fit an int.
  // The last eight bytes are copied in order.
  g.Data1 = static_cast<DWORD>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned>(b[3]) << 24);
  g.Data2 = static_cast<WORD>(b[4] | b[5] << 8);
  g.Data3 = static_cast<WORD>(b[6] | b[7] << 8);
  std::memcpy(g.Data4, b + 8, 8);
  return g;
}

// The bytes that SQL_C_CHAR, SQL_C_WCHAR or SQL_C_BINARY deliver for a value.
std::string representation(const ColumnInfo& column, const Value& value, SQLSMALLINT c_type) {
  const auto* text = std::get_if<std::u16string>(&value);
  const bool text_column = column.type == DataType::text || column.type == DataType::memo;
  if (c_type == SQL_C_CHAR) return text_form(column, value);
  // A text column asked for as binary gives the same UTF-16 bytes as SQL_C_WCHAR, not its UTF-8
  // form.
  if (c_type == SQL_C_WCHAR || (c_type == SQL_C_BINARY && text_column)) {
    const std::u16string wide = text ? *text : utf8_to_utf16(text_form(column, value));
    std::string bytes(wide.size() * 2, '\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
      // Low byte first, whatever the host's byte order: 'A' becomes 41 00.
      bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
    }
    return bytes;
  }
  // Only values held as bytes get here successfully; numbers, dates and numeric columns have no
  // binary form and are refused with 07006.
  if (const auto* bytes = std::get_if<Bytes>(&value)) return *bytes;
  restricted(column, "SQL_C_BINARY");
}

// Delivers the next piece of a value. Ten characters read as SQL_C_CHAR into a 4-byte buffer
// arrive as 3, 3, 3 and 1, each followed by a zero byte; the indicator shows 10, 7, 4 and 1, and
// the first three calls return 01004.
SQLRETURN deliver_variable(const ColumnInfo& column, const Value& value, SQLSMALLINT c_type,
                           SQLPOINTER target, SQLLEN buffer_length, SQLLEN* indicator, Pieces* pieces,
                           Diagnostics& diagnostics) {
  // Without the caller's Pieces, nothing is remembered and the value is delivered from its start.
  Pieces whole;
  Pieces& p = pieces ? *pieces : whole;
  // The conversion runs only for the first piece. `started` must be false again before the same
  // Pieces serves another value, or the old bytes would go on.
  if (!p.started) {
    p.data = representation(column, value, c_type);
    p.offset = 0;
    p.started = true;
  }
  const std::size_t terminator = c_type == SQL_C_CHAR ? 1 : (c_type == SQL_C_WCHAR ? 2 : 0);
  const std::size_t remaining = p.data.size() - p.offset;
  // Reports what was left before this call, not what is copied, so an application can learn the
  // size it needs by passing an empty buffer.
  if (indicator) *indicator = static_cast<SQLLEN>(remaining);
  std::size_t room = target && buffer_length > 0 ? static_cast<std::size_t>(buffer_length) : 0;
  // Decided before the terminator is taken off `room`. A buffer too small for even the terminator,
  // such as 1 byte for SQL_C_WCHAR, is left untouched.
  const bool terminated = room >= terminator && target;
  room = room >= terminator ? room - terminator : 0;
  // Keeps a two-byte character from being split: a 7-byte buffer leaves 5 bytes after the
  // terminator, of which 4 are used.
  if (c_type == SQL_C_WCHAR) room &= ~std::size_t{1};
  const std::size_t n = std::min(remaining, room);
  if (n > 0) std::memcpy(target, p.data.data() + p.offset, n);
  if (terminated && terminator > 0) std::memset(static_cast<char*>(target) + n, 0, terminator);
  p.offset += n;
  if (n < remaining) {
    diagnostics.add("01004", "String data, right truncated.");
    return SQL_SUCCESS_WITH_INFO;
  }
  // An empty value also ends here, so it is delivered once with success before the next call finds
  // no data.
  p.done = true;
  return SQL_SUCCESS;
}

}  // namespace

// The value must not be null and must hold the alternative that matches the column's type;
// deliver_value has dealt with nulls before it gets here.
std::string text_form(const ColumnInfo& column, const Value& value) {
  switch (column.type) {
    case DataType::boolean:
    case DataType::byte:
    case DataType::integer:
    case DataType::long_integer:
      return decimal_text(std::get<std::int64_t>(value));
    case DataType::currency:
      return currency_text(std::get<std::int64_t>(value));
    case DataType::single:
    case DataType::real:
      return real_text(std::get<double>(value), column.type == DataType::single);
    case DataType::datetime:
      return timestamp_text(std::get<double>(value));
    case DataType::text:
    case DataType::memo:
    case DataType::numeric:
      return utf16_to_utf8(std::get<std::u16string>(value));
    case DataType::guid:
      return guid_text(std::get<Bytes>(value));
    case DataType::binary:
    case DataType::ole:
      return hex_text(std::get<Bytes>(value));
  }
  return {};
}

SQLRETURN deliver_value(const ColumnInfo& column, const Value& value, SQLSMALLINT c_type, SQLPOINTER target,
                        SQLLEN buffer_length, SQLLEN* indicator, Pieces* pieces, Diagnostics& diagnostics) {
  // Settled first, since the tests below compare against concrete C types.
  if (c_type == SQL_C_DEFAULT) c_type = default_c_type_of(column.type);
  // Comes before the null test, so that a null read through Pieces is reported once and then gives
  // SQL_NO_DATA.
  if (pieces && pieces->done) return SQL_NO_DATA;
  if (is_null(value)) {
    // The indicator is the only way to report a null; the target buffer is left as it was.
    if (!indicator) {
      throw DriverError(
          "22002", "Indicator variable required but not supplied: column '" + column.name + "' is null.");
    }
    *indicator = SQL_NULL_DATA;
    if (pieces) pieces->done = true;
    return SQL_SUCCESS;
  }
  if (c_type == SQL_C_CHAR || c_type == SQL_C_WCHAR || c_type == SQL_C_BINARY) {
    return deliver_variable(column, value, c_type, target, buffer_length, indicator, pieces, diagnostics);
  }
  SQLRETURN rc = SQL_SUCCESS;
  // A fixed-size value is delivered by one call; the next call on the column finds no more data.
  const auto finish = [pieces](SQLRETURN result) {
    // Runs after the conversion, so one that throws leaves the column unfinished and it can be
    // asked for again as another type.
    if (pieces) pieces->done = true;
    return result;
  };
  switch (c_type) {
    // The C types without a sign in their name are treated as the signed ones, here and in the
    // short and tinyint cases below.
    case SQL_C_SLONG:
    case SQL_C_LONG:
      return finish(put_fixed(integer_of<SQLINTEGER>(column, value, "SQL_C_SLONG", diagnostics, rc), target,
                              indicator, rc));
    case SQL_C_ULONG:
      return finish(put_fixed(integer_of<SQLUINTEGER>(column, value, "SQL_C_ULONG", diagnostics, rc), target,
                              indicator, rc));
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
      return finish(put_fixed(integer_of<SQLSMALLINT>(column, value, "SQL_C_SSHORT", diagnostics, rc), target,
                              indicator, rc));
    case SQL_C_USHORT:
      return finish(put_fixed(integer_of<SQLUSMALLINT>(column, value, "SQL_C_USHORT", diagnostics, rc),
                              target, indicator, rc));
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
      return finish(put_fixed(integer_of<SQLSCHAR>(column, value, "SQL_C_STINYINT", diagnostics, rc), target,
                              indicator, rc));
    case SQL_C_UTINYINT:
      return finish(put_fixed(integer_of<SQLCHAR>(column, value, "SQL_C_UTINYINT", diagnostics, rc), target,
                              indicator, rc));
    case SQL_C_SBIGINT:
      return finish(put_fixed(integer_of<SQLBIGINT>(column, value, "SQL_C_SBIGINT", diagnostics, rc), target,
                              indicator, rc));
    case SQL_C_UBIGINT:
      return finish(put_fixed(integer_of<SQLUBIGINT>(column, value, "SQL_C_UBIGINT", diagnostics, rc), target,
                              indicator, rc));
    case SQL_C_DOUBLE:
      return finish(put_fixed(real_of(column, value, "SQL_C_DOUBLE"), target, indicator, rc));
    case SQL_C_FLOAT: {
      const double d = real_of(column, value, "SQL_C_FLOAT");
      // Checked before narrowing: 1e39 is finite as a double but too large for a float and fails
      // with 22003. Infinities and NaN pass through.
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        out_of_range(column, "SQL_C_FLOAT");
      return finish(put_fixed(static_cast<SQLREAL>(d), target, indicator, rc));
    }
    case SQL_C_BIT: {
      const Number number = number_of(column, value, "SQL_C_BIT");
      const double d = std::holds_alternative<std::int64_t>(number)
                           ? static_cast<double>(std::get<std::int64_t>(number))
                           : std::get<double>(number);
      // Written as a negated range so that NaN is refused too. Values between 0 and 2 are cut to a
      // bit with 01S07: 0.5 gives 0 and 1.5 gives 1, while 2 and -1 fail.
      if (!(d >= 0 && d < 2)) out_of_range(column, "SQL_C_BIT");
      if (d != 0 && d != 1) fractional_truncation(diagnostics, rc);
      return finish(put_fixed(static_cast<SQLCHAR>(d >= 1 ? 1 : 0), target, indicator, rc));
    }
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP:
      return finish(put_fixed(timestamp_struct_of(column, value), target, indicator, rc));
    case SQL_C_GUID:
      return finish(put_fixed(guid_struct_of(column, value), target, indicator, rc));
    default:
      throw DriverError("HY003", "Program type out of range: C type " + std::to_string(c_type) +
                                     " is not supported for column '" + column.name + "'.");
  }
}

}  // namespace access_odbc
