#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "quarvel_visualizer/support/db_value.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"

namespace quarvel_visualizer::visualization {

// A point of a mesh: x is the plan x negated, y the plan y, z the elevation (up).
using Vertex = std::array<double, 3>;
using Face = std::array<std::size_t, 3>;
using Edge = std::array<std::size_t, 2>;
// "type" first; then the solid's dimensions as its generator received them.
using MeshMetadata = support::OrderedMap<std::string, support::DbValue>;

// The one triangle-mesh record: every solid that is drawn or exported travels as a MeshData.
struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  std::vector<Edge> edges;  // wire-frame edges; may be empty
  MeshMetadata metadata;

  // Drawable only with vertices and faces.
  explicit operator bool() const { return !vertices.empty() && !faces.empty(); }
};

}  // namespace quarvel_visualizer::visualization
