#pragma once

#include <QString>

#include <string_view>

namespace quarvel_visualizer::presentation {

// A UTF-8 text of the model as Qt shows it, read to its full length, so that an embedded NUL
// cannot cut it short.
inline QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace quarvel_visualizer::presentation
