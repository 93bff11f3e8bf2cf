#pragma once

#include <sql.h>

#include <string>
#include <vector>

namespace access_odbc {

struct DiagRecord {
  std::string sqlstate;
  std::string message;  // UTF-8, with the driver's "[vendor][component]" prefix
};

// The diagnostic records of one handle, replaced by each call on that handle.
class Diagnostics {
 public:
  void clear() {
    records_.clear();
    return_code_ = SQL_SUCCESS;
  }
  void add(const std::string& sqlstate, const std::string& message);
  const std::vector<DiagRecord>& records() const { return records_; }
  // What the last call returned, for SQL_DIAG_RETURNCODE.
  SQLRETURN return_code() const { return return_code_; }
  SQLRETURN finish(SQLRETURN rc) { return return_code_ = rc; }

 private:
  std::vector<DiagRecord> records_;
  SQLRETURN return_code_ = SQL_SUCCESS;
};

}  // namespace access_odbc
