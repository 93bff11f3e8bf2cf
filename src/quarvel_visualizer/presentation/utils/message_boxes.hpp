#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace quarvel_visualizer::presentation {

// Asks a modal question box over `parent` with Yes and No and no default button, and gives
// whether the answer was Yes. `text` is shown as plain text, so that a file name or any other
// outside text in it can never turn into markup or a link.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

// Shows a modal box of the given kind over `parent` with one OK button and returns when it is
// closed. `text` is plain text, for the same reason.
void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

}  // namespace quarvel_visualizer::presentation
