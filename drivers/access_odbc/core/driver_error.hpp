#pragma once

#include <stdexcept>
#include <string>

namespace access_odbc {

// A failure that reaches the application as one ODBC diagnostic record: a five-character SQLSTATE
// and a message. Everything below the entry points reports errors this way.
class DriverError : public std::runtime_error {
 public:
  DriverError(std::string sqlstate, const std::string& message)
      : std::runtime_error(message), sqlstate_(std::move(sqlstate)) {}
  const std::string& sqlstate() const { return sqlstate_; }

 private:
  std::string sqlstate_;
};

}  // namespace access_odbc
