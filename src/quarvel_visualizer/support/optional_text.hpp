#pragma once

#include <optional>
#include <string>

namespace quarvel_visualizer::support {

// Whether an optional text is there and not empty: a path, uid or name that is absent and one
// that is empty both mean "none".
inline bool has_text(const std::optional<std::string>& text) {
  return text && !text->empty();
}

}  // namespace quarvel_visualizer::support
