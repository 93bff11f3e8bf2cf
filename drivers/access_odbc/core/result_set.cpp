/*
 * Steps through rows stored in one flat vector; the first next() lands on row 0.
 */
#include "result_set.hpp"

namespace access_odbc {

MaterializedResult::MaterializedResult(std::vector<ColumnInfo> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

bool MaterializedResult::next() {
  // Without columns there is no row width to divide by.
  if (columns_.empty()) return false;
  const std::size_t rows = values_.size() / columns_.size();
  if (started_ && current_ < rows) ++current_;
  started_ = true;
  return current_ < rows;
}

}  // namespace access_odbc
