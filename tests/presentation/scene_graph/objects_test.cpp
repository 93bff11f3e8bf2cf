/*
 * Exercises scene data without opening a window: buffers and geometry refuse sizes and indices
 * that do not fit together, bounding boxes skip positions that are not finite, and a camera frames
 * what a scene holds. Small helpers build shared buffers, which the tests hand to geometries and
 * meshes. A geometry is checked as it is constructed, but its buffers stay reachable and
 * changeable, so some tests drop or replace data afterwards and then ask the geometry again
 * through check() or extents().
 */
#include "quarvel_visualizer/presentation/scene_graph/objects.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sg = quarvel_visualizer::presentation::scene_graph;

namespace {

std::shared_ptr<sg::FloatBuffer> floats(std::vector<float> data, std::size_t columns) {
  return std::make_shared<sg::FloatBuffer>(std::move(data), columns);
}

// Three columns make each row one triangle.
std::shared_ptr<sg::IndexBuffer> triangles(std::vector<std::uint32_t> data) {
  return std::make_shared<sg::IndexBuffer>(std::move(data), 3);
}

const std::vector<float> kThreeVertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};

}  // namespace

TEST(Geometry, RefusesBuffersThatWouldBeReadOutOfBounds) {
  // Four floats do not divide into rows of three, so the buffer refuses them before any geometry
  // exists.
  EXPECT_THROW(floats({0, 0, 0, 1}, 3), std::invalid_argument);
  EXPECT_NO_THROW(sg::Geometry(floats(kThreeVertices, 3), triangles({0, 1, 2})));

  // Nine floats in rows of three give vertices 0 to 2, so index 3 is the first one out of range.
  // The try block is written out because the message is checked as well as the type.
  try {
    sg::Geometry(floats(kThreeVertices, 3), triangles({0, 1, 2, 2, 1, 3}));
    FAIL() << "an index beyond the vertices was accepted";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "Triangle index 3 is out of range for 3 vertices");
  }
  // The third buffer has one row for three vertices, so index 1 would already read past its end.
  EXPECT_THROW(sg::Geometry(floats(kThreeVertices, 3), triangles({0, 1, 2}), floats({0, 0, 1}, 3)),
               std::out_of_range);
  // Here the fourth buffer has enough rows but only three columns. That is a wrong shape, reported
  // as invalid_argument, where too few rows give out_of_range.
  EXPECT_THROW(
      sg::Geometry(floats(kThreeVertices, 3), triangles({0, 1, 2}), nullptr, floats(kThreeVertices, 3)),
      std::invalid_argument);
  EXPECT_THROW(sg::Geometry(nullptr, triangles({0, 1, 2})), std::invalid_argument);
}

TEST(Geometry, DroppedDataIsNoticedByTheNextCheck) {
  sg::Geometry geometry(floats(kThreeVertices, 3), triangles({0, 1, 2}));
  const auto before = geometry.positions->revision();
  geometry.positions->drop_data();
  EXPECT_NE(geometry.positions->revision(), before);
  // Indices 0 to 2 now point at vertices that are gone. Once the indices are dropped too, nothing
  // refers to a vertex and the empty geometry passes.
  EXPECT_THROW(geometry.check(), std::out_of_range);
  geometry.indices->drop_data();
  EXPECT_NO_THROW(geometry.check());
}

TEST(PerspectiveCamera, ShowObjectFramesTheWholeSceneAlongTheViewDirection) {
  sg::Scene scene;
  sg::PerspectiveCamera camera(45.0f, 1.0f);
  camera.local_position = QVector3D(1, 2, 3);
  EXPECT_FALSE(camera.show_object(scene, {0, -1, 1}));
  EXPECT_EQ(camera.local_position, QVector3D(1, 2, 3)) << "an empty scene leaves the camera alone";

  // A mesh without one finite position, first in the scene, is left out of the frame.
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // Each vertex has its NaN on a different axis, so two finite coordinates must not be enough to
  // count.
  scene.add(std::make_shared<sg::Mesh>(
      std::make_shared<sg::Geometry>(floats({nan, 0, 0, 0, nan, 0, 0, 0, nan}, 3), triangles({0, 1, 2})),
      std::make_shared<sg::PhongMaterial>()));
  EXPECT_FALSE(camera.show_object(scene, {0, -1, 1}));
  EXPECT_EQ(camera.local_position, QVector3D(1, 2, 3));

  scene.add(std::make_shared<sg::Mesh>(
      std::make_shared<sg::Geometry>(floats({-10, 0, 0, 10, 0, 0, 0, 0, 30}, 3), triangles({0, 1, 2})),
      std::make_shared<sg::PhongMaterial>()));
  EXPECT_TRUE(camera.show_object(scene, {0, -1, 1}));
  // The box runs from (-10, 0, 0) to (10, 0, 30), so its centre is (0, 0, 15).
  EXPECT_EQ(camera.target, QVector3D(0, 0, 15));
  const QMatrix4x4 view_projection = camera.projection_matrix(1.0f, 1e4f) * camera.view_matrix();
  for (const QVector3D corner : {QVector3D(-10, 0, 0), QVector3D(10, 0, 0), QVector3D(0, 0, 30)}) {
    // map() divides by w, so a point within the sides of the view has x and y between -1 and 1.
    const QVector3D ndc = view_projection.map(corner);
    EXPECT_LT(std::abs(ndc.x()), 1.0f);
    EXPECT_LT(std::abs(ndc.y()), 1.0f);
  }
}

TEST(BoundingBox, LeavesOutEveryPositionWithACoordinateThatIsNotFinite) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  // One bad coordinate discards its whole row of three. In the fourth case the second and last
  // rows go, leaving (1, 2, 3) and (4, -5, 6), whose extremes on each axis are (1, -5, 3) and (4,
  // 2, 6).
  const std::vector<std::pair<std::vector<float>, std::optional<sg::Box>>> cases = {
      {{}, std::nullopt},
      {{1, 2, 3}, sg::Box{{1, 2, 3}, {1, 2, 3}}},
      {{nan, 0, 0, 1, 2, 3, 4, -5, 6}, sg::Box{{1, -5, 3}, {4, 2, 6}}},
      {{1, 2, 3, 0, inf, 0, 4, -5, 6, -inf, 9, 9}, sg::Box{{1, -5, 3}, {4, 2, 6}}},
      {{1, 2, 3, 7, 7, nan}, sg::Box{{1, 2, 3}, {1, 2, 3}}},
      {{nan, nan, nan, inf, 0, 0}, std::nullopt},
  };
  for (const auto& [positions, expected] : cases) {
    SCOPED_TRACE(::testing::PrintToString(positions));
    const auto box = sg::bounding_box(*floats(positions, 3));
    // Must stop on a mismatch, because expected is dereferenced below whenever box has a value.
    ASSERT_EQ(box.has_value(), expected.has_value());
    if (!box) continue;
    EXPECT_EQ(box->min, expected->min);
    EXPECT_EQ(box->max, expected->max);
  }
}

TEST(Scene, KeepsChildrenInTheOrderAdded) {
  sg::Scene scene;
  auto a = std::make_shared<sg::AmbientLight>(1.0f), b = std::make_shared<sg::AmbientLight>(2.0f),
       c = std::make_shared<sg::AmbientLight>(3.0f);
  for (const auto& light : {a, b, c}) scene.add(light);
  scene.remove(b.get());
  // Removing a light that is no longer there must change nothing. Adding one that is still there
  // moves it to the end instead of listing it twice: a, c becomes c, a.
  scene.remove(b.get());
  scene.add(a);
  const std::vector<std::shared_ptr<sg::SceneObject>> children(scene.children().begin(),
                                                               scene.children().end());
  EXPECT_EQ(children, (std::vector<std::shared_ptr<sg::SceneObject>>{c, a}));
}

TEST(IndexBuffer, ConvertsIndicesAndKeepsTheLargestForTheVertexCheck) {
  auto storage = std::make_shared<std::uint32_t[]>(6);
  const std::vector<std::int64_t> values = {0, 1, 2, 2, 1, 3};
  auto indices = std::make_shared<sg::IndexBuffer>(storage, std::span(storage.get(), 6), values, 3);
  EXPECT_EQ(std::vector<std::uint32_t>(indices->data().begin(), indices->data().end()),
            (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(indices->largest(), 3u);
  // With 3 as the largest index, three vertices are one too few and four are just enough.
  EXPECT_THROW(sg::Geometry(floats(kThreeVertices, 3), indices), std::out_of_range);
  EXPECT_NO_THROW(sg::Geometry(floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, 3), indices));

  // The nearest values outside 32 unsigned bits at either end. A plain cast would turn 2^32 into
  // 0, which looks like a valid index.
  for (const std::int64_t bad : {std::int64_t{-1}, std::int64_t{1} << 32}) {
    SCOPED_TRACE(bad);
    const std::vector<std::int64_t> with_bad = {0, bad, 2};
    EXPECT_THROW(sg::IndexBuffer(storage, std::span(storage.get(), 3), with_bad, 3), std::out_of_range);
  }
  // Room for six indices but only three values: the two sizes must agree.
  EXPECT_THROW(sg::IndexBuffer(storage, std::span(storage.get(), 6), std::vector<std::int64_t>{0, 1, 2}, 3),
               std::invalid_argument);
}

TEST(Geometry, ExtentsFollowTheData) {
  sg::Geometry geometry(floats({-1, 0, 5, 2, 3, 0, 0, -4, 1}, 3), triangles({0, 1, 2}), nullptr,
                        floats({1, 0, 0, 0.5f, 1, 0, 0, 0.25f, 1, 0, 0, 1}, 4));
  ASSERT_TRUE(geometry.extents().box.has_value());
  EXPECT_EQ(geometry.extents().box->min, QVector3D(-1, -4, 0));
  EXPECT_EQ(geometry.extents().box->max, QVector3D(2, 3, 5));

  // Replacing the whole buffer must be noticed too, not just a change within the old one.
  geometry.positions = floats({10, 10, 10, 11, 11, 11, 12, 12, 12}, 3);
  EXPECT_EQ(geometry.extents().box->max, QVector3D(12, 12, 12));
  for (const auto& buffer : {geometry.positions, geometry.colors}) buffer->drop_data();
  geometry.indices->drop_data();
  geometry.colors = nullptr;
  EXPECT_FALSE(geometry.extents().box.has_value());
}
