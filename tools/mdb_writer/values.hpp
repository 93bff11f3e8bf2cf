#pragma once

// The text forms a description gives values in, turned into the bytes Jet 4 stores.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace mdb_writer {

// UTF-16LE, the way Jet 4 stores texts, memos and names (characters outside the BMP as surrogate
// pairs); nothing when `utf8` is not valid UTF-8.
std::optional<std::vector<std::uint8_t>> utf16le(std::string_view utf8);

// "YYYY-MM-DD HH:MM:SS" as Access keeps date-times: days since 1899-12-30 with the time of day
// as the fraction, which is subtracted for days before that date. Years 100 to 9999, as in Access.
std::optional<double> access_datetime(std::string_view text);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in the byte order of a GUID in memory: the first three
// groups little-endian, the last two as written.
std::optional<std::array<std::uint8_t, 16>> guid_bytes(std::string_view text);

// An even number of hex digits, either case.
std::optional<std::vector<std::uint8_t>> hex_bytes(std::string_view text);

}  // namespace mdb_writer
