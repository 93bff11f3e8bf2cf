#pragma once

#include <cstddef>
#include <vector>

#include "value.hpp"

namespace access_odbc {

// The rows a statement delivers, read forward once.
class ResultSet {
 public:
  virtual ~ResultSet() = default;
  virtual const std::vector<ColumnInfo>& columns() const = 0;
  // Moves to the next row; false after the last one.
  virtual bool next() = 0;
  // A value of the current row.
  virtual const Value& value(std::size_t column) const = 0;
};

// A result held whole in memory, for sorted, grouped and counted queries and the catalog functions.
class MaterializedResult : public ResultSet {
 public:
  MaterializedResult(std::vector<ColumnInfo> columns, std::vector<Value> values);
  const std::vector<ColumnInfo>& columns() const override { return columns_; }
  bool next() override;
  const Value& value(std::size_t column) const override {
    return values_[current_ * columns_.size() + column];
  }

 private:
  std::vector<ColumnInfo> columns_;
  std::vector<Value> values_;  // row after row
  std::size_t current_ = 0;
  bool started_ = false;
};

}  // namespace access_odbc
