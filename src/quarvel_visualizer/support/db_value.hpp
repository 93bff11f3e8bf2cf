#pragma once

#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace quarvel_visualizer::support {

using Bytes = std::vector<std::uint8_t>;

struct DateTime {
  int year = 1900;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
  auto operator<=>(const DateTime&) const = default;
};

// An exact decimal number (Access Currency and Decimal columns), kept as the digits the driver
// delivered, such as "12.5000", so that nothing is lost through binary floating point.
struct Decimal {
  std::string digits;
  auto operator<=>(const Decimal&) const = default;
};

// A GUID in its canonical text form, "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
struct Guid {
  std::string text;
  auto operator<=>(const Guid&) const = default;
};

// The failure of the integer and real conversions of database values.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One value of a database column, typed as the driver reports its column.
class DbValue {
 public:
  using Storage =
      std::variant<std::monostate, std::string, Bytes, std::int64_t, double, DateTime, bool, Decimal, Guid>;

  DbValue() = default;
  DbValue(std::nullptr_t) {}
  DbValue(std::string v) : v_(std::move(v)) {}
  DbValue(std::string_view v) : v_(std::string(v)) {}
  DbValue(const char* v) : v_(std::string(v)) {}
  DbValue(Bytes v) : v_(std::move(v)) {}
  DbValue(bool v) : v_(v) {}
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) DbValue(T v)
      : v_(static_cast<std::int64_t>(v)) {}
  DbValue(double v) : v_(v) {}
  DbValue(float v) : v_(static_cast<double>(v)) {}
  DbValue(DateTime v) : v_(v) {}
  DbValue(Decimal v) : v_(std::move(v)) {}
  DbValue(Guid v) : v_(std::move(v)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(v_);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&v_);
  }
  const Storage& storage() const { return v_; }

  friend bool operator==(const DbValue&, const DbValue&) = default;

 private:
  Storage v_;
};

// The shortest text that reads back to `value`, in the form Python's repr gives a float:
// 12.0, 0.0001, 1e-05, 1e+16, -0.0, nan, inf.
std::string repr_double(double value);
// The same text appended to `out`.
void append_repr_double(std::string& out, double value);
// The same text written at `out`, which has room for kMaxReprDoubleLength characters; returns its
// end.
inline constexpr std::size_t kMaxReprDoubleLength = 32;
char* write_repr_double(char* out, double value);

// The text form of a value: null gives "None", integers their digits, reals `repr_double`,
// booleans "True"/"False", texts themselves, date-times "YYYY-MM-DD HH:MM:SS[.ffffff]",
// decimals their digits, GUIDs their canonical text and bytes Python's b'...' form.
std::string text_form(const DbValue& value);

// Integer conversion: integers stay, booleans give 1 or 0, reals and decimals are truncated
// toward zero, a text must hold a whole decimal number (optionally signed, white space around it).
// Null, non-finite numbers, values outside 64 bits and every other value throw ConversionError.
std::int64_t to_integer(const DbValue& value);

// Real conversion: any number gives its double value; a text must hold a decimal real literal
// (white space around it allowed). Null and every other value throw ConversionError.
double to_real(const DbValue& value);

// True unless the value is null, numerically zero, or an empty text or byte string.
bool is_present(const DbValue& value);

// Reads a decimal real literal the way Python's float() does: optional sign, digits with an
// optional point, optional exponent, or inf / infinity / nan in any case; white space around it
// is skipped. Throws ConversionError for anything else.
double parse_real_literal(std::string_view text);

// Strips white space (ASCII and the Unicode white-space characters) from both ends of UTF-8 text.
std::string_view strip_whitespace(std::string_view text);

}  // namespace quarvel_visualizer::support
