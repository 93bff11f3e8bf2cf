#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace odbc_test {

// A takeoff database with the nine tables the reader reads, its rows chosen so that orderings,
// filters and groupings show: names that differ only in case, nulls, numbers that sort differently
// as texts, rows of two bids.
nlohmann::ordered_json takeoff_database();

// That database written once per test program, by the first test that asks for it, so that a
// failure to write it fails that test.
const std::filesystem::path& takeoff_database_file();

}  // namespace odbc_test
