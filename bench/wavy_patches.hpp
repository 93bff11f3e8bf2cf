#pragma once

// The benchmarks' scene of 1,000,000 triangles: 2,000 wavy patches of ground of 500 triangles,
// every tenth one translucent.

#include <cmath>
#include <cstddef>

#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"

namespace qv_bench {

namespace qv = quarvel_visualizer::visualization;

inline constexpr int kMeshes = 2000;
inline constexpr int kColumns = 25;  // quads per patch row
inline constexpr int kRows = 10;     // 25 x 10 quads = 500 triangles a mesh
inline constexpr int kTranslucentEvery = 10;

// A wavy patch of ground, creased enough that the shading splits some vertices.
inline qv::MeshData patch(int index) {
  qv::MeshData mesh;
  const double x0 = (index % 50) * 300.0, y0 = (index / 50) * 150.0;
  for (int r = 0; r <= kRows; ++r) {
    for (int c = 0; c <= kColumns; ++c) {
      const double z = 20.0 * std::sin(c * 0.9 + index) * std::cos(r * 0.7);
      mesh.vertices.push_back({x0 + c * 10.0, y0 + r * 10.0, z});
    }
  }
  const auto at = [](int r, int c) { return static_cast<std::size_t>(r * (kColumns + 1) + c); };
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      mesh.faces.push_back({at(r, c), at(r, c + 1), at(r + 1, c + 1)});
      mesh.faces.push_back({at(r, c), at(r + 1, c + 1), at(r + 1, c)});
    }
  }
  return mesh;
}

}  // namespace qv_bench
