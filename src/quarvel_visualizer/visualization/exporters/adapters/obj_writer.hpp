#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "quarvel_visualizer/support/file_writer.hpp"
#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"

namespace quarvel_visualizer::visualization {

// Writes the "v " and "f " lines of one mesh at a time into an OBJ file, with the OBJ file's
// Y-up axes (a point (x, y, z) as (x, z, -y)) and vertex numbers that run on across all meshes
// of the file. It writes nothing else; the comment, group and material lines are the exporter's.
class OBJMeshWriter {
 public:
  // Starts the numbering of a new file at 1.
  void reset_index() { vertex_index = 1; }

  // Writes the mesh's vertex lines, then its face lines, and gives the number the next mesh's first
  // vertex gets. A missing mesh, or one without vertices or faces, writes nothing. Throws
  // std::out_of_range for a face corner outside the mesh's vertices (before anything of the
  // mesh is written; a face line must never name a vertex of another mesh or none), and
  // support::FileWriteError when the file cannot be written. `material_name` is not written.
  std::size_t write_mesh(support::ReplacingFile& file_handle, const MeshData* mesh_data,
                         std::string_view material_name);

  // (x, z, -y) of every point, in order.
  static std::vector<Vertex> _transform_vertices(std::span<const Vertex> vertices);
  // The faces by the winding rule of `mesh_type`.
  static std::vector<Face> _transform_faces(std::span<const Face> faces, std::string_view mesh_type);

  std::size_t vertex_index = 1;  // OBJ number of the next vertex written
};

}  // namespace quarvel_visualizer::visualization
