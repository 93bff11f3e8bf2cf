/*
 * Feeds the edges of a mesh to a DxfModelSpace as LINEs, deriving them from the sides of its faces
 * when the mesh lists none.
 */
#include "quarvel_visualizer/visualization/exporters/adapters/dxf_writer.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace quarvel_visualizer::visualization {

namespace {

struct EdgeHash {
  std::size_t operator()(const Edge& edge) const {
    return std::hash<std::size_t>{}(edge[0] * 0x9E3779B97F4A7C15ULL ^ edge[1]);
  }
};

}  // namespace

std::vector<Edge> DXFMeshWriter::_generate_edges_from_faces(std::span<const Face> faces) {
  std::vector<Edge> edges;
  std::unordered_set<Edge, EdgeHash> seen;
  // In a closed mesh two triangles share each side, so n faces have 3n/2 distinct sides; 12 faces
  // reserve 21 places.
  edges.reserve(faces.size() * 3 / 2 + 3);
  seen.reserve(faces.size() * 3 / 2 + 3);
  for (const Face& face : faces) {
    for (std::size_t m = 0; m < face.size(); ++m) {
      const std::size_t a = face[m];
      // The remainder leads from the last corner back to the first and closes the outline.
      const std::size_t b = face[(m + 1) % face.size()];
      // Sorting the ends makes 5-2 and 2-5 one key.
      const Edge edge{std::min(a, b), std::max(a, b)};
      if (seen.insert(edge).second) edges.push_back(edge);
    }
  }
  return edges;
}

void DXFMeshWriter::write_mesh_as_lines(DxfModelSpace& modelspace, const MeshData* mesh_data,
                                        std::string_view layer_name) const {
  if (!mesh_data || !*mesh_data) return;
  if (!mesh_data->edges.empty()) {
    modelspace.add_lines(mesh_data->vertices, mesh_data->edges, layer_name);
    return;
  }
  modelspace.add_lines(mesh_data->vertices, _generate_edges_from_faces(mesh_data->faces), layer_name);
}

}  // namespace quarvel_visualizer::visualization
