#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace access_odbc {

// A Date/Time value broken into its parts, to the millisecond.
struct Timestamp {
  int year = 1899;
  int month = 12;
  int day = 30;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Access stores a Date/Time as days since 1899-12-30; before that day the whole part counts back
// while the fraction still counts the time forward (-1.25 is 1899-12-29 06:00).
Timestamp timestamp_from_days(double days);
double days_from_timestamp(const Timestamp& t);
// Milliseconds since 1899-12-30 00:00, for comparing Date/Time values as Access shows them.
std::int64_t milliseconds_from_days(double days);

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.fff]]" (or with "T"), as ODBC escapes and ISO texts write them.
std::optional<Timestamp> parse_timestamp(std::string_view text);

}  // namespace access_odbc
