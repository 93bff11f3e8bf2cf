#pragma once

#include <QPointF>
#include <QVector3D>

#include <memory>
#include <optional>

#include "quarvel_visualizer/presentation/scene_graph/objects.hpp"
#include "quarvel_visualizer/presentation/scene_graph/renderer.hpp"

namespace quarvel_visualizer::presentation::scene_graph {

// Moves a camera around its target: dragging with the left button orbits, with the right button
// pans, and the wheel zooms toward the target. A press that completes a double-click starts a
// drag as any press does.
//
// Each wheel notch in brings the camera to 0.8 times its distance from the target, each notch
// out to 1.25 times. The distance stays within bounds: no farther than 1000 times the distance
// at which the camera was placed (fitted to the scene), no nearer than 1e-3, nor than 1e-4 times
// the target's distance from the origin. Notches beyond a bound are counted, not lost: the
// wheel changes nothing until as many have been turned back, and as many notches back as were
// turned return the camera to where it was. A camera placed anew by anyone else (its position or
// target changed outside this controller) is taken as it is, and the counting starts afresh.
//
// A step that would leave the camera not finite, or on its target, is refused: the camera keeps
// its last state. A camera that is already so is left alone. Never throws.
class OrbitController : public InputHandler {
 public:
  explicit OrbitController(std::shared_ptr<PerspectiveCamera> camera);

  bool handle_event(const QEvent& event, QSize logical_size) noexcept override;

 private:
  // The view as this controller last left the camera.
  struct View {
    QVector3D position;
    QVector3D target;
    // Unit vector from the target to the camera.
    QVector3D direction;
    // From the target to the camera, as last placed; the camera's own floats may round it.
    double distance;
    // The distance when the camera was placed by someone else: the zoom's bounds follow it.
    double placed_distance;
    // Wheel notches in (negative: out) since it was placed, those beyond a bound included.
    double notches_in;
  };

  // The view of the camera, taken afresh when someone else has moved it; none for a camera that
  // cannot be steered.
  View* current_view();
  // Puts the camera `distance` along the unit vector `direction` from `target`, unless that would
  // leave it not finite or on its target; gives whether it did.
  bool place(View& view, QVector3D target, QVector3D direction, double distance);

  bool orbit(QPointF delta);
  bool pan(QPointF delta, QSize logical_size);
  bool zoom(double steps);

  std::shared_ptr<PerspectiveCamera> camera_;
  std::optional<View> view_;
  Qt::MouseButton dragging_ = Qt::NoButton;
  QPointF last_position_;
};

}  // namespace quarvel_visualizer::presentation::scene_graph
