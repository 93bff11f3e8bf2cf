// Date/Time values as Access stores them: the whole part counts days from 1899-12-30 (backwards
// when negative), and the fraction's absolute value is the time of day, also before that day.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "datetime.hpp"

namespace {

using access_odbc::Timestamp;

std::string text_of(const Timestamp& t) {
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond);
  return out;
}

TEST(DateTime, StoredDaysGiveTheirMillisecondsAndCalendarTime) {
  constexpr std::int64_t day = 86400000;
  const double noon_and_a_bit = (12 * 3600 + 34 * 60 + 56) / 86400.0;  // 12:34:56
  struct Case {
    double days;
    std::int64_t milliseconds;
    const char* timestamp;
  };
  const Case cases[] = {
      {0.0, 0, "1899-12-30 00:00:00.000"},
      {0.5, day / 2, "1899-12-30 12:00:00.000"},
      {1.25, day + day / 4, "1899-12-31 06:00:00.000"},
      // Between -1 and 0 the whole part is still day 0: -0.5 is noon of 1899-12-30 as 0.5 is.
      {-0.5, day / 2, "1899-12-30 12:00:00.000"},
      {-0.75, 3 * day / 4, "1899-12-30 18:00:00.000"},
      {-1.0, -day, "1899-12-29 00:00:00.000"},
      {-1.25, -day + day / 4, "1899-12-29 06:00:00.000"},
      {-1.75, -day + 3 * day / 4, "1899-12-29 18:00:00.000"},
      {-2.5, -2 * day + day / 2, "1899-12-28 12:00:00.000"},
      {-1.0 - 1.0 / 86400, -day + 1000, "1899-12-29 00:00:01.000"},
      {-1.0 - 0.25 / 86400000, -day, "1899-12-29 00:00:00.000"},  // a quarter millisecond rounds away
      // 1800-01-01 lies 36522 days back: 36524 days from 1800-01-01 to 1900-01-01 (24 leap years,
      // 1800 not among them), less the two days from 1899-12-30 to 1900-01-01.
      {-36522.0 - noon_and_a_bit, -36522 * day + 45296000, "1800-01-01 12:34:56.000"},
      {-36521.0 - noon_and_a_bit, -36521 * day + 45296000, "1800-01-02 12:34:56.000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(access_odbc::milliseconds_from_days(c.days), c.milliseconds) << c.days;
    EXPECT_EQ(text_of(access_odbc::timestamp_from_days(c.days)), c.timestamp) << c.days;
  }
}

TEST(DateTime, CalendarTimesBeforeThe1899EpochGiveBackTheirStoredDays) {
  struct Case {
    Timestamp timestamp;
    double days;
  };
  const Case cases[] = {
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25}, {{1899, 12, 29, 18, 0, 0, 0}, -1.75},
      {{1899, 12, 28, 12, 0, 0, 0}, -2.5}, {{1899, 12, 30, 18, 0, 0, 0}, 0.75},
      {{1899, 12, 31, 6, 0, 0, 0}, 1.25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(access_odbc::days_from_timestamp(c.timestamp), c.days) << text_of(c.timestamp);
    EXPECT_EQ(text_of(access_odbc::timestamp_from_days(c.days)), text_of(c.timestamp));
  }
}

}  // namespace
