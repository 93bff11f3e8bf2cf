#pragma once

#include <QColor>

class QWidget;

namespace quarvel_visualizer::presentation {

// The window background colour of the widget's palette as it is now, so that views can follow
// the window theme.
QColor get_window_color_from_palette(const QWidget& widget);

}  // namespace quarvel_visualizer::presentation
