#pragma once

#include <QElapsedTimer>
#include <QOpenGLWidget>

#include <chrono>
#include <functional>

namespace quarvel_visualizer::presentation::scene_graph {

// The drawing surface: an OpenGL 3.3 core widget that draws a frame when one is asked for, at
// most `max_fps` a second, by calling the registered draw function with the context current.
// Frames Qt draws for its own reasons (expose, resize) call it as well.
class RenderCanvas : public QOpenGLWidget {
  Q_OBJECT

 public:
  RenderCanvas(QWidget* parent, int max_fps);

  // Registers `draw_function` and asks for a frame.
  void request_draw(std::function<void()> draw_function);
  // Asks for a frame of the registered draw function; requests before that frame merge into it.
  void request_draw();

 protected:
  void paintGL() override;

 private:
  std::function<void()> draw_function_;
  std::chrono::milliseconds min_frame_interval_;
  QElapsedTimer since_last_frame_;
  bool frame_pending_ = false;
};

}  // namespace quarvel_visualizer::presentation::scene_graph
