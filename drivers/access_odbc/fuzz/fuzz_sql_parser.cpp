// libFuzzer target: the SQL parser takes any bytes as a statement and either reads it or refuses it
// with a 42000 error naming a position inside the text; it never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "driver_error.hpp"
#include "sql_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  try {
    const access_odbc::SelectStatement statement = access_odbc::parse_select(sql);
    std::size_t parameters = 0;
    for (const auto& condition : statement.conditions) {
      if (condition.kind == access_odbc::ConditionKind::equals_parameter &&
          condition.parameter != parameters++) {
        std::abort();  // parameters are numbered in the order of their markers
      }
    }
    if (parameters != statement.parameter_count || (statement.count_all != statement.columns.empty()))
      std::abort();
  } catch (const access_odbc::DriverError& e) {
    if (e.sqlstate() != "42000") std::abort();
  }
  return 0;
}
