/*
 * Builds each box as a local object, so that its text format can be set before exec() blocks.
 */
#include "quarvel_visualizer/presentation/utils/message_boxes.hpp"

#include <QMessageBox>

namespace quarvel_visualizer::presentation {

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  // Escape or closing the window counts as No and gives false.
  return box.exec() == QMessageBox::Yes;
}

void show_message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace quarvel_visualizer::presentation
