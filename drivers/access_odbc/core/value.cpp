/*
 * Orders two stored column values and converts GUIDs between text and their 16 stored bytes.
 * compare_values chooses the comparison by the alternative the values hold; the column type
 * matters only for Decimal, whose text goes through decimal_value, as plain text order would put
 * 10 before 9. Both GUID functions use the same byte permutation, which undoes itself, so a GUID
 * read from text comes back in upper case with braces.
 */
#include "value.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "text.hpp"

namespace access_odbc {
namespace {

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int compare_bytes(const Bytes& a, const Bytes& b) {
  // memcmp compares bytes as unsigned; when the shared part is equal, the shorter value comes
  // first.
  const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c != 0) return c < 0 ? -1 : 1;
  return three_way(a.size(), b.size());
}

}  // namespace

double decimal_value(const std::u16string& digits) {
  const std::string text(digits.begin(), digits.end());
  double result = 0;
  // Reads "." as the decimal point in any locale; text that is not a number leaves the result at
  // 0.
  std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

int compare_values(DataType type, const Value& a, const Value& b) {
  // Null is alternative 0, so it sorts before any value.
  if (a.index() != b.index()) return three_way(a.index(), b.index());
  if (type == DataType::numeric && !is_null(a)) {
    return three_way(decimal_value(std::get<std::u16string>(a)), decimal_value(std::get<std::u16string>(b)));
  }
  switch (a.index()) {
    case 0:
      return 0;
    case 1:
      return three_way(std::get<std::int64_t>(a), std::get<std::int64_t>(b));
    case 2:
      return three_way(std::get<double>(a), std::get<double>(b));
    case 3:
      return compare_ignoring_case(std::get<std::u16string>(a), std::get<std::u16string>(b));
    default:
      return compare_bytes(std::get<Bytes>(a), std::get<Bytes>(b));
  }
}

std::optional<Bytes> guid_from_text(std::string_view text) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return std::nullopt;
  unsigned char raw[16];
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i++] != '-') return std::nullopt;
      continue;
    }
    unsigned value = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
    // For "4G" from_chars succeeds after one digit, so only the end pointer shows that the pair is
    // incomplete.
    if (r.ptr != text.data() + i + 2) return std::nullopt;
    raw[n++] = static_cast<unsigned char>(value);
    i += 2;
  }
  // The first three groups are stored little-endian, the last two as written.
  const unsigned char stored[16] = {raw[3], raw[2], raw[1],  raw[0],  raw[5],  raw[4],  raw[7],  raw[6],
                                    raw[8], raw[9], raw[10], raw[11], raw[12], raw[13], raw[14], raw[15]};
  return Bytes(reinterpret_cast<const char*>(stored), 16);
}

std::string guid_text(const Bytes& stored) {
  static constexpr char hex[] = "0123456789ABCDEF";
  static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string text = "{";
  // Fewer than 16 stored bytes end the text at the first missing one.
  for (int i = 0; i < 16 && static_cast<std::size_t>(order[i]) < stored.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    const auto byte = static_cast<unsigned char>(stored[order[i]]);
    text += hex[byte >> 4];
    text += hex[byte & 0x0F];
  }
  return text + "}";
}

}  // namespace access_odbc
