/*
 * Converts text between UTF-8 and UTF-16 and compares it without regard to case, one code point at
 * a time. The public functions loop over the two next_code_point overloads, which move the
 * caller's index past what they read, and hand each result to an append function, to fold or to a
 * counter. Damaged input still moves the index forward, so the loops finish without an error; only
 * is_valid_utf8 can tell damage from a real U+FFFD in the text. The comparisons fold both sides as
 * they read and build no converted copies.
 */
#include "text.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace access_odbc {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

// Decodes one code point at `i`, advancing `i`; a malformed sequence yields U+FFFD and skips one byte.
char32_t next_code_point(std::string_view text, std::size_t& i, bool* valid = nullptr) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    if (valid) *valid = true;
    return lead;
  }
  int length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read. A
  // stray continuation byte, or a lead of 0xF8 and above, leaves length at 0 and fails here too.
  bool ok = length > 0 && i + length <= text.size();
  for (int k = 1; ok && k < length; ++k) {
    const unsigned char c = byte(i + k);
    ok = (c & 0xC0) == 0x80;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past U+10FFFF. C0 80 decodes to 0, below the
  // minimum of 0x80, so C0 yields U+FFFD, and the 80 read next yields another.
  ok = ok && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  if (valid) *valid = ok;
  if (!ok) {
    ++i;
    return replacement_character;
  }
  i += length;
  return cp;
}

char32_t next_code_point(std::u16string_view text, std::size_t& i) {
  const char16_t unit = text[i++];
  if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. An unpaired surrogate is replaced
    // below, and the unit after it is read on its own.
    return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i++] - 0xDC00);
  }
  if (unit >= 0xD800 && unit <= 0xDFFF) return replacement_character;
  return unit;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Case folding must not depend on the locale of the program that loaded the driver.
locale_t folding_locale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t fold(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
  const locale_t locale = folding_locale();
  // Without the locale, letters outside ASCII keep their case; ASCII was already folded above.
  if (!locale) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}

// Orders by folded code point, and a text that is the start of the other comes first: "roof"
// equals "Roof" and precedes "Roofs".
template <class View>
int compare_folded(View a, View b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = fold(next_code_point(a, i));
    const char32_t y = fold(next_code_point(b, j));
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no code point needs more UTF-16 units than UTF-8 bytes.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) append_utf16(out, next_code_point(text, i));
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (std::size_t i = 0; i < text.size();) append_utf8(out, next_code_point(text, i));
  return out;
}

bool is_valid_utf8(std::string_view text, std::size_t* error_offset) {
  for (std::size_t i = 0; i < text.size();) {
    // Kept because decoding moves i past the faulty byte.
    const std::size_t start = i;
    bool valid = true;
    next_code_point(text, i, &valid);
    if (!valid) {
      if (error_offset) *error_offset = start;
      return false;
    }
  }
  return true;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) next_code_point(text, i);
  return count;
}

int compare_ignoring_case(std::u16string_view a, std::u16string_view b) {
  return compare_folded(a, b);
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return compare_folded(a, b) == 0;
}

std::u32string folded_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out += fold(next_code_point(text, i));
  return out;
}

}  // namespace access_odbc
