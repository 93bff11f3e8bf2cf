#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quarvel_visualizer::infrastructure {

// Text that is not JSON as Python's json module reads it.
class JsonSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Arrays and objects nested deeper than the reader takes.
class JsonNestingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads UTF-8 JSON text as Python's json.loads does, for files that Python programs wrote: NaN,
// Infinity and -Infinity are numbers; a repeated key keeps its first place and takes the last
// value; integers beyond 64 bits become reals; white space is " \t\n\r" only. Lone surrogate
// escapes, which UTF-8 cannot hold, are refused. Nesting is followed without recursion and
// refused beyond `max_depth` arrays and objects (JsonNestingError), so that no later recursive
// walk of the value can run out of stack.
nlohmann::ordered_json parse_python_json(std::string_view text, std::size_t max_depth);

}  // namespace quarvel_visualizer::infrastructure
