/*
 * Changes a copy of the application's font, so widgets using the default font keep theirs.
 */
#include "quarvel_visualizer/presentation/config.hpp"

#include <QGuiApplication>

namespace quarvel_visualizer::presentation {

QFont get_dialog_header_font() {
  QFont font = QGuiApplication::font();
  font.setPointSize(DIALOG_HEADER_FONT_SIZE);
  font.setWeight(DIALOG_HEADER_FONT_WEIGHT);
  return font;
}

}  // namespace quarvel_visualizer::presentation
