#pragma once

// The database the writer's tests read back: every column type, nulls, empty and non-ASCII texts,
// memos from empty to 64 KiB, a table without rows and a table of 200,000 takeoff-like rows.

#include <cstddef>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace mdb_writer_test {

inline constexpr std::size_t takeoff_count = 200000;

// A memo of exactly 64 KiB of ASCII text, spanning many pages.
std::string memo_64k();

// Row `i` (from 0) of the "Takeoffs" table, and the line mdb-export prints for it.
nlohmann::ordered_json takeoff_row(std::size_t i);
std::string takeoff_export_line(std::size_t i);

// The description with all its rows, or with the "Takeoffs" table's left out (for a row source).
nlohmann::ordered_json fixture_description(bool with_takeoff_rows = true);

std::filesystem::path mdb_writer_command();

}  // namespace mdb_writer_test
