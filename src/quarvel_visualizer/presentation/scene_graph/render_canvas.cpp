#include "quarvel_visualizer/presentation/scene_graph/render_canvas.hpp"
#include "quarvel_visualizer/support/logging.hpp"

#include <QSurfaceFormat>
#include <QTimer>

#include <exception>

namespace quarvel_visualizer::presentation::scene_graph {

namespace {

constexpr const char* FRAME_FAILED = "Frame failed: %s";

support::Logger& logger() {
  return support::get_logger("quarvel_visualizer.presentation.scene_graph.render_canvas");
}

}  // namespace

RenderCanvas::RenderCanvas(QWidget* parent, int max_fps)
    : QOpenGLWidget(parent), min_frame_interval_(1000.0 / max_fps) {
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  setFormat(format);
  frame_timer_.setSingleShot(true);
  frame_timer_.setTimerType(Qt::PreciseTimer);
  connect(&frame_timer_, &QTimer::timeout, this, [this] { update(); });
}

void RenderCanvas::request_draw(std::function<void()> draw_function) {
  draw_function_ = std::move(draw_function);
  request_draw();
}

void RenderCanvas::request_draw() {
  if (frame_pending_) return;
  frame_pending_ = true;
  if (!since_last_frame_.isValid()) {
    update();
    return;
  }
  const FrameInterval elapsed = std::chrono::nanoseconds(since_last_frame_.nsecsElapsed());
  if (elapsed >= min_frame_interval_) {
    update();
    return;
  }
  // Timers count whole milliseconds: rounded up, the frame is never early.
  frame_timer_.start(std::chrono::ceil<std::chrono::milliseconds>(min_frame_interval_ - elapsed));
}

void RenderCanvas::paintGL() {
  // Whatever caused this frame, it is the one asked for: a timer still running would add another
  // before the interval is over.
  frame_timer_.stop();
  frame_pending_ = false;
  since_last_frame_.restart();
  if (!draw_function_) return;
  // Nothing may escape into Qt's event loop; a failed frame is logged and the next one tries anew.
  try {
    draw_function_();
  } catch (const std::exception& error) {
    logger().error(FRAME_FAILED, error.what());
  } catch (...) {
    logger().error(FRAME_FAILED, "unknown error");
  }
}

}  // namespace quarvel_visualizer::presentation::scene_graph
