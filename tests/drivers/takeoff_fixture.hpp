#pragma once

#include <nlohmann/json.hpp>

namespace odbc_test {

// A takeoff database with the nine tables the reader reads, its rows chosen so that orderings,
// filters and groupings show: names that differ only in case, nulls, numbers that sort differently
// as texts, rows of two bids.
nlohmann::ordered_json takeoff_database();

}  // namespace odbc_test
