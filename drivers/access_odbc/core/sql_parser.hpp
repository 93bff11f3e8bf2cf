#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace access_odbc {

// A name as written in the statement, with its 1-based character position for messages.
struct SqlName {
  std::string text;
  std::size_t position = 0;
};

enum class ConditionKind { equals_parameter, is_null, is_not_null };

struct SqlCondition {
  SqlName column;
  ConditionKind kind = ConditionKind::equals_parameter;
  std::size_t parameter = 0;  // 0-based number of its "?" for equals_parameter
};

struct SqlOrderItem {
  SqlName column;
  bool descending = false;
};

// The one statement form the driver runs:
//   SELECT col[, col]* | COUNT(*) FROM table [WHERE cond [AND cond]*] [GROUP BY col]
//   [ORDER BY col [ASC|DESC][, col [ASC|DESC]]*] [;]
// where cond is `col = ?`, `col IS NULL` or `col IS NOT NULL`.
struct SelectStatement {
  bool count_all = false;          // SELECT COUNT(*)
  std::size_t count_position = 0;  // where COUNT stands
  std::vector<SqlName> columns;    // the selected columns, when not count_all
  SqlName table;
  std::vector<SqlCondition> conditions;
  std::optional<SqlName> group_by;
  std::vector<SqlOrderItem> order_by;
  std::size_t parameter_count = 0;
};

// Parses `sql`; any other text fails with DriverError 42000 naming the position of the fault.
SelectStatement parse_select(std::string_view sql);

}  // namespace access_odbc
