#include "quarvel_visualizer/presentation/scene_graph/orbit_controller.hpp"

#include <QMouseEvent>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quarvel_visualizer::presentation::scene_graph {

namespace {

constexpr double RADIANS_PER_PIXEL = 0.01;
// Keeps the camera off the poles, where the up direction would be undefined.
constexpr double POLE_MARGIN = 0.01;
// One wheel notch brings the camera this much closer to its target.
constexpr double ZOOM_PER_STEP = 0.8;
constexpr float MIN_DISTANCE = 1e-3f;

}  // namespace

OrbitController::OrbitController(std::shared_ptr<PerspectiveCamera> camera) : camera_(std::move(camera)) {}

bool OrbitController::handle_event(const QEvent& event, QSize logical_size) {
  switch (event.type()) {
    case QEvent::MouseButtonPress: {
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
      if (dragging_ == Qt::LeftButton) {
        orbit(delta);
      } else {
        pan(delta, logical_size);
      }
      return true;
    }
    case QEvent::Wheel: {
      const double steps = static_cast<const QWheelEvent&>(event).angleDelta().y() / 120.0;
      if (steps == 0.0) return false;
      zoom(steps);
      return true;
    }
    default:
      return false;
  }
}

void OrbitController::orbit(QPointF delta) {
  const QVector3D offset = camera_->local_position - camera_->target;
  const double radius = offset.length();
  if (radius == 0.0) return;
  double azimuth = std::atan2(offset.x(), offset.z());
  double polar = std::acos(std::clamp(offset.y() / radius, -1.0, 1.0));
  azimuth -= delta.x() * RADIANS_PER_PIXEL;
  polar = std::clamp(polar - delta.y() * RADIANS_PER_PIXEL, POLE_MARGIN, std::numbers::pi - POLE_MARGIN);
  const QVector3D moved(static_cast<float>(radius * std::sin(polar) * std::sin(azimuth)),
                        static_cast<float>(radius * std::cos(polar)),
                        static_cast<float>(radius * std::sin(polar) * std::cos(azimuth)));
  camera_->local_position = camera_->target + moved;
}

void OrbitController::pan(QPointF delta, QSize logical_size) {
  const QVector3D forward = camera_->target - camera_->local_position;
  const float distance = forward.length();
  if (distance == 0.0f || logical_size.height() <= 0) return;
  const QVector3D right = QVector3D::crossProduct(forward, PerspectiveCamera::up).normalized();
  const QVector3D up = QVector3D::crossProduct(right, forward).normalized();
  // The scene under the cursor follows it at the target's depth.
  const float per_pixel = 2.0f * distance * std::tan(qDegreesToRadians(camera_->fov) / 2.0f) /
                          static_cast<float>(logical_size.height());
  const QVector3D shift =
      (right * -static_cast<float>(delta.x()) + up * static_cast<float>(delta.y())) * per_pixel;
  camera_->local_position += shift;
  camera_->target += shift;
}

void OrbitController::zoom(double steps) {
  const QVector3D offset = camera_->local_position - camera_->target;
  const float distance =
      std::max(offset.length() * static_cast<float>(std::pow(ZOOM_PER_STEP, steps)), MIN_DISTANCE);
  camera_->local_position = camera_->target + offset.normalized() * distance;
}

}  // namespace quarvel_visualizer::presentation::scene_graph
