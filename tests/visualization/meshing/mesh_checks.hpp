#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"

namespace qv_test {

// Fails unless every edge of the faces is shared by exactly two faces that run along it in
// opposite directions: the surface is closed and consistently wound.
inline ::testing::AssertionResult is_closed_solid(const quarvel_visualizer::visualization::MeshData& mesh) {
  if (!mesh) return ::testing::AssertionFailure() << "no vertices or no faces";
  std::map<std::pair<std::size_t, std::size_t>, int> directed;
  for (const auto& f : mesh.faces) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (f[k] >= mesh.vertices.size())
        return ::testing::AssertionFailure() << "index " << f[k] << " out of range";
      ++directed[{f[k], f[(k + 1) % 3]}];
    }
  }
  for (const auto& [edge, count] : directed) {
    const auto [a, b] = edge;
    if (a == b) return ::testing::AssertionFailure() << "degenerate triangle at vertex " << a;
    const auto reverse = directed.find({b, a});
    const int back = reverse == directed.end() ? 0 : reverse->second;
    if (count != 1 || back != 1) {
      return ::testing::AssertionFailure() << "edge " << a << "-" << b << " runs " << count
                                           << " time(s) this way and " << back << " time(s) back";
    }
  }
  return ::testing::AssertionSuccess();
}

// Six times the volume enclosed by the faces, positive when their right-hand normals point out.
inline double signed_volume6(const quarvel_visualizer::visualization::MeshData& mesh) {
  double sum = 0.0;
  for (const auto& f : mesh.faces) {
    const auto& a = mesh.vertices[f[0]];
    const auto& b = mesh.vertices[f[1]];
    const auto& c = mesh.vertices[f[2]];
    sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
           a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return sum;
}

// Vertices, faces, edges and metadata are equal.
inline void expect_same_mesh(const std::optional<quarvel_visualizer::visualization::MeshData>& got,
                             const std::optional<quarvel_visualizer::visualization::MeshData>& want,
                             const std::string& label) {
  ASSERT_EQ(got.has_value(), want.has_value()) << label;
  if (!got) return;
  EXPECT_EQ(got->vertices, want->vertices) << label;
  EXPECT_EQ(got->faces, want->faces) << label;
  EXPECT_EQ(got->edges, want->edges) << label;
  EXPECT_EQ(got->metadata, want->metadata) << label;
}

}  // namespace qv_test
