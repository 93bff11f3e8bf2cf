#pragma once

#include <QMargins>

namespace quarvel_visualizer::presentation {

// Contents margins in pixels: left, top, right, bottom, as setContentsMargins takes them.
using Margins = QMargins;

inline constexpr Margins NO_MARGINS{0, 0, 0, 0};

}  // namespace quarvel_visualizer::presentation
