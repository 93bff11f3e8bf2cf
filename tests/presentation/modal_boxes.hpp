#pragma once

// Modal boxes in tests: a box that a component opens with exec() would wait for a user; this
// closes each one as soon as its own event loop runs and keeps what it showed.

#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <vector>

namespace qv_test {

// What one modal box showed. For a dialog that is not a message box only the title is known.
struct ShownBox {
  const QWidget* parent = nullptr;  // the widget it was shown over; compare, never dereference
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Qt::TextFormat text_format = Qt::AutoText;
  QMessageBox::StandardButtons buttons;
  bool is_message_box = false;
};

// For its lifetime, closes every modal dialog from a zero-interval timer, which runs inside the
// dialog's own event loop: a message box by pressing `answer` when it has that button, else as the
// Escape key would (a lone button counts as the escape button); any other dialog is rejected. The
// boxes are recorded in the order they appeared.
class ModalBoxes {
 public:
  explicit ModalBoxes(QMessageBox::StandardButton answer = QMessageBox::NoButton);
  ~ModalBoxes();
  ModalBoxes(const ModalBoxes&) = delete;
  ModalBoxes& operator=(const ModalBoxes&) = delete;

  const std::vector<ShownBox>& shown() const { return shown_; }
  void clear() { shown_.clear(); }

 private:
  void close_active_box();

  QMessageBox::StandardButton answer_;
  QTimer timer_;
  std::vector<ShownBox> shown_;
};

}  // namespace qv_test
