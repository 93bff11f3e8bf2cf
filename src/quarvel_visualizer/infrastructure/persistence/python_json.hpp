#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>
#include <vector>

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

// Far deeper than the settings or a version reply ever nest: what is deeper is refused before
// anything walks it, and every recursive walk of what is taken (writing it out, copying it) stays
// this shallow.
inline constexpr std::size_t MAX_JSON_NESTING = 512;

// Reads UTF-8 JSON text as Python's json.loads does, for files that Python programs wrote: NaN,
// Infinity and -Infinity are numbers; a repeated key keeps its first place and takes the last
// value; integers beyond 64 bits become reals; white space is " \t\n\r" only. A lone surrogate
// escape, which UTF-8 cannot hold, reads as U+FFFD; where `lone_surrogates` is given, the
// position of each one's backslash is added to it. Nesting is followed without recursion and
// refused beyond `max_depth` arrays and objects (JsonNestingError), so that no later recursive
// walk of the value can run out of stack.
using LoneSurrogates = std::vector<std::size_t>;
nlohmann::ordered_json parse_python_json(std::string_view text, std::size_t max_depth,
                                         LoneSurrogates* lone_surrogates = nullptr);

}  // namespace quarvel_visualizer::infrastructure
