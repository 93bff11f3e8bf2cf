#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel_visualizer::support {

// Length of the valid UTF-8 sequence at `pos` of `text` and its code point in `cp`; 0 when the
// bytes there start no valid sequence (overlong forms, surrogates and values above U+10FFFF are
// invalid).
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& cp);

// UTF-8 to UTF-16; each byte that starts no valid sequence becomes U+FFFD.
std::u16string to_utf16(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(const char16_t* text, std::size_t length);
// The same into `out`, which has room for 3 bytes per unit of `text`; returns the end of what was
// written.
char* to_utf8(const char16_t* text, std::size_t length, char* out);
inline std::string to_utf8(std::u16string_view text) {
  return to_utf8(text.data(), text.size());
}

// The first bytes of `text` that start no valid UTF-8 sequence: the position of the first, the
// end (exclusive) of those a decoder blames, and why, in the words of Python's decoder ("invalid
// start byte", "invalid continuation byte", "unexpected end of data"); none when the whole text
// is UTF-8.
struct InvalidUtf8 {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string_view reason;
};
std::optional<InvalidUtf8> first_invalid_utf8(std::string_view text);

// The valid UTF-8 of `bytes` with every byte that starts no valid sequence dropped (overlong
// forms, surrogates and values above U+10FFFF are invalid), so that decoding never fails.
std::string utf8_dropping_invalid(std::string_view bytes);

// True for a code point whose Unicode numeric type is Decimal or Digit ("0" to "9", "²", "٣"),
// the characters Python's str.isdigit accepts.
bool is_digit_code_point(char32_t cp);

// UTF-8 text with every code point replaced by its simple Unicode case folding (one code point
// for one, as Qt's QString::toCaseFolded folds: "Ö" and "ö" give "ö", "СТЕНА" gives "стена", "ß"
// stays). Two texts that differ only in letter case fold alike. A byte that starts no valid
// sequence stays as it is.
std::string case_folded(std::string_view text);

// The number of code points of UTF-8 text; a byte that starts no valid sequence counts as one.
std::size_t code_point_count(std::string_view text);

// The first `count` code points of UTF-8 text (all of it when it has fewer); a byte that starts no
// valid sequence counts as one.
std::string_view first_code_points(std::string_view text, std::size_t count);

// The longest start of UTF-8 text that has at most `max_bytes` bytes and ends between two code
// points; a byte that starts no valid sequence counts as one.
std::string_view first_code_points_within_bytes(std::string_view text, std::size_t max_bytes);

// A C0 control character or DEL: a byte that breaks or garbles the line of a text file it stands
// on. The bytes of multi-byte UTF-8 characters are all above 0x7F, so they never count.
constexpr bool is_control_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// Text in the encoding the system writes text files in. The system's encoding is UTF-8, as the
// program's own text is, so the text stays as it is; the export files whose formats put text in
// an 8-bit code page take it through here.
inline std::string_view system_encoded_text(std::string_view text) {
  return text;
}

}  // namespace quarvel_visualizer::support
