/*
 * Converts database values to text, whole numbers, real numbers and a truth value, in the manner
 * of Python's str(), int(), float() and bool(). Each conversion visits the variant inside a
 * DbValue and picks a helper by the type it finds. Text is stripped of white space and then read
 * by one of two strict parsers, parse_whole_number() or parse_real_literal(); decimals use them as
 * well. What cannot be converted leaves through fail() as a ConversionError. Doubles are written
 * by write_repr_double() into a caller's buffer, and the string versions wrap it.
 */
#include "quarvel_visualizer/support/db_value.hpp"

#include "quarvel_visualizer/support/unicode.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quarvel_visualizer::support {

namespace {

// The set Python's str.isspace() accepts, including the separators 0x1C to 0x1F. The zero-width
// space 0x200B is not in it and stays in the text.
bool is_unicode_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

// Length of the white-space code point ending at `end` (exclusive), or 0.
std::size_t trailing_space_length(std::string_view s, std::size_t end) {
  // UTF-8 is decoded forwards, so the start of the last code point is found by trying one to four
  // bytes back. For a no-break space (C2 A0) the try at A0 fails and the one at C2 gives a length
  // of 2.
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    char32_t cp = 0;
    if (decode_utf8(s, end - len, cp) == len) return is_unicode_space(cp) ? len : 0;
  }
  return 0;
}

// Python's repr of a bytes object, with printable ASCII as it is and the rest escaped.
std::string bytes_repr(const Bytes& bytes) {
  bool has_single = false, has_double = false;
  for (auto b : bytes) {
    has_single |= b == '\'';
    has_double |= b == '"';
  }
  // Double quotes are used just when they save escaping: it's becomes b"it's", but with both kinds
  // present the single quote is kept and escaped inside.
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out = "b";
  out += quote;
  static const char* hex = "0123456789abcdef";
  for (auto b : bytes) {
    if (b == static_cast<std::uint8_t>(quote) || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b >= 0x7F) {
      out += "\\x";
      // High half first: the byte 0xE9 becomes \xe9.
      out += hex[b >> 4];
      out += hex[b & 0xF];
    } else {
      out += static_cast<char>(b);
    }
  }
  out += quote;
  return out;
}

std::string datetime_text(const DateTime& dt) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month, dt.day, dt.hour,
                dt.minute, dt.second);
  std::string out = buf;
  // The fraction is left out when zero and otherwise padded to six digits: 1500 microseconds give
  // ".001500".
  if (dt.microsecond != 0) {
    std::snprintf(buf, sizeof buf, ".%06d", dt.microsecond);
    out += buf;
  }
  return out;
}

// Being noreturn lets branches that end in a call to it do without a return value.
[[noreturn]] void fail(const std::string& message) {
  throw ConversionError(message);
}

// Built by appending: prepending to a temporary ("'" + std::string(text)) goes through
// basic_string::insert, whose overlap branch GCC 12 cannot rule out at -O3 (-Wrestrict).
std::string in_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  out += text;
  out += '\'';
  return out;
}

// A whole decimal number, optionally signed: the form int() accepts once white space is gone.
std::int64_t parse_whole_number(std::string_view original) {
  // Parsing uses the stripped view, while the error messages quote the text as it came.
  const std::string_view s = strip_whitespace(original);
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) fail("invalid literal for int() with base 10: " + in_quotes(original));
  // All characters are checked before any arithmetic, so a long run of digits ending in a letter
  // is reported as an invalid literal and not as out of range.
  for (char c : digits)
    if (c < '0' || c > '9') fail("invalid literal for int() with base 10: " + in_quotes(original));
  // Accumulate as a negative number so that the most negative 64-bit value still fits.
  std::int64_t value = 0;
  for (char c : digits) {
    const int d = c - '0';
    // Tested before the multiplication, as signed overflow is undefined. For d = 8 the limit is
    // -922337203685477580, and that value passes and gives exactly the minimum; for d = 9 the
    // limit is one higher, so the same value is refused.
    if (value < (std::numeric_limits<std::int64_t>::min() + d) / 10)
      fail("integer out of range: " + in_quotes(original));
    value = value * 10 - d;
  }
  if (!negative) {
    // The minimum has no positive counterpart, so +9223372036854775808 is refused while the same
    // digits with a minus sign are accepted.
    if (value == std::numeric_limits<std::int64_t>::min()) fail("integer out of range: " + in_quotes(original));
    value = -value;
  }
  return value;
}

// Drops the fraction towards zero (-2.7 gives -2). The range is checked first because casting a
// double that does not fit is undefined.
std::int64_t truncate_double(double v) {
  if (std::isnan(v)) fail("cannot convert float NaN to integer");
  if (std::isinf(v)) fail("cannot convert float infinity to integer");
  const double t = std::trunc(v);
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
    fail("integer out of range: " + repr_double(v));
  return static_cast<std::int64_t>(t);
}

// The exponent of a real literal's "e" part ("e+3", "E-12"), clamped far beyond any double's range.
std::int64_t literal_exponent(std::string_view exponent_part) {
  // Expects at least one digit after the "e" and its sign; parse_real_literal() has checked that
  // before either caller gets here.
  std::string_view digits = exponent_part.substr(1);
  const bool negative = digits.front() == '-';
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  constexpr std::int64_t kClamp = 1'000'000'000;
  std::int64_t exponent = 0;
  // Clamping at each step keeps the product small, so an exponent of any length cannot overflow.
  for (char c : digits) exponent = std::min(kClamp, exponent * 10 + (c - '0'));
  return negative ? -exponent : exponent;
}

// Truncates the decimal digits toward zero without going through binary floating point, as
// int(Decimal) does: an exponent moves the point among the digits ("1.5E+3" gives 1500).
std::int64_t truncate_decimal(const Decimal& d) {
  std::string_view s = strip_whitespace(d.digits);
  std::string whole;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    whole += s.front();
    s.remove_prefix(1);
  }
  const std::size_t e = s.find_first_of("eE");
  if (e != std::string_view::npos) parse_real_literal(s);  // refuses what is no real literal
  const std::string_view mantissa = s.substr(0, e);
  // Without a point, the point is taken to stand after the last digit.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  std::string digits(mantissa.substr(0, point));
  if (point < mantissa.size()) digits += mantissa.substr(point + 1);
  const std::int64_t exponent = e == std::string_view::npos ? 0 : literal_exponent(s.substr(e));
  // How many digits stand before the point once the exponent has moved it: "1500E-2" has 4 - 2 =
  // 2.
  const std::int64_t whole_digits = static_cast<std::int64_t>(point) + exponent;
  const std::size_t significant = std::min(digits.find_first_not_of('0'), digits.size());
  // More than twenty places before the point cannot fit 64 bits; a run of zeros in front does not count.
  if (whole_digits - static_cast<std::int64_t>(significant) > 20)
    fail("integer out of range: " + in_quotes(d.digits));
  if (whole_digits > 0) {
    // For "1.5E+3" the digits are "15" and kept is 4, so both are copied and two zeros follow. For
    // "0012.5" kept is 4 and significant is 2, which copies "12" alone. The check above limits the
    // padding to twenty zeros.
    const auto kept = static_cast<std::size_t>(whole_digits);
    whole += digits.substr(std::min(significant, kept), kept - std::min(significant, kept));
    whole.append(kept > digits.size() ? kept - digits.size() : 0, '0');
  }
  // Nothing is left before the point in a value such as "0.05" or "-0.5", which truncates to 0.
  if (whole.empty() || whole == "-" || whole == "+") whole += '0';
  // The final check against the exact 64-bit limits happens in here.
  return parse_whole_number(whole);
}

// The power of ten of the first significant digit of an unsigned decimal literal with at least one
// non-zero digit (digits, an optional point, an optional exponent): 2 for "150", -3 for "0.0015",
// 0 for "0.<400 zeros>5e+401". Exponents beyond any double's range are clamped.
std::int64_t decimal_magnitude(std::string_view literal) {
  const std::size_t e = literal.find_first_of("eE");
  const std::string_view mantissa = literal.substr(0, e);
  const std::int64_t exponent = e == std::string_view::npos ? 0 : literal_exponent(literal.substr(e));
  const auto point = static_cast<std::int64_t>(std::min(mantissa.find('.'), mantissa.size()));
  const auto first = static_cast<std::int64_t>(mantissa.find_first_of("123456789"));
  // The point itself takes up a position, which is why only the first case subtracts one: "25.5"
  // gives 2 - 0 - 1 = 1 and "0.05" gives 1 - 3 = -2.
  return (first < point ? point - first - 1 : point - first) + exponent;
}

}  // namespace

// Returns a view into the caller's text, which must outlive it. Text of white space alone gives an
// empty view.
std::string_view strip_whitespace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp = 0;
    const std::size_t len = decode_utf8(s, begin, cp);
    // A byte sequence that does not decode ends the stripping and is kept.
    if (len == 0 || !is_unicode_space(cp)) break;
    begin += len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t len = trailing_space_length(s, end);
    if (len == 0) break;
    end -= len;
  }
  return s.substr(begin, end - begin);
}

// Writes no terminating NUL and returns the end of the text. The caller provides room for
// kMaxReprDoubleLength characters. NaN is written without a sign.
char* write_repr_double(char* out, double value) {
  if (std::isnan(value)) return std::copy_n("nan", 3, out);
  if (std::isinf(value)) return value < 0 ? std::copy_n("-inf", 4, out) : std::copy_n("inf", 3, out);

  // A whole number below 10^16 is its digits and ".0" (drawings hold many).
  const double magnitude = std::fabs(value);
  if (value == std::trunc(value) && magnitude < 1e16) {
    // The sign is read from the sign bit, since the cast to an integer would lose it for -0.0,
    // which must come out as "-0.0".
    if (std::signbit(value)) *out++ = '-';
    out = std::to_chars(out, out + 20, static_cast<std::int64_t>(magnitude)).ptr;
    *out++ = '.';
    *out++ = '0';
    return out;
  }

  // The shortest round-trip text. Below 10^16 its fixed form, when it is the shorter one, is
  // Python's repr (Python's fixed form reaches down to 0.0001, where the exponent form is always
  // shorter); the exponent form is laid out again by Python's rules, without a heap allocation:
  // the export files hold millions of these.
  char buf[kMaxReprDoubleLength];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string_view shortest(buf, static_cast<std::size_t>(res.ptr - buf));
  if (shortest.find('e') == std::string_view::npos) {
    if (magnitude < 1e16) return std::copy(shortest.begin(), shortest.end(), out);
    // The library may choose the fixed form for large numbers, for example 12345678901234567168,
    // where Python writes 1.2345678901234567e+19.
    res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    shortest = std::string_view(buf, static_cast<std::size_t>(res.ptr - buf));
  }
  std::string_view sci = shortest;
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const auto e_pos = sci.find('e');
  char digits[32];
  int ndigits = 0;
  // Keeps the bare digits, so "1.5e-05" leaves "15"; a shortest double has at most 17 of them.
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits[ndigits++] = c;
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exponent);

  char* p = out;
  const auto put = [&p](const char* from, int count) {
    for (int i = 0; i < count; ++i) *p++ = from[i];
  };
  if (negative) *p++ = '-';
  const int decpt = exponent + 1;  // position of the decimal point relative to the digits
  // Python's limits for the fixed form: 0.0001 has decpt -3 and stays fixed, while 0.00001 has -4
  // and becomes 1e-05.
  if (decpt <= -4 || decpt > 16) {
    *p++ = digits[0];
    if (ndigits > 1) {
      *p++ = '.';
      put(digits + 1, ndigits - 1);
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    const int exponent_magnitude = std::abs(exponent);
    // The exponent has at least two digits, as in 1e-05; three-digit ones are written in full.
    if (exponent_magnitude < 10) *p++ = '0';
    p = std::to_chars(p, p + 4, exponent_magnitude).ptr;
  } else if (decpt <= 0) {
    *p++ = '0';
    *p++ = '.';
    // For 0.0001 decpt is -3, so three zeros go between the point and the digit 1.
    for (int i = 0; i < -decpt; ++i) *p++ = '0';
    put(digits, ndigits);
  } else if (decpt >= ndigits) {
    put(digits, ndigits);
    for (int i = 0; i < decpt - ndigits; ++i) *p++ = '0';
    *p++ = '.';
    *p++ = '0';
  } else {
    put(digits, decpt);
    *p++ = '.';
    put(digits + decpt, ndigits - decpt);
  }
  return p;
}

void append_repr_double(std::string& out, double value) {
  // Formats on the stack and appends just the characters written, so `out` may already hold text.
  char text[kMaxReprDoubleLength];
  out.append(text, write_repr_double(text, value));
}

std::string repr_double(double value) {
  std::string out;
  append_repr_double(out, value);
  return out;
}

// Strings and decimals come back exactly as stored, without trimming or normalising.
std::string text_form(const DbValue& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return "None";
        else if constexpr (std::is_same_v<T, std::string>)
          return v;
        else if constexpr (std::is_same_v<T, Bytes>)
          return bytes_repr(v);
        else if constexpr (std::is_same_v<T, std::int64_t>)
          return std::to_string(v);
        else if constexpr (std::is_same_v<T, double>)
          return repr_double(v);
        else if constexpr (std::is_same_v<T, DateTime>)
          return datetime_text(v);
        else if constexpr (std::is_same_v<T, bool>)
          return v ? "True" : "False";
        else if constexpr (std::is_same_v<T, Decimal>)
          return v.digits;
        else
          return v.text;
      },
      value.storage());
}

// The type decides how strict the reading is: 12.5 as a double or a Decimal gives 12, but the
// string "12.5" is refused. Bytes and date-times always fail.
std::int64_t to_integer(const DbValue& value) {
  return std::visit(
      [](const auto& v) -> std::int64_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t>)
          return v;
        else if constexpr (std::is_same_v<T, bool>)
          return v ? 1 : 0;
        else if constexpr (std::is_same_v<T, double>)
          return truncate_double(v);
        else if constexpr (std::is_same_v<T, Decimal>)
          return truncate_decimal(v);
        else if constexpr (std::is_same_v<T, std::string>)
          return parse_whole_number(v);
        else if constexpr (std::is_same_v<T, std::monostate>)
          fail("cannot convert None to an integer");
        else
          fail("cannot convert " + text_form(DbValue(v)) + " to an integer");
      },
      value.storage());
}

// Integers beyond 2^53 in size may be rounded to the nearest double. Unlike to_integer(), this
// accepts a string with a fraction or an exponent.
double to_real(const DbValue& value) {
  return std::visit(
      [](const auto& v) -> double {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t>)
          return static_cast<double>(v);
        else if constexpr (std::is_same_v<T, bool>)
          return v ? 1.0 : 0.0;
        else if constexpr (std::is_same_v<T, double>)
          return v;
        else if constexpr (std::is_same_v<T, Decimal>)
          return parse_real_literal(v.digits);
        else if constexpr (std::is_same_v<T, std::string>)
          return parse_real_literal(v);
        else if constexpr (std::is_same_v<T, std::monostate>)
          fail("cannot convert None to a real number");
        else
          fail("cannot convert " + text_form(DbValue(v)) + " to a real number");
      },
      value.storage());
}

// Tests for a non-empty, non-zero value, not just for NULL: the number 0 and an empty string are
// absent, while the string "0" and NaN are present. A Decimal that is no real literal throws.
bool is_present(const DbValue& value) {
  return std::visit(
      [](const auto& v) -> bool {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>)
          return false;
        else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, Bytes>)
          return !v.empty();
        else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, bool>)
          return v != 0;
        else if constexpr (std::is_same_v<T, double>)
          return v != 0.0;
        else if constexpr (std::is_same_v<T, Decimal>)
          return parse_real_literal(v.digits) != 0.0;
        else
          return true;
      },
      value.storage());
}

double parse_real_literal(std::string_view original) {
  std::string_view s = strip_whitespace(original);
  // Declared to return double so that `return bad()` fits in this function, although fail() never
  // comes back.
  auto bad = [&]() -> double { fail("could not convert string to float: " + in_quotes(original)); };
  if (s.empty()) return bad();
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    // The sign is handled here because from_chars takes no plus. A second sign, as in "+-5", then
    // fails the digit check.
    s.remove_prefix(1);
  }
  // Ignores the case of the input only; `word` has to be given in lower case.
  auto lower_equals = [&](std::string_view word) {
    if (s.size() != word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
    return true;
  };
  if (lower_equals("inf") || lower_equals("infinity"))
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  if (lower_equals("nan"))
    return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();

  // digits [. digits] [e [sign] digits], with at least one digit in the mantissa
  std::size_t i = 0, mantissa_digits = 0;
  auto is_digit = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  while (is_digit(i)) ++i, ++mantissa_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (is_digit(i)) ++i, ++mantissa_digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  if (mantissa_digits == 0) return bad();
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!is_digit(i)) return bad();
    while (is_digit(i)) ++i;
  }
  // Anything left over, as in "1.5x" or "1 000", makes the whole text invalid.
  if (i != s.size()) return bad();

  double value = 0.0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // `value` is not set in this case, so the size of the literal decides: "1e400" has magnitude 400
  // and gives infinity, "1e-400" has -400 and gives 0.0. A zero never lands here, so
  // decimal_magnitude() finds the non-zero digit it needs.
  if (res.ec == std::errc::result_out_of_range) {
    // from_chars reports overflow and underflow alike; Python gives inf or 0.0.
    value = decimal_magnitude(s) < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    return bad();
  }
  // Applied last, so "-0" keeps its sign as -0.0 and an overflow can become negative infinity.
  return negative ? -value : value;
}

}  // namespace quarvel_visualizer::support
