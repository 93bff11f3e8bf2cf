#pragma once

#include <memory>
#include <optional>
#include <string>

#include "access_file.hpp"
#include "result_set.hpp"

namespace access_odbc {

// The result sets of SQLTables and SQLColumns, with ODBC's columns. Name arguments are search
// patterns ("%" any run, "_" one character, "\" escapes), compared without regard to case; an
// absent argument matches everything. `table_types` is a comma-separated list such as
// "'TABLE','SYSTEM TABLE'".
std::unique_ptr<ResultSet> tables_result(const AccessFile& file, const std::optional<std::string>& catalog,
                                         const std::optional<std::string>& schema,
                                         const std::optional<std::string>& table,
                                         const std::optional<std::string>& table_types);
std::unique_ptr<ResultSet> columns_result(const AccessFile& file, const std::optional<std::string>& table,
                                          const std::optional<std::string>& column);

// Whether `text` matches an ODBC search pattern.
bool matches_pattern(std::string_view text, std::string_view pattern);

}  // namespace access_odbc
