#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/support/logging.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QPalette>

#include <cmath>
#include <limits>

#include "presentation/gui_helpers.hpp"
#include "quarvel_visualizer/presentation/config.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace sg = quarvel_visualizer::presentation::scene_graph;
using qp::ColorTuple;
using qp::OpenGLMeshViewer;

namespace {

using namespace std::chrono_literals;

const std::vector<double> kTriangle = {0, 0, 0, 10, 0, 0, 0, 10, 0};
const std::vector<double> kUpNormals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
const std::vector<std::int64_t> kFace = {0, 1, 2};

QVariantMap color_map(const char* color, double opacity) {
  return QVariantMap{{"color", QString(color)}, {"opacity", opacity}};
}

std::size_t mesh_children(const OpenGLMeshViewer& viewer) {
  std::size_t count = 0;
  for (const auto& child : viewer.scene->children())
    count += dynamic_cast<const sg::Mesh*>(child.get()) != nullptr;
  return count;
}

template <class T>
std::vector<T> values(const sg::Buffer<T>& buffer) {
  return {buffer.data().begin(), buffer.data().end()};
}

// Feeds one entry per colour, each the same triangle.
void feed_triangles(OpenGLMeshViewer& viewer, const QVariantList& colors) {
  const auto n = static_cast<std::size_t>(colors.size());
  viewer.apply_mesh_data(qp::CoordinateLists(n, kTriangle), qp::CoordinateLists(n, kUpNormals),
                         qp::IndexLists(n, kFace), colors);
}

// Emits the four lists the way the scene publisher does.
class MeshSource : public QObject {
  Q_OBJECT
 signals:
  void meshes_ready(const qp::CoordinateLists& vertices_list, const qp::CoordinateLists& normals_list,
                    const qp::IndexLists& indices_list, const QVariantList& colors);
};

}  // namespace

TEST(OpenGLMeshViewer, ConstructionTakesThePaletteBackgroundAndAsksForAFrame) {
  QWidget parent;
  QPalette palette = parent.palette();
  palette.setColor(QPalette::Window, QColor(10, 20, 30));
  parent.setPalette(palette);
  OpenGLMeshViewer viewer(&parent);

  EXPECT_EQ(viewer.background_color, (ColorTuple{10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0}));
  EXPECT_TRUE(viewer._draw_scheduled);
  EXPECT_FALSE(viewer._camera_initialized);
  EXPECT_FALSE(viewer._is_cleaned_up);
  EXPECT_EQ(viewer.fov, 45.0);
  EXPECT_EQ(viewer.camera->local_position, QVector3D(0, -2000, 1000));
  EXPECT_EQ(viewer.layout()->contentsMargins(), qp::NO_MARGINS);
  const std::vector<std::shared_ptr<sg::SceneObject>> children(viewer.scene->children().begin(),
                                                               viewer.scene->children().end());
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0], viewer.background);
  const auto* ambient = dynamic_cast<const sg::AmbientLight*>(children[1].get());
  const auto* key = dynamic_cast<const sg::DirectionalLight*>(children[2].get());
  ASSERT_TRUE(ambient && key);
  EXPECT_FLOAT_EQ(ambient->intensity, 0.6f);
  EXPECT_FLOAT_EQ(key->intensity, 1.2f);
  EXPECT_EQ(key->local_position, QVector3D(500, 400, 800));
}

TEST(OpenGLMeshViewer, BackgroundColoursAreClampedNeverScaled) {
  OpenGLMeshViewer viewer;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::pair<std::vector<double>, ColorTuple>> cases = {
      {{0.2, 0.4, 0.6}, {0.2, 0.4, 0.6, 1.0}},
      {{1.5, -0.5, 0.5, 2.0, 9}, {1.0, 0.0, 0.5, 1.0}},
      {{0, 128, 255}, {0.0, 1.0, 1.0, 1.0}},
      {{nan, 0.0, 0.0}, {1.0, 0.0, 0.0, 1.0}},
  };
  for (const auto& [input, expected] : cases) {
    viewer.set_background_color(input);
    EXPECT_EQ(viewer.background_color, expected);
    EXPECT_EQ(viewer.background->material.color,
              (sg::Rgba{float(expected[0]), float(expected[1]), float(expected[2]), float(expected[3])}));
  }
  // Two values change nothing and ask for no frame.
  viewer._draw_frame();
  viewer.set_background_color(std::vector<double>{0.5, 0.5});
  EXPECT_EQ(viewer.background_color, (ColorTuple{1.0, 0.0, 0.0, 1.0}));
  EXPECT_FALSE(viewer._draw_scheduled);
}

TEST(OpenGLMeshViewer, PaletteChangesRecolourTheBackgroundOtherChangesDoNot) {
  OpenGLMeshViewer viewer;
  QPalette palette = viewer.palette();
  palette.setColor(QPalette::Window, QColor(200, 100, 50));
  viewer.setPalette(palette);
  EXPECT_EQ(viewer.background_color, (ColorTuple{200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1.0}));

  viewer.set_background_color(std::vector<double>{0.0, 0.0, 0.0});
  QFont font = viewer.font();
  font.setPointSize(font.pointSize() + 3);
  viewer.setFont(font);
  EXPECT_EQ(viewer.background_color, (ColorTuple{0.0, 0.0, 0.0, 1.0}));
}

TEST(OpenGLMeshViewer, AspectFollowsTheCanvasSize) {
  OpenGLMeshViewer viewer;
  viewer._canvas->resize(800, 600);
  viewer._draw_frame();
  EXPECT_FLOAT_EQ(viewer.camera->aspect, 800 / 600.0f);
  viewer._canvas->resize(800, 0);
  viewer._draw_frame();
  EXPECT_FLOAT_EQ(viewer.camera->aspect, 800.0f);
}

TEST(OpenGLMeshViewer, DrawRequestsBeforeAFrameMergeIntoItAndTheNextOneAsksAgain) {
  OpenGLMeshViewer viewer;
  viewer.resize(160, 120);
  ASSERT_TRUE(qv_test::show_on_screen(viewer, *viewer._canvas));
  const auto frame_drawn = [&] { return !viewer._draw_scheduled; };
  ASSERT_TRUE(qv_test::process_events_until(frame_drawn));

  viewer._request_draw();
  EXPECT_TRUE(viewer._draw_scheduled);
  viewer._request_draw();
  ASSERT_TRUE(qv_test::process_events_until(frame_drawn));

  viewer._request_draw();
  EXPECT_TRUE(viewer._draw_scheduled);
  ASSERT_TRUE(qv_test::process_events_until(frame_drawn));
}

TEST(OpenGLMeshViewer, AFailedFrameDoesNotBlockLaterRequests) {
  OpenGLMeshViewer viewer;
  viewer.resize(160, 120);
  ASSERT_TRUE(qv_test::show_on_screen(viewer, *viewer._canvas));
  // A mesh whose positions went while it is still in the scene cannot be drawn.
  auto mesh = viewer._create_mesh(kTriangle, kUpNormals, kFace, {1, 0, 0, 1});
  viewer.scene->add(mesh);
  viewer._opaque_meshes->push_back(mesh);
  mesh->geometry->positions->drop_data();

  quarvel_visualizer::support::LogCapture capture;
  const auto frame_drawn = [&] { return !viewer._draw_scheduled; };
  viewer._request_draw();
  ASSERT_TRUE(qv_test::process_events_until(frame_drawn));
  const auto errors = capture.messages(quarvel_visualizer::support::LogLevel::ERROR);
  ASSERT_FALSE(errors.empty());
  for (const auto& error : errors)
    EXPECT_EQ(error, "Frame failed: Triangle index 2 is out of range for 0 vertices");

  // The next request reaches the canvas again, and with the mesh gone the frame succeeds.
  const auto failures = capture.messages(quarvel_visualizer::support::LogLevel::ERROR).size();
  viewer.clear_scene();
  EXPECT_TRUE(viewer._draw_scheduled);
  ASSERT_TRUE(qv_test::process_events_until(frame_drawn));
  EXPECT_EQ(capture.messages(quarvel_visualizer::support::LogLevel::ERROR).size(), failures);
}

TEST(OpenGLMeshViewer, FeedsSplitMeshesAtTheOpacityThreshold) {
  OpenGLMeshViewer viewer;
  feed_triangles(viewer, {color_map("#ff0000", 0.999), color_map("#00ff00", 0.998),
                          color_map("#00ff00", 0.25), color_map("#0000ff", 1.0)});
  ASSERT_EQ(viewer._opaque_meshes->size(), 2u);
  ASSERT_EQ(viewer._transparent_meshes->size(), 2u);
  EXPECT_EQ(mesh_children(viewer), 4u);

  const auto& opaque = *(*viewer._opaque_meshes)[0];
  EXPECT_FALSE(opaque.material->transparent);
  EXPECT_EQ(opaque.material->color_mode, sg::ColorMode::uniform);
  EXPECT_EQ(opaque.material->color, (sg::Rgba{1.0f, 0.0f, 0.0f, 0.999f}));
  EXPECT_EQ(opaque.geometry->colors, nullptr);

  const auto& translucent = *(*viewer._transparent_meshes)[0];
  EXPECT_TRUE(translucent.material->transparent);
  EXPECT_EQ(translucent.material->color_mode, sg::ColorMode::vertex);
  EXPECT_EQ(translucent.material->opacity, 1.0f);
  ASSERT_NE(translucent.geometry->colors, nullptr);
  EXPECT_EQ(translucent.geometry->colors->rows(), 3u);
  EXPECT_EQ(values(*translucent.geometry->colors),
            (std::vector<float>{0, 1, 0, 0.998f, 0, 1, 0, 0.998f, 0, 1, 0, 0.998f}));
}

TEST(OpenGLMeshViewer, FeedsMapModelCoordinatesToDisplayCoordinates) {
  OpenGLMeshViewer viewer;
  // Two meshes, the second translucent, so that every buffer kind sits next to others in memory.
  viewer.apply_mesh_data({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}},
                         {{0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0}},
                         {{0, 1, 2}, {3, 2, 1, 0, 1, 3}}, {"#808080", color_map("#ff0000", 0.5)});
  const auto& geometry = *(*viewer._opaque_meshes)[0]->geometry;
  EXPECT_EQ(values(*geometry.positions), (std::vector<float>{1, 3, -2, 4, 6, -5, 7, 9, -8}));
  EXPECT_EQ(values(*geometry.normals), (std::vector<float>{0, 1, -0.0f, 0, 1, -0.0f, 0, 1, -0.0f}));
  EXPECT_EQ(values(*geometry.indices), (std::vector<std::uint32_t>{0, 1, 2}));
  const auto& second = *(*viewer._transparent_meshes)[0]->geometry;
  EXPECT_EQ(values(*second.positions), (std::vector<float>{1, 3, -2, 4, 6, -5, 7, 9, -8, 0, 0, -0.0f}));
  EXPECT_EQ(values(*second.normals),
            (std::vector<float>{0, 1, -0.0f, 0, 1, -0.0f, 0, 1, -0.0f, 1, 0, -0.0f}));
  EXPECT_EQ(values(*second.indices), (std::vector<std::uint32_t>{3, 2, 1, 0, 1, 3}));
  EXPECT_EQ(values(*second.colors),
            (std::vector<float>{1, 0, 0, 0.5f, 1, 0, 0, 0.5f, 1, 0, 0, 0.5f, 1, 0, 0, 0.5f}));

  EXPECT_EQ(OpenGLMeshViewer::_swap_axes({1, 2, 3}), (std::vector<float>{1, 3, 2}));
  EXPECT_EQ(OpenGLMeshViewer::_swap_axes({1, 2, 3}, true), (std::vector<float>{1, 3, -2}));
}

TEST(OpenGLMeshViewer, FeedsSkipEmptyEntriesAndStopAtTheShortestList) {
  OpenGLMeshViewer viewer;
  // Four vertex lists but two colours: two meshes at most.
  viewer.apply_mesh_data({kTriangle, {}, kTriangle, kTriangle}, {{}, kUpNormals, {0, 0, 1}, kUpNormals},
                         {kFace, kFace, kFace, kFace}, {"#ff0000", "#00ff00"});
  ASSERT_EQ(viewer._opaque_meshes->size(), 1u);
  // An empty normal list shows the mesh without normals.
  EXPECT_EQ((*viewer._opaque_meshes)[0]->geometry->normals, nullptr);

  // A normal list of another length is left off too.
  viewer.apply_mesh_data({kTriangle}, {{0, 0, 1}}, {kFace}, {"#ff0000"});
  ASSERT_EQ(viewer._opaque_meshes->size(), 1u);
  EXPECT_EQ((*viewer._opaque_meshes)[0]->geometry->normals, nullptr);
}

TEST(OpenGLMeshViewer, TheCameraIsFittedToTheFirstSceneWithMeshesOnly) {
  OpenGLMeshViewer viewer;
  feed_triangles(viewer, {"#ff0000"});
  EXPECT_TRUE(viewer._camera_initialized);
  // Looking along (0, -1, 1) at the centre of the triangle, shown at y = 0, x 0..10, z -10..0.
  EXPECT_EQ(viewer.camera->target, QVector3D(5, 0, -5));
  const QVector3D direction = (viewer.camera->target - viewer.camera->local_position).normalized();
  EXPECT_NEAR(direction.y(), -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(direction.z(), std::sqrt(0.5), 1e-6);

  // The user's view survives the next scene ...
  viewer.camera->local_position = QVector3D(1, 2, 3);
  feed_triangles(viewer, {"#00ff00"});
  EXPECT_EQ(viewer.camera->local_position, QVector3D(1, 2, 3));
  // ... but not an empty one, nor clearing.
  viewer.apply_mesh_data({}, {}, {}, {});
  EXPECT_FALSE(viewer._camera_initialized);
  EXPECT_EQ(mesh_children(viewer), 0u);
  feed_triangles(viewer, {"#00ff00"});
  EXPECT_NE(viewer.camera->local_position, QVector3D(1, 2, 3));
  viewer.clear_scene();
  EXPECT_FALSE(viewer._camera_initialized);
  EXPECT_TRUE(viewer._opaque_meshes->empty());
  EXPECT_EQ(mesh_children(viewer), 0u);
}

TEST(OpenGLMeshViewer, ABadEntryRefusesTheWholeFeedAndLeavesTheSceneShown) {
  const std::vector<std::pair<std::string, std::function<void(OpenGLMeshViewer&)>>> cases = {
      {"seven coordinates",
       [](auto& v) {
         v.set_mesh_data({kTriangle, {0, 0, 0, 1, 1, 1, 2}}, {{}, {}}, {kFace, kFace}, {"#f00", "#f00"});
       }},
      {"four indices",
       [](auto& v) {
         v.set_mesh_data({kTriangle, kTriangle}, {{}, {}}, {kFace, {0, 1, 2, 0}}, {"#f00", "#f00"});
       }},
      {"index beyond the vertices",
       [](auto& v) {
         v.set_mesh_data({kTriangle, kTriangle}, {{}, {}}, {kFace, {0, 1, 3}}, {"#f00", "#f00"});
       }},
      {"index below zero",
       [](auto& v) {
         v.set_mesh_data({kTriangle, kTriangle}, {{}, {}}, {kFace, {0, 1, -1}}, {"#f00", "#f00"});
       }},
      {"index beyond 32 bits",
       [](auto& v) {
         v.set_mesh_data({kTriangle, kTriangle}, {{}, {}}, {kFace, {0, 1, 1ll << 32}}, {"#f00", "#f00"});
       }},
      {"bad colour",
       [](auto& v) {
         v.set_mesh_data({kTriangle, kTriangle}, {{}, {}}, {kFace, kFace}, {"#f00", "rgb(1)"});
       }},
  };
  for (const auto& [label, feed] : cases) {
    SCOPED_TRACE(label);
    OpenGLMeshViewer viewer;
    feed_triangles(viewer, {"#00ff00", "#00ff00", color_map("#00ff00", 0.5)});
    const auto opaque = *viewer._opaque_meshes;
    const auto transparent = *viewer._transparent_meshes;
    viewer._draw_frame();
    viewer.camera->local_position = QVector3D(1, 2, 3);
    viewer._camera_initialized = false;
    EXPECT_ANY_THROW(feed(viewer));
    // The meshes shown before, whole, the camera where it was, and no frame asked for.
    EXPECT_EQ(*viewer._opaque_meshes, opaque);
    EXPECT_EQ(*viewer._transparent_meshes, transparent);
    EXPECT_EQ(mesh_children(viewer), 3u);
    for (const auto& mesh : opaque) EXPECT_EQ(mesh->geometry->positions->rows(), 3u);
    EXPECT_FALSE(viewer._camera_initialized);
    EXPECT_EQ(viewer.camera->local_position, QVector3D(1, 2, 3));
    EXPECT_FALSE(viewer._draw_scheduled);
  }
}

TEST(OpenGLMeshViewer, AQueuedFeedThatCannotBeShownIsLoggedAndGoesNoFurther) {
  OpenGLMeshViewer viewer;
  feed_triangles(viewer, {"#00ff00"});
  const auto shown = *viewer._opaque_meshes;
  MeshSource source;
  QObject::connect(&source, &MeshSource::meshes_ready, &viewer, &OpenGLMeshViewer::apply_mesh_data,
                   Qt::QueuedConnection);
  quarvel_visualizer::support::LogCapture capture;
  emit source.meshes_ready({kTriangle}, {kUpNormals}, {{0, 1, 7}}, {"#ff0000"});
  ASSERT_TRUE(qv_test::process_events_until(
      [&] { return !capture.messages(quarvel_visualizer::support::LogLevel::ERROR).empty(); }));
  EXPECT_EQ(
      capture.messages(quarvel_visualizer::support::LogLevel::ERROR),
      (std::vector<std::string>{"Mesh data not shown: Triangle index 7 is out of range for 3 vertices"}));
  EXPECT_EQ(*viewer._opaque_meshes, shown);
}

TEST(OpenGLMeshViewer, PositionsThatAreNotFiniteAreNeverFramed) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  OpenGLMeshViewer viewer;
  // 1e39 is finite as a double but not as the float the GPU takes.
  viewer.apply_mesh_data({{nan, 0, 0, 1e39, 0, 0, 0, -inf, 0}, kTriangle}, {kUpNormals, kUpNormals},
                         {kFace, kFace}, {"#ff0000", "#00ff00"});
  ASSERT_EQ(viewer._opaque_meshes->size(), 2u);
  EXPECT_TRUE(viewer._camera_initialized);
  EXPECT_EQ(viewer.camera->target, QVector3D(5, 0, -5));

  // Nothing to frame: the camera stays, and the next scene that can be framed is.
  viewer.camera->local_position = QVector3D(1, 2, 3);
  viewer.clear_scene();
  viewer.apply_mesh_data({{nan, nan, nan, 0, 0, inf, inf, 0, 0}}, {{}}, {{0, 1, 2}}, {"#ff0000"});
  EXPECT_EQ(viewer._opaque_meshes->size(), 1u);
  EXPECT_FALSE(viewer._camera_initialized);
  EXPECT_EQ(viewer.camera->local_position, QVector3D(1, 2, 3));
  feed_triangles(viewer, {"#00ff00"});
  EXPECT_TRUE(viewer._camera_initialized);
  EXPECT_EQ(viewer.camera->target, QVector3D(5, 0, -5));
}

TEST(OpenGLMeshViewer, DestroyingAMeshDropsItsDataAndDetachesIt) {
  OpenGLMeshViewer::_destroy_mesh(nullptr);
  OpenGLMeshViewer viewer;
  auto mesh = viewer._create_mesh(kTriangle, kUpNormals, kFace, {0, 1, 0, 0.5});
  const auto geometry = mesh->geometry;
  OpenGLMeshViewer::_destroy_mesh(mesh);
  EXPECT_EQ(mesh->geometry, nullptr);
  EXPECT_EQ(mesh->material, nullptr);
  for (const auto* buffer : {geometry->positions.get(), geometry->normals.get(), geometry->colors.get()}) {
    EXPECT_TRUE(buffer->data().empty());
  }
  EXPECT_TRUE(geometry->indices->data().empty());

  auto bare = std::make_shared<sg::Mesh>(nullptr, std::make_shared<sg::PhongMaterial>());
  OpenGLMeshViewer::_destroy_mesh(bare);
  EXPECT_EQ(bare->material, nullptr);
}

TEST(OpenGLMeshViewer, CleanupRunsOnceAndReleasesEverything) {
  OpenGLMeshViewer viewer;
  feed_triangles(viewer, {"#ff0000", color_map("#00ff00", 0.5)});
  const auto shown = (*viewer._opaque_meshes)[0];
  viewer.cleanup();
  EXPECT_TRUE(viewer._is_cleaned_up);
  EXPECT_FALSE(viewer._opaque_meshes.has_value());
  EXPECT_FALSE(viewer._transparent_meshes.has_value());
  EXPECT_EQ(viewer.renderer, nullptr);
  EXPECT_EQ(viewer.scene, nullptr);
  EXPECT_EQ(viewer.camera, nullptr);
  EXPECT_EQ(viewer.background, nullptr);
  EXPECT_EQ(shown->geometry, nullptr);
  EXPECT_NE(viewer._canvas, nullptr);

  // Everything after it finds nothing to touch.
  viewer.cleanup();
  viewer._remove_meshes(true);
  viewer._draw_frame();
  viewer.set_background_color(std::vector<double>{0.1, 0.2, 0.3});
  feed_triangles(viewer, {"#ff0000"});
  QCloseEvent close;
  QApplication::sendEvent(&viewer, &close);
  EXPECT_TRUE(close.isAccepted());
}

TEST(OpenGLMeshViewer, ClosingCleansUp) {
  OpenGLMeshViewer viewer;
  feed_triangles(viewer, {"#ff0000"});
  viewer.close();
  EXPECT_TRUE(viewer._is_cleaned_up);
  EXPECT_EQ(viewer.renderer, nullptr);
}

#include "opengl_viewer_test.moc"
