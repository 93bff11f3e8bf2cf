#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "access_file.hpp"
#include "result_set.hpp"
#include "sql_parser.hpp"

namespace access_odbc {

// A parameter's value as the application bound it: null, an integer, a real or a UTF-8 text.
using ParameterValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// A parsed SELECT checked against the file: its table and columns exist (else 42S02 and 42S22),
// and under COUNT(*) or GROUP BY only the grouped column is selected or sorted on (else 42000).
class PreparedSelect {
 public:
  PreparedSelect(const AccessFile& file, SelectStatement statement);

  const std::vector<ColumnInfo>& columns() const { return columns_; }
  std::size_t parameter_count() const { return statement_.parameter_count; }

  // Runs the query with its parameters, each converted to the type of the column it is compared
  // with (22018 when it cannot be). Plain selections are read row by row as they are fetched;
  // sorted, grouped and counted ones are computed here.
  std::unique_ptr<ResultSet> run(const std::vector<ParameterValue>& parameters) const;

 private:
  bool aggregated() const { return statement_.count_all || group_column_.has_value(); }
  void check_aggregation() const;

  const AccessFile& file_;
  SelectStatement statement_;
  const TableEntry* table_ = nullptr;
  std::vector<ColumnInfo> table_columns_;
  std::vector<std::size_t> selected_;
  std::vector<std::size_t> condition_columns_;
  std::optional<std::size_t> group_column_;
  std::vector<std::size_t> order_columns_;
  std::vector<ColumnInfo> columns_;
};

}  // namespace access_odbc
