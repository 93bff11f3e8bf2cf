#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>

namespace qv_test {

// Runs the event loop for `duration`.
inline void process_events_for(std::chrono::milliseconds duration) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < duration.count()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
}

// Runs the event loop until `done` holds or `timeout` passes; gives whether it held.
inline bool process_events_until(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Counts the frames an OpenGL widget puts on screen.
class FrameCounter {
 public:
  explicit FrameCounter(QOpenGLWidget& widget)
      : connection_(QObject::connect(&widget, &QOpenGLWidget::frameSwapped, &widget, [this] { ++count_; })) {}
  ~FrameCounter() { QObject::disconnect(connection_); }
  FrameCounter(const FrameCounter&) = delete;
  FrameCounter& operator=(const FrameCounter&) = delete;
  int count() const { return count_; }

 private:
  QMetaObject::Connection connection_;
  int count_ = 0;
};

// Shows `window` and waits until it is on screen and no frame has followed for a while, so that
// the frames a test counts are its own. Test programs share one display: the window neither takes
// the focus nor, as far as can be helped, overlaps another program's window.
inline bool show_and_settle(QWidget& window, QOpenGLWidget& canvas) {
  FrameCounter frames(canvas);
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  const qint64 slot = QCoreApplication::applicationPid() % 24;
  window.move(static_cast<int>(slot % 6) * 330, static_cast<int>(slot / 6) * 260);
  window.show();
  if (!process_events_until([&] { return window.windowHandle() && window.windowHandle()->isExposed(); })) {
    return false;
  }
  if (!process_events_until([&] { return frames.count() > 0; })) return false;
  int seen = -1;
  while (seen != frames.count()) {
    seen = frames.count();
    process_events_for(std::chrono::milliseconds(150));
  }
  return true;
}

}  // namespace qv_test
