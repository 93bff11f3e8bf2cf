// The viewer in a real window on the virtual display: what a person would see.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QVariantMap>
#include <QWheelEvent>

#include <cmath>
#include <limits>

#include "presentation/gui_helpers.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/visualization/utils/mesh_conversion.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace qv = quarvel_visualizer::visualization;
using qp::OpenGLMeshViewer;

namespace {

const QColor kWindowColor(40, 90, 160);

// A closed box between `low` and `high` in model coordinates (third axis up).
qv::MeshData box(qv::Vertex low, qv::Vertex high) {
  qv::MeshData mesh;
  for (int i = 0; i < 8; ++i) {
    mesh.vertices.push_back(
        {(i & 1) ? high[0] : low[0], (i & 2) ? high[1] : low[1], (i & 4) ? high[2] : low[2]});
  }
  mesh.faces = {{0, 1, 3}, {0, 3, 2}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 3, 7}, {1, 7, 5}};
  return mesh;
}

// Converts the meshes as the scene publisher does and feeds their records to the viewer.
void show_meshes(OpenGLMeshViewer& viewer, const std::vector<qv::MeshData>& meshes,
                 const qv::MeshColors& colors) {
  const auto scene = qv::convert_meshes_to_geometries(meshes, colors, /*swap_axes=*/false);
  qp::CoordinateLists vertices, normals;
  qp::IndexLists indices;
  QVariantList entries;
  for (const auto& g : scene.geometries) {
    vertices.push_back(g.vertices);
    normals.push_back(g.normals);
    indices.push_back(g.faces);
    entries.push_back(QVariantMap{{"color", QString::fromStdString(g.color)}, {"opacity", g.opacity}});
  }
  viewer.apply_mesh_data(vertices, normals, indices, entries);
}

// Where a model point appears in the canvas, as the viewer's camera sees it.
QPoint pixel_of(const OpenGLMeshViewer& viewer, qv::Vertex model) {
  const QVector3D display{float(model[0]), float(model[2]), float(-model[1])};
  const QMatrix4x4 view_projection =
      viewer.camera->projection_matrix(1.0f, 1e6f) * viewer.camera->view_matrix();
  const QVector3D ndc = view_projection.map(display);
  return QPoint(int((ndc.x() + 1.0f) / 2.0f * float(viewer._canvas->width())),
                int((1.0f - ndc.y()) / 2.0f * float(viewer._canvas->height())));
}

// What the window shows once a frame has been drawn after the last change.
QImage grab_next_frame(OpenGLMeshViewer& viewer) {
  // A frame already asked for is the one waited for; otherwise this asks for one.
  viewer._request_draw();
  EXPECT_TRUE(qv_test::process_events_until([&] { return !viewer._draw_scheduled; }));
  return viewer._canvas->grabFramebuffer();
}

int brightness(QColor c) {
  return c.red() + c.green() + c.blue();
}

bool near_color(QColor a, QColor b, int tolerance = 1) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// The pixels that are not of the window colour: what the scene covers.
int scene_pixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += !near_color(image.pixelColor(x, y), kWindowColor, 2);
  }
  return count;
}

// One event a notch on the middle of the canvas, as a wheel sends them; positive notches zoom in.
void turn_wheel(OpenGLMeshViewer& viewer, int notches) {
  const QPointF at(viewer._canvas->width() / 2.0, viewer._canvas->height() / 2.0);
  const int step = notches > 0 ? 1 : -1;
  for (int i = 0; i != notches; i += step) {
    QWheelEvent event(at, viewer._canvas->mapToGlobal(at), {}, {0, 120 * step}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer._canvas, &event);
  }
}

class ViewerWindow : public testing::Test {
 protected:
  void SetUp() override {
    QPalette palette = viewer.palette();
    palette.setColor(QPalette::Window, kWindowColor);
    viewer.setPalette(palette);
    viewer.resize(320, 240);
  }
  OpenGLMeshViewer viewer;
};

}  // namespace

TEST_F(ViewerWindow, ShowsALitBoxBehindATranslucentSlabOnThePaletteColour) {
  // Fed before the window exists: the buffers reach the GPU with the first frame.
  show_meshes(viewer, {box({0, 0, 0}, {100, 100, 100}), box({50, 0, 150}, {250, 100, 160})},
              {{"mesh_0", {"#c08040", 1.0}}, {"mesh_1", {"#ffffff", 0.5}}});
  ASSERT_EQ(viewer._transparent_meshes->size(), 1u);
  ASSERT_TRUE(qv_test::show_on_screen(viewer, *viewer._canvas));
  const QImage image = grab_next_frame(viewer);
  ASSERT_EQ(image.size(), QSize(320, 240));

  EXPECT_TRUE(near_color(image.pixelColor(2, 2), kWindowColor))
      << image.pixelColor(2, 2).name().toStdString();

  // The camera looks down from the model's +y side: the top and the +y side face are seen, lit
  // differently, both in the box's colour.
  const QColor top = image.pixelColor(pixel_of(viewer, {25, 50, 100}));
  const QColor side = image.pixelColor(pixel_of(viewer, {25, 100, 50}));
  for (const QColor& face : {top, side}) {
    EXPECT_GT(face.red(), face.green()) << face.name().toStdString();
    EXPECT_GT(face.green(), face.blue()) << face.name().toStdString();
  }
  EXPECT_GT(brightness(top), brightness(side) + 60)
      << top.name().toStdString() << " " << side.name().toStdString();

  // The slab lets through what lies behind it: the background in one place, the box in another.
  const QColor over_background = image.pixelColor(pixel_of(viewer, {225, 50, 160}));
  const QColor over_box = image.pixelColor(pixel_of(viewer, {75, 90, 160}));
  const QColor behind[] = {kWindowColor, top};
  const QColor seen[] = {over_background, over_box};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    for (auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
      const int through = (seen[i].*channel)(), back = (behind[i].*channel)();
      // Whitened, yet not white: blended half and half with what is behind.
      EXPECT_LT(through, 250) << seen[i].name().toStdString();
      if (back < 200) {
        EXPECT_GT(through, back + 20) << seen[i].name().toStdString();
      }
    }
  }
  EXPECT_FALSE(near_color(over_background, over_box, 20));

  viewer.clear_scene();
  const QImage cleared = grab_next_frame(viewer);
  for (int y = 0; y < cleared.height(); y += 4) {
    for (int x = 0; x < cleared.width(); x += 4) {
      ASSERT_TRUE(near_color(cleared.pixelColor(x, y), kWindowColor)) << x << "," << y;
    }
  }
}

TEST_F(ViewerWindow, EveryNewSceneShowsItsOwnMeshesOnly) {
  // The GPU copies of one scene are refilled with the data of the next: an opaque box takes the
  // place of a translucent slab and so loses its vertex colours, then a slab takes the place of
  // a box and gains them.
  show_meshes(viewer, {box({0, 0, 0}, {100, 100, 100}), box({150, 0, 0}, {250, 100, 10})},
              {{"mesh_0", {"#c08040", 1.0}}, {"mesh_1", {"#ffffff", 0.5}}});
  ASSERT_TRUE(qv_test::show_on_screen(viewer, *viewer._canvas));
  const QPoint left = pixel_of(viewer, {50, 50, 100});
  const QPoint right = pixel_of(viewer, {200, 50, 100});
  ASSERT_FALSE(near_color(grab_next_frame(viewer).pixelColor(left), kWindowColor, 20));

  show_meshes(viewer, {box({150, 0, 0}, {250, 100, 100})}, {{"mesh_0", {"#ff0000", 1.0}}});
  QImage image = grab_next_frame(viewer);
  EXPECT_TRUE(near_color(image.pixelColor(left), kWindowColor))
      << image.pixelColor(left).name().toStdString();
  const QColor red = image.pixelColor(right);
  EXPECT_GT(red.red(), red.green() + 60) << red.name().toStdString();
  EXPECT_GT(red.red(), red.blue() + 60) << red.name().toStdString();

  show_meshes(viewer, {box({0, 0, 90}, {100, 100, 100})}, {{"mesh_0", {"#00ff00", 0.5}}});
  image = grab_next_frame(viewer);
  EXPECT_TRUE(near_color(image.pixelColor(right), kWindowColor))
      << image.pixelColor(right).name().toStdString();
  // Half the window colour, half lit green.
  const QColor green = image.pixelColor(left);
  EXPECT_GT(green.green(), kWindowColor.green() + 20) << green.name().toStdString();
  EXPECT_LT(green.red(), kWindowColor.red() + 20) << green.name().toStdString();
  EXPECT_LT(green.blue(), kWindowColor.blue()) << green.name().toStdString();
}

TEST_F(ViewerWindow, AMeshWithAVertexThatIsNotANumberLeavesTheNextMeshAndSceneInView) {
  qv::MeshData broken = box({0, 0, 0}, {100, 100, 100});
  broken.vertices[0][0] = std::numeric_limits<double>::quiet_NaN();
  show_meshes(viewer, {broken, box({200, 0, 0}, {300, 100, 100})},
              {{"mesh_0", {"#c08040", 1.0}}, {"mesh_1", {"#c08040", 1.0}}});
  ASSERT_TRUE(qv_test::show_on_screen(viewer, *viewer._canvas));
  const QVector3D eye = viewer.camera->local_position;
  ASSERT_TRUE(std::isfinite(eye.x()) && std::isfinite(eye.y()) && std::isfinite(eye.z()));
  const QPoint top_of_box = pixel_of(viewer, {250, 50, 100});
  const QColor seen = grab_next_frame(viewer).pixelColor(top_of_box);
  EXPECT_FALSE(near_color(seen, kWindowColor, 20)) << seen.name().toStdString();

  // The next scene, fed without clearing, is seen through the same camera.
  show_meshes(viewer, {box({200, 0, 0}, {300, 100, 100})}, {{"mesh_0", {"#ff0000", 1.0}}});
  const QColor red = grab_next_frame(viewer).pixelColor(top_of_box);
  EXPECT_GT(red.red(), red.green() + 60) << red.name().toStdString();
  EXPECT_GT(red.red(), red.blue() + 60) << red.name().toStdString();
}

TEST_F(ViewerWindow, AnOpacityAtTheThresholdOrAboveIsDrawnOpaque) {
  show_meshes(viewer, {box({0, 0, 0}, {100, 100, 100})}, {{"mesh_0", {"#c08040", 1.0}}});
  ASSERT_TRUE(qv_test::show_on_screen(viewer, *viewer._canvas));
  for (const double opacity : {1.0, 0.9995, 0.999}) {
    SCOPED_TRACE(opacity);
    show_meshes(viewer, {box({0, 0, 0}, {100, 100, 100})}, {{"mesh_0", {"#c08040", opacity}}});
    ASSERT_EQ(viewer._opaque_meshes->size(), 1u);
    // Drawn opaque, the box hides its own far faces: the top is seen, lit brighter than the side.
    const QImage image = grab_next_frame(viewer);
    const QColor top = image.pixelColor(pixel_of(viewer, {25, 50, 100}));
    const QColor side = image.pixelColor(pixel_of(viewer, {25, 100, 50}));
    EXPECT_GT(brightness(top), brightness(side) + 60)
        << top.name().toStdString() << " " << side.name().toStdString();
  }
}

TEST_F(ViewerWindow, ZoomingFarOutAndAsFarBackShowsTheSceneAsBefore) {
  show_meshes(viewer, {box({0, 0, 0}, {100, 100, 100})}, {{"mesh_0", {"#c08040", 1.0}}});
  ASSERT_TRUE(qv_test::show_on_screen(viewer, *viewer._canvas));
  const QImage first = grab_next_frame(viewer);
  const int shown = scene_pixels(first);
  ASSERT_GT(shown, 1000);

  // Far beyond where the scene shrinks to a dot, and beyond where a float distance overflows.
  turn_wheel(viewer, -450);
  EXPECT_LT(scene_pixels(grab_next_frame(viewer)), shown / 100);
  turn_wheel(viewer, 450);
  const QImage back = grab_next_frame(viewer);
  int differing = 0;
  for (int y = 0; y < back.height(); ++y) {
    for (int x = 0; x < back.width(); ++x)
      differing += !near_color(back.pixelColor(x, y), first.pixelColor(x, y), 8);
  }
  EXPECT_NEAR(scene_pixels(back), shown, shown / 100);
  EXPECT_LT(differing, shown / 100);
}

TEST(ViewerWindowMove, MeshesSurviveTheCanvasMovingToAnotherWindow) {
  QWidget second_window;
  QWidget first_window;
  for (QWidget* window : {&first_window, &second_window}) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, kWindowColor);
    window->setPalette(palette);
    window->resize(320, 240);
  }
  auto* viewer = new OpenGLMeshViewer(&first_window);
  viewer->resize(320, 240);
  show_meshes(*viewer, {box({0, 0, 0}, {100, 100, 100})}, {{"mesh_0", {"#c08040", 1.0}}});
  ASSERT_TRUE(qv_test::show_on_screen(first_window, *viewer->_canvas));
  const QPoint centre = pixel_of(*viewer, {50, 50, 100});
  ASSERT_FALSE(near_color(grab_next_frame(*viewer).pixelColor(centre), kWindowColor, 20));

  // Another top-level window gives the canvas a new OpenGL context; the buffers go with the old
  // one and are uploaded again into the new one.
  viewer->setParent(&second_window);
  viewer->show();
  ASSERT_TRUE(qv_test::show_on_screen(second_window, *viewer->_canvas));
  const QImage image = grab_next_frame(*viewer);
  EXPECT_FALSE(near_color(image.pixelColor(centre), kWindowColor, 20))
      << image.pixelColor(centre).name().toStdString();
}
