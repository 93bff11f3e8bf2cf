#pragma once

// Waiting in GUI tests: every wait is for an event the test can name (a window exposed, a frame
// swapped, a signal emitted, a state reached), with a deadline far beyond what the event needs,
// so that a slow or loaded machine makes a test slower, never wrong.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QObject>
#include <QOpenGLWidget>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>

namespace qv_test {

// How long a test waits for something that takes milliseconds when all is well.
inline constexpr std::chrono::milliseconds GENEROUS_DEADLINE = std::chrono::seconds(20);

// Runs the event loop until `done` holds or `timeout` passes; gives whether it held. The loop
// sleeps while no event comes, and looks at `done` again at least every few milliseconds, so a
// condition that another thread makes true is seen as well.
inline bool process_events_until(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout = GENEROUS_DEADLINE) {
  const QDeadlineTimer deadline(timeout);
  QTimer wake_up;
  wake_up.start(std::chrono::milliseconds(5));
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Runs the event loop until `window`, shown, is exposed on the display.
inline bool wait_until_exposed(const QWidget& window, std::chrono::milliseconds timeout = GENEROUS_DEADLINE) {
  return process_events_until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
                              timeout);
}

// Counts the emissions of one signal of `sender` from its construction on.
class SignalCounter {
 public:
  template <class Sender, class Signal>
  SignalCounter(const Sender& sender, Signal signal)
      : connection_(QObject::connect(&sender, signal, &context_, [this] { ++count_; })) {}
  ~SignalCounter() { QObject::disconnect(connection_); }
  SignalCounter(const SignalCounter&) = delete;
  SignalCounter& operator=(const SignalCounter&) = delete;

  int count() const { return count_; }
  // Runs the event loop until the signal has been emitted `count` times in all.
  bool wait_for(int count, std::chrono::milliseconds timeout = GENEROUS_DEADLINE) {
    return process_events_until([this, count] { return count_ >= count; }, timeout);
  }
  // Runs the event loop until one more emission than now.
  bool wait_for_next(std::chrono::milliseconds timeout = GENEROUS_DEADLINE) {
    return wait_for(count_ + 1, timeout);
  }

 private:
  QObject context_;
  QMetaObject::Connection connection_;
  int count_ = 0;
};

// Counts the frames an OpenGL widget puts on screen.
class FrameCounter : public SignalCounter {
 public:
  explicit FrameCounter(const QOpenGLWidget& widget) : SignalCounter(widget, &QOpenGLWidget::frameSwapped) {}
};

// Shows `window` and waits until it is exposed and `canvas` has put its first frame on screen.
// Test programs share one display: the window neither takes the focus nor, as far as can be
// helped, overlaps another program's window.
inline bool show_on_screen(QWidget& window, const QOpenGLWidget& canvas) {
  FrameCounter frames(canvas);
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  const qint64 slot = QCoreApplication::applicationPid() % 24;
  window.move(static_cast<int>(slot % 6) * 330, static_cast<int>(slot / 6) * 260);
  window.show();
  return wait_until_exposed(window) && frames.wait_for(1);
}

}  // namespace qv_test
