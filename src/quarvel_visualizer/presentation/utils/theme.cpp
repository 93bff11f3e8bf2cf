/*
 * Looks up the Window role in the widget's current colour group, which may differ when disabled.
 */
#include "quarvel_visualizer/presentation/utils/theme.hpp"

#include <QPalette>
#include <QWidget>

namespace quarvel_visualizer::presentation {

QColor get_window_color_from_palette(const QWidget& widget) {
  return widget.palette().color(QPalette::Window);
}

}  // namespace quarvel_visualizer::presentation
