#include "quarvel_visualizer/presentation/scene_graph/orbit_controller.hpp"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quarvel_visualizer::presentation::scene_graph {

namespace {

constexpr double RADIANS_PER_PIXEL = 0.01;
// Keeps the camera off the poles, where the up direction would be undefined.
constexpr double POLE_MARGIN = 0.01;
// One wheel notch brings the camera this much closer to its target.
constexpr double ZOOM_PER_STEP = 0.8;
// The camera is placed so as to frame the scene: a thousand times as far, the whole scene covers
// about one pixel, so going farther shows nothing more, while a distance left to grow overflows
// into a camera that draws nothing ever again.
constexpr double FARTHEST_PER_PLACED_DISTANCE = 1000.0;
// Qt takes a vector whose components all lie within 1e-5 of zero for no direction at all (a view
// matrix made from it is left the identity); the camera stays well clear of that.
constexpr double MIN_DISTANCE = 1e-3;
// A float holds about seven digits of the target's coordinates: nearer than this share of the
// target's distance from the origin, the camera would lie only a few thousand float steps from
// its target, its direction coarsening, and nearer still on the target itself, where the zoom has
// no direction left to move along.
constexpr double NEAREST_PER_TARGET_DISTANCE = 1e-4;

bool is_finite(QVector3D v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// In double precision: exact enough for any two finite floats, however far apart.
double distance_between(QVector3D a, QVector3D b) {
  return std::hypot(double(a.x()) - double(b.x()), double(a.y()) - double(b.y()),
                    double(a.z()) - double(b.z()));
}

// The point as floats; none when a coordinate is not finite or beyond the float range.
std::optional<QVector3D> to_floats(double x, double y, double z) {
  constexpr double largest = std::numeric_limits<float>::max();
  for (const double c : {x, y, z}) {
    if (!(std::abs(c) <= largest)) return std::nullopt;
  }
  return QVector3D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

}  // namespace

OrbitController::OrbitController(std::shared_ptr<PerspectiveCamera> camera) : camera_(std::move(camera)) {}

bool OrbitController::handle_event(const QEvent& event, QSize logical_size) noexcept {
  switch (event.type()) {
    // A quick second press comes as a double-click only; it starts a drag all the same.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto& mouse = static_cast<const QMouseEvent&>(event);
      if (dragging_ == Qt::NoButton &&
          (mouse.button() == Qt::LeftButton || mouse.button() == Qt::RightButton)) {
        dragging_ = mouse.button();
        last_position_ = mouse.position();
      }
      return false;
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<const QMouseEvent&>(event).button() == dragging_) dragging_ = Qt::NoButton;
      return false;
    case QEvent::MouseMove: {
      if (dragging_ == Qt::NoButton) return false;
      const auto& mouse = static_cast<const QMouseEvent&>(event);
      const QPointF delta = mouse.position() - last_position_;
      last_position_ = mouse.position();
      return dragging_ == Qt::LeftButton ? orbit(delta) : pan(delta, logical_size);
    }
    case QEvent::Wheel: {
      const double steps = static_cast<const QWheelEvent&>(event).angleDelta().y() / 120.0;
      if (steps == 0.0) return false;
      return zoom(steps);
    }
    default:
      return false;
  }
}

OrbitController::View* OrbitController::current_view() {
  const QVector3D position = camera_->local_position;
  const QVector3D target = camera_->target;
  if (view_ && view_->position == position && view_->target == target) return &*view_;
  view_.reset();
  if (!is_finite(position) || !is_finite(target)) return nullptr;
  const double distance = distance_between(position, target);
  if (distance == 0.0) return nullptr;
  const QVector3D direction(static_cast<float>((double(position.x()) - double(target.x())) / distance),
                            static_cast<float>((double(position.y()) - double(target.y())) / distance),
                            static_cast<float>((double(position.z()) - double(target.z())) / distance));
  view_ = View{position, target, direction, distance, distance, 0.0};
  return &*view_;
}

bool OrbitController::place(View& view, QVector3D target, QVector3D direction, double distance) {
  const auto position = to_floats(double(target.x()) + double(direction.x()) * distance,
                                  double(target.y()) + double(direction.y()) * distance,
                                  double(target.z()) + double(direction.z()) * distance);
  if (!position || *position == target) return false;
  camera_->local_position = *position;
  camera_->target = target;
  view.position = *position;
  view.target = target;
  view.direction = direction;
  view.distance = distance;
  return true;
}

bool OrbitController::orbit(QPointF delta) {
  View* view = current_view();
  if (!view) return false;
  const QVector3D d = view->direction;
  double azimuth = std::atan2(d.x(), d.z());
  double polar = std::acos(std::clamp(double(d.y()), -1.0, 1.0));
  azimuth -= delta.x() * RADIANS_PER_PIXEL;
  polar = std::clamp(polar - delta.y() * RADIANS_PER_PIXEL, POLE_MARGIN, std::numbers::pi - POLE_MARGIN);
  const QVector3D direction(static_cast<float>(std::sin(polar) * std::sin(azimuth)),
                            static_cast<float>(std::cos(polar)),
                            static_cast<float>(std::sin(polar) * std::cos(azimuth)));
  return place(*view, view->target, direction, view->distance);
}

bool OrbitController::pan(QPointF delta, QSize logical_size) {
  View* view = current_view();
  if (!view || logical_size.height() <= 0) return false;
  const QVector3D forward = -view->direction;
  const QVector3D right = QVector3D::crossProduct(forward, PerspectiveCamera::up).normalized();
  const QVector3D up = QVector3D::crossProduct(right, forward).normalized();
  // The scene under the cursor follows it at the target's depth.
  const double per_pixel =
      2.0 * view->distance * std::tan(qDegreesToRadians(double(camera_->fov)) / 2.0) / logical_size.height();
  const double across = -delta.x() * per_pixel;
  const double upwards = delta.y() * per_pixel;
  const QVector3D t = view->target;
  const auto target = to_floats(double(t.x()) + double(right.x()) * across + double(up.x()) * upwards,
                                double(t.y()) + double(right.y()) * across + double(up.y()) * upwards,
                                double(t.z()) + double(right.z()) * across + double(up.z()) * upwards);
  if (!target) return false;
  return place(*view, *target, view->direction, view->distance);
}

bool OrbitController::zoom(double steps) {
  View* view = current_view();
  if (!view) return false;
  view->notches_in += steps;
  const double wanted = view->placed_distance * std::pow(ZOOM_PER_STEP, view->notches_in);
  const double nearest =
      std::max(MIN_DISTANCE, NEAREST_PER_TARGET_DISTANCE * distance_between(view->target, {}));
  const double farthest = std::max(view->placed_distance * FARTHEST_PER_PLACED_DISTANCE, nearest);
  const double distance = std::clamp(wanted, nearest, farthest);
  if (distance == view->distance) return false;
  return place(*view, view->target, view->direction, distance);
}

}  // namespace quarvel_visualizer::presentation::scene_graph
