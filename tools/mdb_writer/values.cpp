/*
 * Parses the text forms of values and converts them to their stored form, giving nothing for
 * malformed input instead of throwing. The four public functions are independent of each other and
 * keep no state. Each checks the length of its text before indexing into it, and the small helpers
 * rely on that.
 */
#include "mdb_writer/values.hpp"

namespace mdb_writer {

namespace {

// Low byte first; bits above the lower 16 are dropped, so callers split larger code points
// beforehand.
void append_unit(std::vector<std::uint8_t>& out, std::uint32_t unit) {
  out.push_back(static_cast<std::uint8_t>(unit));
  out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller makes sure that `at + digits` lies within the text. Signs and spaces are refused like
// any other character that is not a digit.
std::optional<int> decimal(std::string_view text, std::size_t at, std::size_t digits) {
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table.
int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long days_from_civil(int year, int month, int day) {
  // Years are counted from March, which puts the leap day at the end: January and February belong
  // to the year before.
  const long y = year - (month <= 2 ? 1 : 0);
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long year_of_era = y - era * 400;
  // March becomes month 0, and the division yields the days before each month: 0 for March, 31 for
  // April, 61 for May.
  const long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era is 400 years, or 146097 days; the last term moves day zero from 0000-03-01 to
  // 1970-01-01. For 1899-12-30 this is 4 * 146097 + 109511 - 719468 = -25569.
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> utf16le(std::string_view utf8) {
  std::vector<std::uint8_t> out;
  // Enough for the worst case, ASCII, where one byte becomes two.
  out.reserve(utf8.size() * 2);
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return std::nullopt;
    }
    // Tested before the continuation bytes are read, so a sequence cut off at the end is refused.
    if (i + length > utf8.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = code << 6 | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // `smallest` is indexed by sequence length: E0 80 80 decodes to 0, below the 0x800 that three
    // bytes must reach, and is refused.
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    if (code >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, which gives the pair D83D DE00.
      append_unit(out, 0xD800 + ((code - 0x10000) >> 10));
      append_unit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      append_unit(out, code);
    }
    i += length;
  }
  return out;
}

std::optional<double> access_datetime(std::string_view text) {
  // YYYY-MM-DD HH:MM:SS
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  const auto year = decimal(text, 0, 4);
  const auto month = decimal(text, 5, 2);
  const auto day = decimal(text, 8, 2);
  const auto hour = decimal(text, 11, 2);
  const auto minute = decimal(text, 14, 2);
  const auto second = decimal(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // The month is checked before days_in_month uses it; the order of these tests matters.
  if (*year < 100 || *month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) ||
      *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;

  const long days = days_from_civil(*year, *month, *day) - days_from_civil(1899, 12, 30);
  const double time_of_day = (*hour * 3600 + *minute * 60 + *second) / 86400.0;
  // 1900-01-01 12:00:00 gives 2.5, and 1899-12-29 06:00:00 gives -1.25, not -0.75.
  return days >= 0 ? static_cast<double>(days) + time_of_day : static_cast<double>(days) - time_of_day;
}

std::optional<std::array<std::uint8_t, 16>> guid_bytes(std::string_view text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return std::nullopt;
  std::array<std::uint8_t, 16> written{};
  std::size_t digits = 0;
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) continue;
    const int digit = hex_digit(text[i]);
    if (digit < 0) return std::nullopt;
    // Two digits share a byte, the first ending up in the high half. The 38 characters less braces
    // and dashes leave 32 digits, which fill the 16 bytes exactly.
    written[digits / 2] = static_cast<std::uint8_t>(written[digits / 2] << 4 | digit);
    ++digits;
  }
  // Entry i is the written byte that goes to position i: a GUID starting 00112233-4455-6677 is
  // stored as 33 22 11 00 55 44 77 66.
  static constexpr std::size_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::array<std::uint8_t, 16> stored{};
  for (std::size_t i = 0; i < 16; ++i) stored[i] = written[order[i]];
  return stored;
}

std::optional<std::vector<std::uint8_t>> hex_bytes(std::string_view text) {
  // Keeps text[i + 1] in range below. An empty text passes and gives an empty vector, which is a
  // value and not a failure.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return out;
}

}  // namespace mdb_writer
