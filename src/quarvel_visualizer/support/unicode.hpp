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

// The position of the first byte of `text` that starts no valid UTF-8 sequence; none when the
// whole text is UTF-8.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// The valid UTF-8 of `bytes` with every byte that starts no valid sequence dropped (overlong
// forms, surrogates and values above U+10FFFF are invalid), so that decoding never fails.
std::string utf8_dropping_invalid(std::string_view bytes);

}  // namespace quarvel_visualizer::support
