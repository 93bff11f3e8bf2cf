#pragma once

#include <QString>

class QWidget;

namespace quarvel_visualizer::presentation {

// Asks a modal question box over `parent` with Yes and No and no default button, and gives
// whether the answer was Yes. `text` is shown as plain text, so that a file name or any other
// outside text in it can never turn into markup or a link.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

}  // namespace quarvel_visualizer::presentation
