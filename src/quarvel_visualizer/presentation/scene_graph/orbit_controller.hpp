#pragma once

#include <QPointF>

#include <memory>

#include "quarvel_visualizer/presentation/scene_graph/objects.hpp"
#include "quarvel_visualizer/presentation/scene_graph/renderer.hpp"

namespace quarvel_visualizer::presentation::scene_graph {

// Moves a camera around its target: dragging with the left button orbits, with the right button
// pans, and the wheel zooms toward the target.
class OrbitController : public InputHandler {
 public:
  explicit OrbitController(std::shared_ptr<PerspectiveCamera> camera);

  bool handle_event(const QEvent& event, QSize logical_size) override;

 private:
  void orbit(QPointF delta);
  void pan(QPointF delta, QSize logical_size);
  void zoom(double steps);

  std::shared_ptr<PerspectiveCamera> camera_;
  Qt::MouseButton dragging_ = Qt::NoButton;
  QPointF last_position_;
};

}  // namespace quarvel_visualizer::presentation::scene_graph
