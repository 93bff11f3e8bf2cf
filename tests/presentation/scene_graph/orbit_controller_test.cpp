#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"

using quarvel_visualizer::presentation::OpenGLMeshViewer;

namespace {

void mouse(QWidget& target, QEvent::Type type, Qt::MouseButton button, QPointF at) {
  QMouseEvent event(type, at, target.mapToGlobal(at), button,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button),
                    Qt::NoModifier);
  QApplication::sendEvent(&target, &event);
}

void drag(QWidget& target, Qt::MouseButton button, QPointF from, QPointF to) {
  mouse(target, QEvent::MouseButtonPress, button, from);
  mouse(target, QEvent::MouseMove, button, to);
  mouse(target, QEvent::MouseButtonRelease, button, to);
}

void wheel(QWidget& target, int notches) {
  QWheelEvent event({50, 50}, target.mapToGlobal(QPointF(50, 50)), {}, {0, 120 * notches}, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&target, &event);
}

}  // namespace

// The controller is reached through the canvas's own input events, as a person's mouse would.
TEST(OrbitController, DragsOrbitAndPanAndTheWheelZoomsTowardTheTarget) {
  OpenGLMeshViewer viewer;
  viewer.resize(200, 100);
  auto& camera = *viewer.camera;
  camera.local_position = QVector3D(0, 50, 100);
  camera.target = QVector3D(0, 0, 0);
  const float distance = camera.local_position.length();

  drag(*viewer._canvas, Qt::LeftButton, {100, 50}, {130, 40});
  EXPECT_NEAR(camera.local_position.length(), distance, 1e-3);
  EXPECT_GT((camera.local_position - QVector3D(0, 50, 100)).length(), 1.0f);
  EXPECT_EQ(camera.target, QVector3D(0, 0, 0));

  const QVector3D offset = camera.local_position - camera.target;
  drag(*viewer._canvas, Qt::RightButton, {100, 50}, {120, 50});
  EXPECT_GT(camera.target.length(), 1.0f);
  EXPECT_NEAR((camera.local_position - camera.target - offset).length(), 0.0f, 1e-3);

  const QVector3D target = camera.target;
  wheel(*viewer._canvas, 1);
  EXPECT_NEAR((camera.local_position - camera.target).length(), distance * 0.8f, 1e-2);
  EXPECT_EQ(camera.target, target);
  wheel(*viewer._canvas, -2);
  EXPECT_NEAR((camera.local_position - camera.target).length(), distance / 0.8f, 1e-2);

  // Dragging far upwards stops short of the pole instead of turning the view over.
  drag(*viewer._canvas, Qt::LeftButton, {100, 50}, {100, 5000});
  const QVector3D up_offset = (camera.local_position - camera.target).normalized();
  EXPECT_LT(std::abs(up_offset.y()), 1.0f);
  EXPECT_GT(std::abs(up_offset.y()), 0.99f);
}
