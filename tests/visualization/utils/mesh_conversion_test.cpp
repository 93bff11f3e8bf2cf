#include "quarvel_visualizer/visualization/utils/mesh_conversion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <set>

namespace qv = quarvel_visualizer::visualization;
using qv::IndexFace;
using qv::Normal;
using qv::TriangleFace;
using qv::Vertex;

namespace {

// The unit cube as 8 shared corners and 12 triangles, wound inconsistently on purpose.
const std::vector<Vertex> kBoxCorners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
const std::vector<TriangleFace> kBoxFaces = {
    {0, 1, 2}, {0, 2, 3},  // bottom
    {4, 6, 5}, {4, 7, 6},  // top
    {0, 1, 5}, {0, 5, 4},  // y = 0
    {3, 6, 2}, {3, 7, 6},  // y = 1
    {0, 3, 7}, {0, 7, 4},  // x = 0
    {1, 2, 6}, {1, 6, 5},  // x = 1
};

qv::MeshData box_mesh() {
  qv::MeshData mesh;
  mesh.vertices = kBoxCorners;
  for (const auto& f : kBoxFaces) {
    mesh.faces.push_back(
        {static_cast<std::size_t>(f[0]), static_cast<std::size_t>(f[1]), static_cast<std::size_t>(f[2])});
  }
  return mesh;
}

qv::MeshData triangle_mesh(Vertex a, Vertex b, Vertex c) {
  qv::MeshData mesh;
  mesh.vertices = {a, b, c};
  mesh.faces = {{0, 1, 2}};
  return mesh;
}

// A triangle with corner (0, 0, 0) whose upward normal is (t, 0, 1) normalised.
std::vector<Vertex> tilted_triangle(double t) {
  return {{0, 0, 0}, {0, 1, 0}, {1, 0, -t}};
}

// The x for which the normal of (x, 0, 1) has exactly the given up component.
double tilt_with_up_component(double up) {
  double below = std::sqrt(3.0), above = below;
  for (int step = 0; step < 2000; ++step) {
    for (double candidate : {below, above}) {
      if (qv::_normalize_vector({candidate, 0.0, 1.0})[2] == up) return candidate;
    }
    below = std::nextafter(below, 0.0);
    above = std::nextafter(above, 4.0);
  }
  ADD_FAILURE() << "no tilt found";
  return 0.0;
}

// Output vertices of a horizontal triangle and a second triangle sharing its corner 0.
std::size_t vertices_with_shared_corner(const std::vector<Vertex>& second) {
  std::vector<Vertex> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, second[1], second[2]};
  const std::vector<TriangleFace> faces = {{0, 1, 2}, {0, 3, 4}};
  return qv::_prepare_vertices_for_shading(vertices, faces).new_vertices.size();
}

void expect_normal(const Normal& actual, const Normal& expected) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-12) << "component " << i;
}

}  // namespace

TEST(NormalizeVector, ZeroGivesFallbackAndDownwardIsFlipped) {
  EXPECT_EQ(qv::_normalize_vector({0.0, 0.0, 0.0}), qv::FALLBACK_NORMAL);
  expect_normal(qv::_normalize_vector({3.0, 0.0, -4.0}), {-0.6, 0.0, 0.8});
  const Normal kept = qv::_normalize_vector({1.0, 0.0, -0.0});
  EXPECT_EQ(kept[0], 1.0);
  EXPECT_TRUE(std::signbit(kept[2])) << "negative zero is not below zero, so nothing is flipped";
  // No tolerance: a tiny vector whose length does not underflow is still normalised.
  expect_normal(qv::_normalize_vector({0.0, 0.0, 1e-150}), {0.0, 0.0, 1.0});
}

TEST(FaceNormals, WindingOnlyMattersForVerticalFaces) {
  const std::vector<Vertex> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}};
  const std::vector<IndexFace> faces = {
      {0, 1, 2},  {0, 2, 1},  // horizontal, both windings
      {0, 1, 3},  {0, 3, 1},  // vertical
      {0, 1, 4},              // collinear corners
      {0, 1},                 // too short
      {-1, 1, 2}, {0, 1, 5},  // out of range
  };
  const auto normals = qv::_compute_face_normals(v, faces);
  ASSERT_EQ(normals.size(), faces.size());
  const std::vector<Normal> expected = {{0, 0, 1},           {0, 0, 1},           {0, -1, 0},
                                        {0, 1, 0},           qv::FALLBACK_NORMAL, qv::FALLBACK_NORMAL,
                                        qv::FALLBACK_NORMAL, qv::FALLBACK_NORMAL};
  for (std::size_t i = 0; i < faces.size(); ++i) {
    SCOPED_TRACE(i);
    expect_normal(normals[i], expected[i]);
  }
}

TEST(PrepareVerticesForShading, ClosedBoxSplitsEveryCornerThreeWays) {
  const auto result = qv::_prepare_vertices_for_shading(kBoxCorners, kBoxFaces);
  EXPECT_EQ(result.new_vertices.size(), 24u);
  EXPECT_EQ(result.new_normals.size(), 24u);
  ASSERT_EQ(result.remapped_faces.size(), 12u);
  for (const Normal& n : result.new_normals) EXPECT_GE(n[2], 0.0);
  // Each output vertex serves one side only, and copies come in input order.
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(result.new_vertices[i], kBoxCorners[i / 3]);
  for (std::size_t f = 0; f < 12; ++f) {
    for (int c = 0; c < 3; ++c) {
      const auto out = static_cast<std::size_t>(result.remapped_faces[f][c]);
      EXPECT_EQ(result.new_vertices[out], kBoxCorners[static_cast<std::size_t>(kBoxFaces[f][c])]);
    }
  }
  // The bottom faces, wound either way, shade upwards.
  for (std::size_t f : {0, 1}) {
    for (auto out : result.remapped_faces[f])
      expect_normal(result.new_normals[static_cast<std::size_t>(out)], {0, 0, 1});
  }
}

TEST(PrepareVerticesForShading, CreaseThresholdIsInclusiveJustAboveHalf) {
  // With the default angle of 60 degrees the threshold is 0.5000000000000001, the double right
  // after 0.5.
  // A dot product of exactly 0.5 falls short of the threshold and starts a group of its own ...
  EXPECT_EQ(vertices_with_shared_corner(tilted_triangle(tilt_with_up_component(0.5))), 6u);
  // ... while one of 0.5000000000000001 joins.
  EXPECT_EQ(vertices_with_shared_corner(tilted_triangle(tilt_with_up_component(0.5000000000000001))), 5u);
}

TEST(PrepareVerticesForShading, FacesJoinTheRunningAverageInFaceOrder) {
  auto shade_fan = [](std::vector<double> degrees) {
    std::vector<Vertex> vertices = {{0, 0, 0}};
    std::vector<TriangleFace> faces;
    for (double d : degrees) {
      const auto tri = tilted_triangle(std::tan(d * std::numbers::pi / 180.0));
      const auto base = static_cast<std::int64_t>(vertices.size());
      vertices.push_back(tri[1]);
      vertices.push_back(tri[2]);
      faces.push_back({0, base, base + 1});
    }
    return qv::_prepare_vertices_for_shading(vertices, faces);
  };
  // 80 degrees is beyond the crease from the first face but within it from the 0/55 average.
  EXPECT_EQ(shade_fan({0, 55, 80}).new_vertices.size(), 7u);
  const auto two_groups = shade_fan({80, 55, 0});
  ASSERT_EQ(two_groups.new_vertices.size(), 8u);
  // The shared corner's copies come first: the 80/55 group, then 0 alone.
  const double mid = 67.5 * std::numbers::pi / 180.0;
  expect_normal(two_groups.new_normals[0], {std::sin(mid), 0.0, std::cos(mid)});
  expect_normal(two_groups.new_normals[1], {0.0, 0.0, 1.0});
}

TEST(PrepareVerticesForShading, DegenerateFacesGroupWithTheFallbackNormal) {
  const std::vector<Vertex> collinear = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  // Next to a horizontal face the degenerate triangle's corner splits off ...
  EXPECT_EQ(vertices_with_shared_corner(collinear), 6u);
  // ... next to a vertical face whose normal is (0, 1, 0) it joins that face's copy.
  const std::vector<Vertex> vertices = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  const std::vector<TriangleFace> faces = {{0, 1, 2}, {0, 3, 4}};
  const auto result = qv::_prepare_vertices_for_shading(vertices, faces);
  EXPECT_EQ(result.new_vertices.size(), 5u);
  expect_normal(result.new_normals[0], {0, 1, 0});
}

TEST(PrepareVerticesForShading, SmoothSurfacesKeepTheirVertices) {
  const std::vector<Vertex> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}};
  const std::vector<TriangleFace> faces = {{0, 1, 2}, {0, 2, 3}};
  const auto result = qv::_prepare_vertices_for_shading(quad, faces);
  ASSERT_EQ(result.new_vertices.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) expect_normal(result.new_normals[i], {0, 0, 1});
  // The unused vertex stays in its place with the fallback normal.
  EXPECT_EQ(result.new_vertices[4], (Vertex{5, 5, 5}));
  EXPECT_EQ(result.new_normals[4], qv::FALLBACK_NORMAL);
  EXPECT_EQ(result.remapped_faces, faces);
}

TEST(PrepareVerticesForShading, EmptyInputsComeBackAsTheyAre) {
  const std::vector<Vertex> vertices = {{1, 2, 3}, {4, 5, 6}};
  const auto no_faces = qv::_prepare_vertices_for_shading(vertices, std::vector<TriangleFace>{});
  EXPECT_EQ(no_faces.new_vertices, vertices);
  EXPECT_EQ(no_faces.new_normals, std::vector<Normal>(2, qv::FALLBACK_NORMAL));
  EXPECT_TRUE(no_faces.remapped_faces.empty());

  const std::vector<TriangleFace> faces = {{0, 1, 2}};
  const auto no_vertices = qv::_prepare_vertices_for_shading({}, faces);
  EXPECT_TRUE(no_vertices.new_vertices.empty());
  EXPECT_TRUE(no_vertices.new_normals.empty());
  EXPECT_EQ(no_vertices.remapped_faces, faces);
}

TEST(PrepareVerticesForShading, LooseFacesKeepTheirLengthAndNeverNameMissingVertices) {
  const std::vector<Vertex> vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Face 3 names the vertex just past the last.
  const std::vector<IndexFace> faces = {{0, 1, 2, 3}, {3, 2, 9}, {7}, {1, 2, 4}};
  const auto result = qv::_prepare_vertices_for_shading(vertices, faces);
  ASSERT_EQ(result.remapped_faces.size(), 4u);
  EXPECT_EQ(result.remapped_faces[0].size(), 4u);
  EXPECT_EQ(result.remapped_faces[1].size(), 3u);
  EXPECT_EQ(result.remapped_faces[2].size(), 1u);
  EXPECT_EQ(result.remapped_faces[3].size(), 3u);
  ASSERT_EQ(result.new_normals.size(), result.new_vertices.size());
  for (const auto& face : result.remapped_faces) {
    for (auto index : face) EXPECT_LT(static_cast<std::size_t>(index), result.new_vertices.size());
  }
  // The quad's fourth corner takes part in the grouping: the horizontal quad and face 1 (fallback
  // normal, as one of its first three corners is missing) split vertex 3 in two.
  const auto quad_corner = static_cast<std::size_t>(result.remapped_faces[0][3]);
  expect_normal(result.new_normals[quad_corner], {0, 0, 1});
  // The missing corners collapse onto the face's first valid corner (the origin for none).
  const auto missing = static_cast<std::size_t>(result.remapped_faces[1][2]);
  EXPECT_EQ(result.new_vertices[missing], vertices[3]);
  EXPECT_EQ(result.new_normals[missing], qv::FALLBACK_NORMAL);
  EXPECT_EQ(result.new_vertices[static_cast<std::size_t>(result.remapped_faces[2][0])], (Vertex{0, 0, 0}));
  const auto past_the_last = static_cast<std::size_t>(result.remapped_faces[3][2]);
  EXPECT_EQ(result.new_vertices[past_the_last], vertices[1]);
  EXPECT_EQ(result.new_normals[past_the_last], qv::FALLBACK_NORMAL);
}

TEST(TransformVertex, SwapPutsElevationOnTheSecondAxis) {
  EXPECT_EQ(qv::_transform_vertex({1, 2, 3}, true), (std::array<double, 3>{1, 3, -2}));
  EXPECT_EQ(qv::_transform_vertex({1, 2, 3}, false), (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(qv::_transform_normal({0.6, 0.8, 0}, true), (std::array<double, 3>{0.6, 0, -0.8}));
}

TEST(ConvertMeshesToGeometries, ScenesWithoutDrawableMeshesGetTheDefaultBounds) {
  const qv::Bounds empty{-1000, 1000, -1000, 1000, -10, 10};
  auto result = qv::convert_meshes_to_geometries({}, {});
  EXPECT_TRUE(result.geometries.empty());
  EXPECT_EQ(result.bounds, empty);

  qv::MeshData only_vertices;
  only_vertices.vertices = {{1, 2, 3}};
  result = qv::convert_meshes_to_geometries({qv::MeshData{}, only_vertices}, {});
  EXPECT_TRUE(result.geometries.empty());
  EXPECT_EQ(result.bounds, empty);
}

TEST(ConvertMeshesToGeometries, OneTriangleWithAndWithoutSwappedAxes) {
  const auto mesh = triangle_mesh({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
  const auto plain = qv::convert_meshes_to_geometries({mesh}, {}, /*swap_axes=*/false);
  ASSERT_EQ(plain.geometries.size(), 1u);
  const qv::SceneGeometry& g = plain.geometries[0];
  EXPECT_EQ(g.vertices, (std::vector<double>{0, 0, 0, 10, 0, 0, 0, 10, 0}));
  EXPECT_EQ(g.faces, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(g.normals, (std::vector<double>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(g.color, "#808080");
  EXPECT_EQ(g.opacity, 1.0);
  EXPECT_EQ(plain.bounds, (qv::Bounds{-100, 110, -10, 20, -100, 100}));

  const auto swapped = qv::convert_meshes_to_geometries({mesh}, {}, /*swap_axes=*/true);
  ASSERT_EQ(swapped.geometries.size(), 1u);
  const auto& n = swapped.geometries[0].normals;
  EXPECT_EQ(std::vector<double>(n.begin(), n.begin() + 3), (std::vector<double>{0, 1, 0}));
  EXPECT_TRUE(std::signbit(n[2]));
  EXPECT_EQ(swapped.geometries[0].vertices, (std::vector<double>{0, 0, -0.0, 10, 0, -0.0, 0, 0, -10}));
  EXPECT_EQ(swapped.bounds, (qv::Bounds{-100, 110, -10, 10, -110, 100}));
}

TEST(ConvertMeshesToGeometries, ColoursAreFoundByMeshPositionAndClamped) {
  const auto tri = triangle_mesh({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const qv::MeshColors colors = {
      {"mesh_0", {"#111111", 1.0}},  // belongs to the skipped empty mesh
      {"mesh_1", {"#ff0000", 1.0}},  {"mesh_2", {"#00ff00", 1.7}},
      {"mesh_3", {"#0000ff", -0.2}}, {"mesh_4", {"not a colour", 0.25}},
  };
  const auto result =
      qv::convert_meshes_to_geometries({qv::MeshData{}, tri, tri, tri, tri, tri}, colors, false);
  ASSERT_EQ(result.geometries.size(), 5u);
  const std::vector<std::pair<std::string, double>> expected = {
      {"#ff0000", 1.0}, {"#00ff00", 1.0}, {"#0000ff", 0.0}, {"not a colour", 0.25}, {"#808080", 1.0}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.geometries[i].color, expected[i].first);
    EXPECT_EQ(result.geometries[i].opacity, expected[i].second);
  }
}

TEST(ConvertMeshesToGeometries, RecordsKeepMeshOrderAndValidIndices) {
  const auto tri = triangle_mesh({0, 0, 5}, {1, 0, 5}, {0, 1, 5});
  const auto result = qv::convert_meshes_to_geometries({box_mesh(), qv::MeshData{}, tri}, {}, true);
  ASSERT_EQ(result.geometries.size(), 2u);
  EXPECT_EQ(result.geometries[0].vertices.size(), 24u * 3);
  EXPECT_EQ(result.geometries[0].faces.size(), 12u * 3);
  EXPECT_EQ(result.geometries[1].vertices.size(), 3u * 3);
  for (const auto& g : result.geometries) {
    EXPECT_EQ(g.normals.size(), g.vertices.size());
    for (auto index : g.faces) EXPECT_LT(static_cast<std::size_t>(index), g.vertices.size() / 3);
    // Upward model normals stay upward on the display's second axis.
    for (std::size_t i = 1; i < g.normals.size(); i += 3) EXPECT_GE(g.normals[i], 0.0);
  }
  // The box spans 0..1 and the triangle lies at elevation 5 (display y), model y 0..1 (display -z).
  EXPECT_EQ(result.bounds, (qv::Bounds{-100, 101, -10, 15, -101, 100}));
}
