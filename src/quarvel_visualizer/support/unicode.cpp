/*
 * Converts text between UTF-8 and UTF-16 and measures, cuts and case-folds UTF-8 by code point.
 * Strict decoding sits in decode_utf8, which reports a malformed sequence as length 0 and leaves
 * the response to its caller: substitute, drop, copy through, count as one byte or describe the
 * error. The UTF-8 walks advance by the decoded length, or by one byte after a refusal, so they
 * always make progress. Nothing here keeps mutable state; the lookup tables are constants searched
 * by bisection, which relies on their rows being sorted.
 */
#include "quarvel_visualizer/support/unicode.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace quarvel_visualizer::support {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Writes one to four bytes without a bounds check or terminator, so the caller must provide the
// room. The returned pointer is one past the last byte written; U+20AC, for example, becomes E2 82
// AC.
char* append_utf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// What a byte above 0x7F says of the sequence it leads: its length (0 when no valid sequence
// starts with it) and the range of the byte after it, narrowed where the wider range would allow
// overlong forms, surrogates or values above U+10FFFF. Later bytes range over 0x80 to 0xBF.
struct LeadByte {
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

// ASCII bytes also come back with length 0, so callers must deal with them first. C0 and C1 could
// only begin overlong forms, and F5 upwards would exceed U+10FFFF.
constexpr LeadByte lead_byte(unsigned char b0) {
  LeadByte lead;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    lead.length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    lead.length = 3;
    // E0 followed by less than A0 would encode a value below U+0800, which fits in two bytes; ED
    // followed by more than 9F would encode a surrogate.
    if (b0 == 0xE0) lead.low = 0xA0;
    if (b0 == 0xED) lead.high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    lead.length = 4;
    if (b0 == 0xF0) lead.low = 0x90;
    if (b0 == 0xF4) lead.high = 0x8F;
  }
  return lead;
}

constexpr bool continues(const LeadByte& lead, std::size_t index, unsigned char b) {
  return b >= (index == 1 ? lead.low : 0x80) && b <= (index == 1 ? lead.high : 0xBF);
}

// The bytes at `pos`, which the decoder refused, as Python's decoder blames them. One of the bytes
// the lead byte asks for is missing or out of range, so the walk ends by the end of the text.
InvalidUtf8 invalid_at(std::string_view text, std::size_t pos) {
  const LeadByte lead = lead_byte(static_cast<unsigned char>(text[pos]));
  if (lead.length == 0) return {pos, pos + 1, "invalid start byte"};
  for (std::size_t i = 1;; ++i) {
    // The second position is one past the blamed bytes. E2 82 at the end of the text is blamed to
    // the end, while E2 82 41 blames two bytes and leaves 41 to be decoded by itself.
    if (pos + i >= text.size()) return {pos, text.size(), "unexpected end of data"};
    if (!continues(lead, i, static_cast<unsigned char>(text[pos + i])))
      return {pos, pos + i, "invalid continuation byte"};
  }
}

}  // namespace

// `pos` must lie inside `s`. Use `cp` only when the result is nonzero, since a bad continuation
// byte leaves it partly built.
std::size_t decode_utf8(std::string_view s, std::size_t pos, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  const LeadByte lead = lead_byte(b0);
  const std::size_t len = lead.length;
  if (len == 0 || pos + len > s.size()) return 0;
  // The mask removes the length marker from the lead byte, and each later byte adds six bits: E2
  // 82 AC gives 2, then 0x82, then 0x20AC.
  cp = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (!continues(lead, i, b)) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  return len;
}

// `out` needs room for three bytes per unit: a lone unit takes at most three, and a surrogate pair
// takes four for two units.
char* to_utf8(const char16_t* text, std::size_t length, char* out) {
  // Database texts are mostly ASCII: such runs are narrowed a block at a time, in a form that the
  // compiler turns into vector instructions.
  constexpr std::size_t kBlock = 16;
  std::size_t i = 0;
  for (; i + kBlock <= length; i += kBlock) {
    char16_t any = 0;
    char block[kBlock];
    for (std::size_t k = 0; k < kBlock; ++k) {
      any |= text[i + k];
      block[k] = static_cast<char>(text[i + k]);
    }
    // The OR of the units reaches 0x80 exactly when one of them does. Breaking before the copy
    // leaves `i` and `out` at the block's start, so the loop below converts it again unit by unit.
    if (any >= 0x80) break;
    std::memcpy(out, block, kBlock);
    out += kBlock;
  }
  for (; i < length; ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      *out++ = static_cast<char>(unit);
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      out =
          append_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Only the unpaired surrogate is replaced; the unit after it is still converted in its own
      // right.
      out = append_utf8(out, kReplacement);
    } else {
      out = append_utf8(out, unit);
    }
  }
  return out;
}

std::string to_utf8(const char16_t* text, std::size_t length) {
  std::string out(3 * length, '\0');
  out.resize(static_cast<std::size_t>(to_utf8(text, length, out.data()) - out.data()));
  out.shrink_to_fit();
  return out;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = 0;
    const std::size_t len = decode_utf8(text, pos, cp);
    if (len == 0) {
      out += kReplacement;
      // Advancing a single byte means a truncated E2 82 yields two replacement characters, not
      // one.
      ++pos;
      continue;
    }
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    pos += len;
  }
  return out;
}

std::optional<InvalidUtf8> first_invalid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = 0;
    const std::size_t len = decode_utf8(text, pos, cp);
    if (len == 0) return invalid_at(text, pos);
    pos += len;
  }
  return std::nullopt;
}

std::string utf8_dropping_invalid(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    char32_t cp = 0;
    const std::size_t len = decode_utf8(bytes, pos, cp);
    if (len != 0) out.append(bytes.substr(pos, len));
    pos += len == 0 ? 1 : len;
  }
  return out;
}

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Ranges must be ascending and must not overlap, as is_digit_code_point examines just one
// candidate.
constexpr CodePointRange kDigitRanges[] = {
#include "quarvel_visualizer/support/unicode_digits.inc"
};

struct CaseFolding {
  char32_t from;
  char32_t to;
};

// Rows must ascend by `from`. Each maps one code point to one other, so folding never changes the
// number of code points.
constexpr CaseFolding kCaseFoldings[] = {
#include "quarvel_visualizer/support/unicode_case_folding.inc"
};

char32_t folded_code_point(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp;
  const auto* it =
      std::lower_bound(std::begin(kCaseFoldings), std::end(kCaseFoldings), cp,
                       [](const CaseFolding& folding, char32_t value) { return folding.from < value; });
  return it != std::end(kCaseFoldings) && it->from == cp ? it->to : cp;
}

// The length of the sequence at `pos`, a byte that starts no valid one counting as one.
std::size_t step_at(std::string_view text, std::size_t pos) {
  char32_t cp = 0;
  const std::size_t length = decode_utf8(text, pos, cp);
  return length == 0 ? 1 : length;
}

}  // namespace

bool is_digit_code_point(char32_t cp) {
  const auto* it =
      std::upper_bound(std::begin(kDigitRanges), std::end(kDigitRanges), cp,
                       [](char32_t value, const CodePointRange& range) { return value < range.first; });
  // The range before the first one starting above `cp` is the only one that can hold it; at the
  // table's beginning there is no such range.
  return it != std::begin(kDigitRanges) && cp <= std::prev(it)->last;
}

std::string case_folded(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t cp = 0;
    const std::size_t length = decode_utf8(text, pos, cp);
    if (length == 0) {
      folded += text[pos++];
      continue;
    }
    char buffer[4];
    folded.append(buffer, append_utf8(buffer, folded_code_point(cp)));
    pos += length;
  }
  return folded;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += step_at(text, pos)) ++count;
  return count;
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (; pos < text.size() && count > 0; --count) pos += step_at(text, pos);
  return text.substr(0, pos);
}

std::string_view first_code_points_within_bytes(std::string_view text, std::size_t max_bytes) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = pos + step_at(text, pos);
    // A sequence that would cross the limit is left out whole: "a" followed by U+20AC with a limit
    // of 3 gives just "a", because the second would end at byte 4.
    if (next > max_bytes) break;
    pos = next;
  }
  return text.substr(0, pos);
}

}  // namespace quarvel_visualizer::support
