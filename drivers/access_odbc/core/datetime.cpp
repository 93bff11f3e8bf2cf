/*
 * Converts between Access day numbers, calendar parts and ISO-style text. Reading a day number
 * goes through whole milliseconds first, so rounding is settled before the value is split into
 * date and time. Calendar arithmetic counts days from 1970-01-01, and access_epoch shifts that to
 * Access's own day zero.
 */
#include "datetime.hpp"

#include <charconv>
#include <cmath>

namespace access_odbc {
namespace {

constexpr std::int64_t ms_per_day = 86400000;

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last and makes month lengths follow one
  // formula. For 1899-12-30 this gives era 4, year of era 299 and day of year 304, hence day
  // -25569.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  // Subtracting 146096 first makes the division round down for negative days, so `doe` stays
  // within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

const std::int64_t access_epoch = days_from_civil(1899, 12, 30);

}  // namespace

std::int64_t milliseconds_from_days(double days) {
  // NaN, infinities and values beyond three million days become 0, the epoch itself, which also
  // keeps the integer conversion below in range.
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) return 0;
  const double whole = std::trunc(days);
  // The fraction loses its sign because time runs forward even before the epoch: -1.25 gives
  // -86400000 + 21600000 = -64800000. Rounding may carry into the next day.
  const double fraction = std::fabs(days - whole);
  return static_cast<std::int64_t>(whole) * ms_per_day +
         std::llround(fraction * static_cast<double>(ms_per_day));
}

Timestamp timestamp_from_days(double days) {
  const std::int64_t ms = milliseconds_from_days(days);
  // Rounds down rather than toward zero, so the time of day is never negative: -64800000 ms gives
  // day -1 and 21600000 ms, which is 06:00.
  std::int64_t day = ms >= 0 ? ms / ms_per_day : -((-ms) / ms_per_day) - ((-ms) % ms_per_day ? 1 : 0);
  std::int64_t time = ms - day * ms_per_day;
  Timestamp t;
  civil_from_days(access_epoch + day, t.year, t.month, t.day);
  t.hour = static_cast<int>(time / 3600000);
  time %= 3600000;
  t.minute = static_cast<int>(time / 60000);
  time %= 60000;
  t.second = static_cast<int>(time / 1000);
  t.millisecond = static_cast<int>(time % 1000);
  return t;
}

double days_from_timestamp(const Timestamp& t) {
  const auto day = static_cast<double>(
      days_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) - access_epoch);
  const double fraction = ((t.hour * 3600.0 + t.minute * 60.0 + t.second) * 1000.0 + t.millisecond) /
                          static_cast<double>(ms_per_day);
  // Before the epoch the fraction is subtracted, mirroring the reading side: day -1 at 06:00
  // becomes -1.25.
  return day >= 0 ? day + fraction : day - fraction;
}

std::optional<Timestamp> parse_timestamp(std::string_view text) {
  std::size_t i = 0;
  const auto number = [&](std::size_t digits, int& out) {
    if (i + digits > text.size()) return false;
    const auto r = std::from_chars(text.data() + i, text.data() + i + digits, out);
    // The whole field must be consumed, so a one-digit month as in "2024-7-1" fails on "7-".
    if (r.ec != std::errc() || r.ptr != text.data() + i + digits) return false;
    i += digits;
    return true;
  };
  const auto literal = [&](char c) { return i < text.size() && text[i++] == c; };
  Timestamp t;
  if (!number(4, t.year) || !literal('-') || !number(2, t.month) || !literal('-') || !number(2, t.day)) {
    return std::nullopt;
  }
  if (i < text.size()) {
    if (text[i] != ' ' && text[i] != 'T') return std::nullopt;
    ++i;
    if (!number(2, t.hour) || !literal(':') || !number(2, t.minute)) return std::nullopt;
    if (i < text.size() && (!literal(':') || !number(2, t.second))) return std::nullopt;
    if (i < text.size()) {
      if (!literal('.')) return std::nullopt;
      const std::size_t start = i;
      int fraction = 0;
      while (i < text.size() && i - start < 3 && text[i] >= '0' && text[i] <= '9') {
        fraction = fraction * 10 + (text[i++] - '0');
      }
      if (i == start) return std::nullopt;
      // Scales a short fraction to milliseconds, so ".5" becomes 500. Digits after the third are
      // skipped without rounding: ".1239" gives 123.
      for (std::size_t k = i - start; k < 3; ++k) fraction *= 10;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
      if (i != text.size()) return std::nullopt;
      t.millisecond = fraction;
    }
  }
  const int month_days[] = {31, (t.year % 4 == 0 && (t.year % 100 != 0 || t.year % 400 == 0)) ? 29 : 28,
                            31, 30,
                            31, 30,
                            31, 31,
                            30, 31,
                            30, 31};
  // The month is checked before it indexes month_days; the order of these tests matters.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > month_days[t.month - 1] || t.hour > 23 ||
      t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  return t;
}

}  // namespace access_odbc
