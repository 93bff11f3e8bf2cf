/*
 * Appends a record on each call; earlier ones stay until clear().
 */
#include "diagnostics.hpp"

namespace access_odbc {

void Diagnostics::add(const std::string& sqlstate, const std::string& message) {
  records_.push_back({sqlstate, "[QUARVEL][ODBC Access Driver]" + message});
}

}  // namespace access_odbc
