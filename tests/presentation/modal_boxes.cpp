#include "presentation/modal_boxes.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>

namespace qv_test {

ModalBoxes::ModalBoxes(QMessageBox::StandardButton answer) : answer_(answer) {
  timer_.setInterval(0);
  QObject::connect(&timer_, &QTimer::timeout, [this] { close_active_box(); });
  timer_.start();
}

ModalBoxes::~ModalBoxes() {
  timer_.stop();
}

void ModalBoxes::close_active_box() {
  auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  // A dialog that is already closing stays in the modal list until its loop returns.
  if (!dialog || !dialog->isVisible()) return;
  ShownBox box;
  box.parent = dialog->parentWidget();
  box.title = dialog->windowTitle();
  auto* message = qobject_cast<QMessageBox*>(dialog);
  if (!message) {
    shown_.push_back(box);
    dialog->reject();
    return;
  }
  box.is_message_box = true;
  box.text = message->text();
  box.icon = message->icon();
  box.text_format = message->textFormat();
  box.buttons = message->standardButtons();
  shown_.push_back(box);
  if (QAbstractButton* press = answer_ != QMessageBox::NoButton ? message->button(answer_) : nullptr) {
    press->click();
    return;
  }
  // Closing takes the box's escape button, as the Escape key would; a box without one refuses.
  message->close();
  if (message->isVisible()) message->done(QMessageBox::NoButton);
}

}  // namespace qv_test
