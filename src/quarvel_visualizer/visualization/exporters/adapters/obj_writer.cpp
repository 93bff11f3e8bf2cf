/*
 * Turns one mesh at a time into OBJ text: corners are checked first, then vertex and face lines
 * are built in a stack buffer and handed to the file in pieces. The running vertex number links
 * the calls, so meshes must be written in file order and the number reset before a new file. The
 * two transform helpers give the same axis and winding changes as lists; the writer applies them
 * inline.
 */
#include "quarvel_visualizer/visualization/exporters/adapters/obj_writer.hpp"

#include <stdexcept>
#include <string>

#include "quarvel_visualizer/visualization/exporters/export_format.hpp"

namespace quarvel_visualizer::visualization {

std::vector<Vertex> OBJMeshWriter::_transform_vertices(std::span<const Vertex> vertices) {
  std::vector<Vertex> transformed;
  transformed.reserve(vertices.size());
  for (const auto& [x, y, z] : vertices) transformed.push_back({x, z, -y});
  return transformed;
}

// The axis change (x, z, -y) is a pure rotation and leaves the winding as it is, so the swap of
// the last two corners comes from the mesh type alone.
std::vector<Face> OBJMeshWriter::_transform_faces(std::span<const Face> faces, std::string_view mesh_type) {
  const bool keep = keeps_export_winding(mesh_type);
  std::vector<Face> transformed;
  transformed.reserve(faces.size());
  for (const auto& [i, j, k] : faces) transformed.push_back(keep ? Face{i, j, k} : Face{i, k, j});
  return transformed;
}

std::size_t OBJMeshWriter::write_mesh(support::ReplacingFile& file_handle, const MeshData* mesh_data,
                                      std::string_view) {
  if (!mesh_data || !*mesh_data) return vertex_index;
  const std::size_t vertex_count = mesh_data->vertices.size();
  for (const Face& face : mesh_data->faces) {
    for (const std::size_t corner : face) {
      if (corner >= vertex_count)
        throw std::out_of_range("Face index " + std::to_string(corner) + " of a mesh with " +
                                std::to_string(vertex_count) + " vertices");
    }
  }
  // The lines are made in place, into a piece that goes to the file's buffer whenever it is full.
  constexpr std::size_t kPiece = std::size_t{1} << 14;
  // Room is checked only before a line starts, when fewer than kPiece bytes are in use, so kLine
  // must hold the longest whole line.
  constexpr std::size_t kLine = kMaxFixed6TripleLength + 8;
  char piece[kPiece + kLine];
  char* end = piece;
  const auto make_room = [&] {
    if (static_cast<std::size_t>(end - piece) < kPiece) return;
    file_handle.write({piece, static_cast<std::size_t>(end - piece)});
    end = piece;
  };
  for (const auto& [x, y, z] : mesh_data->vertices) {
    make_room();
    *end++ = 'v';
    *end++ = ' ';
    end = write_fixed6_triple(end, x, z, -y, ' ');  // Y up
    *end++ = '\n';
  }
  // Corners count from 0 and vertex_index from 1: after a first mesh of 8 vertices, face {0, 1, 2}
  // becomes "f 9 10 11", or "f 9 11 10" when the winding is turned.
  const auto base = static_cast<std::int64_t>(vertex_index);
  const bool keep = keeps_export_winding(export_mesh_type(*mesh_data));
  for (const auto& [i, j, k] : mesh_data->faces) {
    make_room();
    *end++ = 'f';
    *end++ = ' ';
    end = write_integer(end, static_cast<std::int64_t>(i) + base);
    *end++ = ' ';
    end = write_integer(end, static_cast<std::int64_t>(keep ? j : k) + base);
    *end++ = ' ';
    end = write_integer(end, static_cast<std::int64_t>(keep ? k : j) + base);
    *end++ = '\n';
  }
  file_handle.write({piece, static_cast<std::size_t>(end - piece)});
  // Advanced only after the last write, so a throw leaves the number unchanged.
  vertex_index += vertex_count;
  return vertex_index;
}

}  // namespace quarvel_visualizer::visualization
