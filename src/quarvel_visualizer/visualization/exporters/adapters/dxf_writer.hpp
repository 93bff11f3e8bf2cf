#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"
#include "quarvel_visualizer/visualization/exporters/adapters/dxf_document.hpp"

namespace quarvel_visualizer::visualization {

// Draws a mesh as a wire frame: one LINE per edge, on the layer the caller names.
class DXFMeshWriter {
 public:
  // A missing mesh, or one without vertices or faces, draws nothing. The mesh's own edges are
  // drawn as listed (direction and repeats kept); without edges each distinct side of its faces is
  // drawn once, from the lower to the higher vertex number, in order of first occurrence. Throws
  // std::out_of_range for an edge or face index outside the vertices.
  void write_mesh_as_lines(DxfModelSpace& modelspace, const MeshData* mesh_data,
                           std::string_view layer_name) const;

  // The distinct sides of the faces, each as (lower, higher), in order of first occurrence.
  static std::vector<Edge> _generate_edges_from_faces(std::span<const Face> faces);
};

}  // namespace quarvel_visualizer::visualization
