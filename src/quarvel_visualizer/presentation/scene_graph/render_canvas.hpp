#pragma once

#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QTimer>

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
  using FrameInterval = std::chrono::duration<double, std::milli>;

  std::function<void()> draw_function_;
  // A second divided by the cap, exactly: 16.67 ms, not 16, for 60 frames a second.
  FrameInterval min_frame_interval_;
  QElapsedTimer since_last_frame_;
  // Holds a frame asked for too soon after the last one.
  QTimer frame_timer_;
  bool frame_pending_ = false;
};

}  // namespace quarvel_visualizer::presentation::scene_graph
