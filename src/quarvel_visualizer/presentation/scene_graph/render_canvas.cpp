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
    : QOpenGLWidget(parent), min_frame_interval_(std::chrono::milliseconds(1000 / max_fps)) {
  QSurfaceFormat format;
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setDepthBufferSize(24);
  setFormat(format);
}

void RenderCanvas::request_draw(std::function<void()> draw_function) {
  draw_function_ = std::move(draw_function);
  request_draw();
}

void RenderCanvas::request_draw() {
  if (frame_pending_) return;
  frame_pending_ = true;
  const auto elapsed =
      std::chrono::milliseconds(since_last_frame_.isValid() ? since_last_frame_.elapsed() : 0);
  if (!since_last_frame_.isValid() || elapsed >= min_frame_interval_) {
    update();
    return;
  }
  QTimer::singleShot(min_frame_interval_ - elapsed, this, [this] { update(); });
}

void RenderCanvas::paintGL() {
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
