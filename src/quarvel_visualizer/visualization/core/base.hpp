#pragma once

#include <optional>
#include <span>
#include <vector>

#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"

namespace quarvel_visualizer::visualization {

// The 12 edges of an eight-vertex box: vertices 0-3 are the bottom ring, 4-7 the top ring
// (vertex k + 4 above vertex k). A fresh copy on every call.
std::vector<Edge> get_box_edges();

// The 12 triangles of the same box. They face outward for a bottom ring that runs clockwise
// seen from above and inward for a counter-clockwise one. A fresh copy on every call.
std::vector<Face> get_box_faces();

// Line outlines for a plotting library: each edge gives its two end coordinates followed by a
// null that ends the segment.
struct WireframeData {
  std::vector<std::optional<double>> edge_x;
  std::vector<std::optional<double>> edge_y;
  std::vector<std::optional<double>> edge_z;
};

// Throws std::out_of_range for an edge index outside `vertices`; nothing is returned then.
WireframeData create_wireframe_data(std::span<const Vertex> vertices, std::span<const Edge> edges);

}  // namespace quarvel_visualizer::visualization
