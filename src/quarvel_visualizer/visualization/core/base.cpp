/*
 * Holds the fixed index tables of a box and expands any indexed edge list into one coordinate list
 * per axis.
 */
#include "quarvel_visualizer/visualization/core/base.hpp"

#include <stdexcept>

namespace quarvel_visualizer::visualization {

std::vector<Edge> get_box_edges() {
  return {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
}

std::vector<Face> get_box_faces() {
  // Each side is two triangles sharing a diagonal: the bottom splits along 0-2, the top along 4-6
  // with the opposite winding.
  return {{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 3, 7}, {0, 7, 4},
          {1, 0, 4}, {1, 4, 5}, {2, 1, 5}, {2, 5, 6}, {3, 2, 6}, {3, 6, 7}};
}

WireframeData create_wireframe_data(std::span<const Vertex> vertices, std::span<const Edge> edges) {
  // Every index is checked up front because the span lookups below are unchecked.
  for (const Edge& edge : edges) {
    if (edge[0] >= vertices.size() || edge[1] >= vertices.size())
      throw std::out_of_range("list index out of range");
  }
  WireframeData data;
  data.edge_x.reserve(3 * edges.size());
  data.edge_y.reserve(3 * edges.size());
  data.edge_z.reserve(3 * edges.size());
  for (const Edge& edge : edges) {
    const Vertex& first = vertices[edge[0]];
    const Vertex& second = vertices[edge[1]];
    // Edge k fills entries 3k to 3k + 2 in all three lists, keeping the axes aligned.
    data.edge_x.insert(data.edge_x.end(), {first[0], second[0], std::nullopt});
    data.edge_y.insert(data.edge_y.end(), {first[1], second[1], std::nullopt});
    data.edge_z.insert(data.edge_z.end(), {first[2], second[2], std::nullopt});
  }
  return data;
}

}  // namespace quarvel_visualizer::visualization
