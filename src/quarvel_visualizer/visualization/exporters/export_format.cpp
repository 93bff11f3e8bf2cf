/*
 * Turns numbers, colours and names into the text and values that export files hold, and buffers
 * that text on its way to the file. Fixed-point numbers take a fast path in integer arithmetic,
 * which splits a value into whole part and fraction and writes two digits at a time; values
 * outside its range fall back to std::to_chars with the same result. The number writers take a
 * pointer into memory the caller has sized and return the new end, so calls chain and fit between
 * the block's `room` and `made`.
 */
#include "quarvel_visualizer/visualization/exporters/export_format.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "quarvel_visualizer/support/unicode.hpp"

namespace quarvel_visualizer::visualization {

namespace {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The six-decimal form of values up to 2^64 millionths, from the value's exact binary form: the
// mantissa times 10^6 is an exact 128-bit integer, so the rounding to a whole number of millionths
// is exact too. Other values (huge, tiny, not finite) give no value.
std::optional<std::uint64_t> exact_millionths(std::uint64_t bits) {
  // The sign bit is ignored here and left to the caller. For 0.5 the mantissa is 2^52 and the
  // shift -47, so 2^52 * 15625 / 2^47 gives 500000 millionths.
  constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased_exponent == 0x7FF) return std::nullopt;
  const std::uint64_t mantissa =
      biased_exponent == 0 ? (bits & kFractionMask) : ((bits & kFractionMask) | (std::uint64_t{1} << 52));
  // value = mantissa * 2^exponent, and value * 10^6 = mantissa * 15625 * 2^(exponent + 6).
  const int shift = (biased_exponent == 0 ? -1074 : biased_exponent - 1075) + 6;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * 15625u;
  if (shift >= 0) {
    // The first test keeps the shift count of the second positive; the second finds bits that
    // would be pushed past 64.
    if (shift > 56 || (scaled >> (64 - shift)) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(scaled << shift);
  }
  // Keeps the shifts below the 128-bit width. Zero also leaves here, as its shift is -1068, and is
  // written by the fallback.
  if (shift < -120) return std::nullopt;
  const int drop = -shift;
  unsigned __int128 quotient = scaled >> drop;
  const unsigned __int128 remainder = scaled - (quotient << drop);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (drop - 1);
  // Ties go to the even neighbour: 0.0078125 is 7812.5 millionths and becomes 7812, while
  // 0.0234375 is 23437.5 and becomes 23438.
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) ++quotient;
  if ((quotient >> 64) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(quotient);
}

// "00" to "99", for writing two digits at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// `value` must be below 100, or the lookup runs past the table.
char* write_two_digits(char* out, std::uint64_t value) {
  out[0] = kDigitPairs[2 * value];
  out[1] = kDigitPairs[2 * value + 1];
  return out + 2;
}

// The digits of a whole number, without leading zeros, written from the last.
char* write_whole(char* out, std::uint64_t value) {
  // The digit count below stops at eight, so longer numbers go to std::to_chars; 20 characters
  // hold the largest 64-bit value.
  if (value >= 100000000) return std::to_chars(out, out + 20, value).ptr;
  const int digits = value < 10         ? 1
                     : value < 100      ? 2
                     : value < 1000     ? 3
                     : value < 10000    ? 4
                     : value < 100000   ? 5
                     : value < 1000000  ? 6
                     : value < 10000000 ? 7
                                        : 8;
  char* const end = out + digits;
  char* start = end;
  // Fills pairs from the right: 12345 writes "45", then "23", and the remaining 1 goes in front as
  // a single digit.
  while (value >= 100) {
    start -= 2;
    write_two_digits(start, value % 100);
    value /= 100;
  }
  if (value >= 10) {
    write_two_digits(start - 2, value);
  } else {
    start[-1] = static_cast<char>('0' + value);
  }
  return end;
}

}  // namespace

FileBlock::FileBlock(support::ReplacingFile& file)
    : file_(file), block_((std::size_t{1} << 20) + kRoom), end_(block_.data()) {}

// Text longer than `kRoom` bypasses the block, which is flushed first so that the file keeps the
// order of the calls.
void FileBlock::put(std::string_view text) {
  if (text.size() > kRoom) {
    flush();
    file_.write(text);
    return;
  }
  made(std::copy(text.begin(), text.end(), room(text.size())));
}

// Rewinds to the start of the block, so pointers got earlier from `room` no longer mark the place
// to write. The class has no destructor that flushes, so the last text needs an explicit call.
void FileBlock::flush() {
  file_.write({block_.data(), static_cast<std::size_t>(end_ - block_.data())});
  end_ = block_.data();
}

char* write_fixed6(char* out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::optional<std::uint64_t> millionths = exact_millionths(bits);
  if (!millionths) return std::to_chars(out, out + kMaxFixed6Length, value, std::chars_format::fixed, 6).ptr;
  // Taken from the sign bit, not from the rounded number, so that -0.0000001 still gives
  // "-0.000000".
  if ((bits >> 63) != 0) *out++ = '-';
  out = write_whole(out, *millionths / 1000000);
  *out++ = '.';
  // Six digits as three pairs, with leading zeros kept: 1050007 millionths give "1.", then "05",
  // "00" and "07".
  const std::uint64_t fraction = *millionths % 1000000;
  out = write_two_digits(out, fraction / 10000);
  out = write_two_digits(out, fraction / 100 % 100);
  return write_two_digits(out, fraction % 100);
}

char* write_integer(char* out, std::int64_t value) {
  if (value < 0) {
    *out++ = '-';
    // Negating in unsigned arithmetic also gives the magnitude of the smallest int64, whose signed
    // negation would overflow.
    return write_whole(out, 0 - static_cast<std::uint64_t>(value));
  }
  return write_whole(out, static_cast<std::uint64_t>(value));
}

char* write_fixed6_triple(char* out, double x, double y, double z, char separator) {
  out = write_fixed6(out, x);
  *out++ = separator;
  out = write_fixed6(out, y);
  *out++ = separator;
  return write_fixed6(out, z);
}

void append_fixed6_triple(std::string& out, double x, double y, double z, char separator) {
  char buffer[kMaxFixed6TripleLength];
  out.append(buffer, write_fixed6_triple(buffer, x, y, z, separator));
}

std::array<double, 3> hex_color_fractions(std::string_view hex_color, HexDigits digits) {
  const std::string_view original = hex_color;
  while (hex_color.starts_with('#')) hex_color.remove_prefix(1);
  const std::size_t needed = digits == HexDigits::AtLeastSix ? 6 : 5;
  if (hex_color.size() < needed)
    throw std::invalid_argument("Invalid color: '" + std::string(original) + "'");
  std::array<double, 3> fractions{};
  for (std::size_t field = 0; field < 3; ++field) {
    // `substr` stops at the end of the text, so with five digits the last field is one character,
    // taken at face value: "#0000f" gives blue 15 / 255, not 240 / 255.
    const std::string_view text = hex_color.substr(2 * field, 2);
    int value = 0;
    for (char c : text) {
      const int digit = hex_digit_value(c);
      if (digit < 0) throw std::invalid_argument("Invalid color: '" + std::string(original) + "'");
      value = value * 16 + digit;
    }
    fractions[field] = value / 255.0;
  }
  return fractions;
}

std::string single_line_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Works byte by byte without harming UTF-8, since the bytes of multi-byte characters are all
    // 0x80 or above.
    if (support::is_control_byte(c)) c = ' ';
  }
  return out;
}

// Only the prism test matches by prefix; a mesh without a type gives the empty text and so has its
// corners swapped.
bool keeps_export_winding(std::string_view mesh_type) {
  return mesh_type == "count" || mesh_type == "cylinder" || mesh_type == "elliptical_cylinder" ||
         mesh_type.starts_with("polygon_prism");
}

// A type that is not a string counts as none. The view refers to the text in the mesh's metadata,
// so it must not outlive the mesh.
std::string_view export_mesh_type(const MeshData& mesh) {
  const support::DbValue* type = mesh.metadata.get("type");
  if (!type) return {};
  const std::string* text = type->get_if<std::string>();
  return text ? std::string_view(*text) : std::string_view();
}

}  // namespace quarvel_visualizer::visualization
