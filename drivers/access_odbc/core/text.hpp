#pragma once

#include <string>
#include <string_view>

namespace access_odbc {

// Conversions between the driver's two text encodings: UTF-8 for the ANSI entry points and for
// names, UTF-16 for values and the wide entry points. Invalid sequences become U+FFFD, so a
// damaged value is still delivered instead of failing the whole row.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

// True when `text` is valid UTF-8; `error_offset` receives the byte offset of the first fault.
bool is_valid_utf8(std::string_view text, std::size_t* error_offset = nullptr);

// Number of code points in valid UTF-8 text, for 1-based positions in messages.
std::size_t code_point_count(std::string_view text);

// Access compares texts and names without regard to case.
int compare_ignoring_case(std::u16string_view a, std::u16string_view b);
bool equal_ignoring_case(std::string_view a, std::string_view b);
// The code points of UTF-8 text, each folded to lower case.
std::u32string folded_code_points(std::string_view text);

}  // namespace access_odbc
