#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "presentation/gui_helpers.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/presentation/scene_graph/orbit_controller.hpp"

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

namespace {

namespace sg = quarvel_visualizer::presentation::scene_graph;

// The canvas size the controller is told about; only panning reads it.
const QSize kCanvas(200, 100);

bool is_finite(QVector3D v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

// Taken in double precision, so that it is exact for any two finite floats.
double distance_between(QVector3D a, QVector3D b) {
  return std::hypot(double(a.x()) - double(b.x()), double(a.y()) - double(b.y()),
                    double(a.z()) - double(b.z()));
}

// A camera steered by its controller alone, with the events the canvas would pass on. After every
// event the camera must still be one that can be drawn: finite and off its target.
class Steering {
 public:
  Steering(QVector3D target, QVector3D offset)
      : camera_(std::make_shared<sg::PerspectiveCamera>(45.0f, 2.0f)), controller_(camera_) {
    camera_->target = target;
    camera_->local_position = target + offset;
  }

  // One event a notch, as a wheel sends them; positive notches zoom in.
  void turn(int notches) {
    const int step = notches > 0 ? 1 : -1;
    for (int i = 0; i != notches; i += step) {
      QWheelEvent event({100, 50}, {100, 50}, {}, {0, 120 * step}, Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      send(event);
    }
  }

  void drag(Qt::MouseButton button, QPointF by) {
    const QPointF from(100, 50);
    send(QMouseEvent(QEvent::MouseButtonPress, from, from, button, button, Qt::NoModifier));
    send(QMouseEvent(QEvent::MouseMove, from + by, from + by, Qt::NoButton, button, Qt::NoModifier));
    send(QMouseEvent(QEvent::MouseButtonRelease, from + by, from + by, button, Qt::NoButton, Qt::NoModifier));
  }

  const sg::PerspectiveCamera& camera() const { return *camera_; }
  double distance() const { return distance_between(camera_->local_position, camera_->target); }
  // Empty while every event left a camera that can be drawn.
  const std::string& first_fault() const { return fault_; }

 private:
  void send(const QEvent& event) {
    controller_.handle_event(event, kCanvas);
    ++events_;
    const QVector3D p = camera_->local_position, t = camera_->target;
    if (fault_.empty() && (!is_finite(p) || !is_finite(t) || p == t)) {
      fault_ = "event " + std::to_string(events_) + " left the camera at (" + std::to_string(p.x()) + ", " +
               std::to_string(p.y()) + ", " + std::to_string(p.z()) + ") looking at (" +
               std::to_string(t.x()) + ", " + std::to_string(t.y()) + ", " + std::to_string(t.z()) + ")";
    }
  }

  std::shared_ptr<sg::PerspectiveCamera> camera_;
  sg::OrbitController controller_;
  int events_ = 0;
  std::string fault_;
};

// Where the controller promises to put the camera `notches` wheel notches (positive: in) from
// where it was placed, `placed` from its target: 0.8 times as far a notch in, 1.25 times a notch
// out, never farther than 1000 times `placed`, never nearer than 1e-3 nor than 1e-4 times the
// target's distance from the origin.
double promised_distance(double placed, int notches, QVector3D target) {
  const double wanted = notches > 0 ? placed * std::pow(0.8, notches) : placed * std::pow(1.25, -notches);
  const double nearest = std::max(1e-3, 1e-4 * double(target.length()));
  const double farthest = std::max(1000.0 * placed, nearest);
  return std::clamp(wanted, nearest, farthest);
}

// What a camera `distance` from a target at `target` can be placed to in single precision.
double placement_tolerance(double distance, QVector3D target) {
  return 1e-5 * distance + 8.0 * std::numeric_limits<float>::epsilon() * (double(target.length()) + distance);
}

}  // namespace

// As many notches back return to the view that was left, however far the wheel went: the
// distance stays between its bounds, and notches beyond a bound are counted, not lost.
TEST(OrbitController, TheWheelStaysWithinItsBoundsAndAsManyNotchesBackReturnTheView) {
  struct Trip {
    const char* what;
    QVector3D target;
    QVector3D offset;  // of the camera from its target, as it was placed
    int notches;       // turned one way, then as many back; positive: in first
  };
  const QVector3D origin(0, 0, 0), far_away(2e6f, 300.0f, -1.5e6f), huge(3e7f, 1e6f, -2e7f),
      tiny(0.002f, 0.001f, -0.003f);
  const QVector3D framed(0, 1500, 1500), huge_view(0, 5e7f, 5e7f), tiny_view(0, 0.01f, 0.01f);
  const Trip trips[] = {
      {"a few notches out", origin, framed, -5},
      {"out to just short of the far bound", origin, framed, -30},
      {"out past the far bound", origin, framed, -40},
      {"out past where a float distance overflows", origin, framed, -450},
      {"a free-spinning wheel out", origin, framed, -10000},
      {"a few notches in", origin, framed, 5},
      {"in past the near bound", origin, framed, 100},
      {"a free-spinning wheel in", origin, framed, 10000},
      {"in on a scene far from the origin", far_away, framed, 10000},
      {"out on a huge scene", huge, huge_view, -450},
      {"in on a huge scene", huge, huge_view, 10000},
      {"out on a tiny scene", tiny, tiny_view, -450},
      {"in on a tiny scene", tiny, tiny_view, 10000},
  };
  for (const Trip& trip : trips) {
    SCOPED_TRACE(trip.what);
    Steering steering(trip.target, trip.offset);
    const double placed = steering.distance();

    steering.turn(trip.notches);
    const double there = promised_distance(placed, trip.notches, trip.target);
    EXPECT_NEAR(steering.distance(), there, placement_tolerance(there, trip.target));
    steering.turn(-trip.notches);

    EXPECT_EQ(steering.first_fault(), "");
    EXPECT_EQ(steering.camera().target, trip.target);
    const QVector3D offset = steering.camera().local_position - steering.camera().target;
    EXPECT_NEAR(distance_between(offset, trip.offset), 0.0, placement_tolerance(placed, trip.target))
        << "offset (" << offset.x() << ", " << offset.y() << ", " << offset.z() << ")";
  }
}

// Orbiting and panning a camera zoomed far out, or placed near the largest float, never leave
// it where nothing can be drawn: a step that would is refused and the camera stays as it was.
TEST(OrbitController, NoDragOrNotchLeavesACameraThatCannotBeDrawn) {
  struct Walk {
    const char* what;
    QVector3D offset;  // of the camera from the origin, its target
    std::function<void(Steering&)> steps;
    bool returns;  // to the distance it was placed at, looking at the same target
  };
  const QVector3D framed(0, 1500, 1500), near_float_limit(0, 2e37f, 2e37f);
  const Walk walks[] = {
      {"10,000 notches out, an orbit, 10,000 back", framed,
       [](Steering& s) {
         s.turn(-10000);
         s.drag(Qt::LeftButton, {40, -20});
         s.turn(10000);
       },
       true},
      {"10,000 notches out, then a pan", framed,
       [](Steering& s) {
         s.turn(-10000);
         s.drag(Qt::RightButton, {60, 30});
       },
       false},
      {"placed near the largest float, 20 notches out and back", near_float_limit,
       [](Steering& s) {
         s.turn(-20);
         s.turn(20);
       },
       true},
      {"placed near the largest float, 20 notches out, a pan and an orbit", near_float_limit,
       [](Steering& s) {
         s.turn(-20);
         s.drag(Qt::RightButton, {100, 50});
         s.drag(Qt::LeftButton, {50, 50});
       },
       false},
  };
  for (const Walk& walk : walks) {
    SCOPED_TRACE(walk.what);
    Steering steering({0, 0, 0}, walk.offset);
    const double placed = steering.distance();
    walk.steps(steering);
    EXPECT_EQ(steering.first_fault(), "");
    if (walk.returns) {
      EXPECT_EQ(steering.camera().target, QVector3D(0, 0, 0));
      EXPECT_NEAR(steering.distance(), placed, placement_tolerance(placed, {0, 0, 0}));
    }
  }
}

namespace {

// Presses, moves and releases on the window system's road into the viewer's window, where Qt
// itself tells a double-click from a press by the time stamps and places it compares. The stamps
// are this pointer's own, kept clear of those QTest hands out before and after.
class Pointer {
 public:
  explicit Pointer(QWindow& window) : window_(window), time_(QTest::lastMouseTimestamp + 10 * interval()) {}
  ~Pointer() { QTest::lastMouseTimestamp = time_ + 10 * interval(); }
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;

  void press(Qt::MouseButton button, QPoint at) {
    buttons_ |= button;
    send(QEvent::MouseButtonPress, button, at);
  }
  void release(Qt::MouseButton button, QPoint at) {
    buttons_ &= ~button;
    send(QEvent::MouseButtonRelease, button, at);
  }
  void move_to(QPoint at) { send(QEvent::MouseMove, Qt::NoButton, at); }
  // Long enough for the next press to be a press of its own, not the second of a double-click.
  void pause() { time_ += 2 * interval(); }

 private:
  static int interval() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }
  void send(QEvent::Type type, Qt::MouseButton button, QPoint at) {
    time_ += 10;
    qt_handleMouseEvent(&window_, at, window_.mapToGlobal(QPointF(at)), buttons_, button, type,
                        Qt::NoModifier, time_);
    QCoreApplication::processEvents();
  }

  QWindow& window_;
  int time_;
  Qt::MouseButtons buttons_ = Qt::NoButton;
};

// Counts the double-clicks that reach a widget.
class DoubleClickCounter : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    count += event->type() == QEvent::MouseButtonDblClick;
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

// A press soon after a click reaches the canvas as a double-click; the drag that follows it is
// a drag all the same.
TEST(OrbitController, APressThatCompletesADoubleClickStartsADragAsAPlainPressDoes) {
  struct Row {
    Qt::MouseButton button;
    const char* drag;
  };
  for (const Row row : {Row{Qt::LeftButton, "orbit"}, Row{Qt::RightButton, "pan"}}) {
    SCOPED_TRACE(row.drag);
    // A click, then a press that drags from the same place: after a pause, or at once.
    const auto drag_after_a_click = [&](bool at_once, int expected_double_clicks) {
      OpenGLMeshViewer viewer;
      viewer.resize(200, 100);
      viewer.camera->local_position = QVector3D(0, 50, 100);
      viewer.camera->target = QVector3D(0, 0, 0);
      EXPECT_TRUE(qv_test::show_on_screen(viewer, *viewer._canvas));
      DoubleClickCounter double_clicks;
      viewer._canvas->installEventFilter(&double_clicks);
      {
        Pointer pointer(*viewer.windowHandle());
        pointer.press(row.button, {100, 50});
        pointer.release(row.button, {100, 50});
        if (!at_once) pointer.pause();
        pointer.press(row.button, {100, 50});
        pointer.move_to({140, 60});
        pointer.release(row.button, {140, 60});
      }
      EXPECT_EQ(double_clicks.count, expected_double_clicks);
      return std::pair{viewer.camera->local_position, viewer.camera->target};
    };
    const auto [plain_position, plain_target] = drag_after_a_click(false, 0);
    ASSERT_GT((plain_position - QVector3D(0, 50, 100)).length(), 1.0f);
    const auto [quick_position, quick_target] = drag_after_a_click(true, 1);
    EXPECT_NEAR((quick_position - plain_position).length(), 0.0f, 1e-3f);
    EXPECT_NEAR((quick_target - plain_target).length(), 0.0f, 1e-3f);
  }
}
