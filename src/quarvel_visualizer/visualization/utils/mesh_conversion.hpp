#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quarvel_visualizer/visualization/core/bounds.hpp"
#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"

namespace quarvel_visualizer::visualization {

using Normal = std::array<double, 3>;

// Stands wherever no normal can be computed.
inline constexpr Normal FALLBACK_NORMAL{0.0, 1.0, 0.0};
inline constexpr double DEFAULT_CREASE_ANGLE_DEGREES = 60.0;

// A face of any length, as loose input may hold it; indices outside the vertex list are allowed.
using IndexFace = std::vector<std::int64_t>;
// The triangles the scene conversion passes.
using TriangleFace = std::array<std::int64_t, 3>;

// Vertices split at the crease angle: `new_normals` has one normal per entry of `new_vertices`,
// and `remapped_faces` one face per input face, naming output vertices.
template <class FaceT>
struct ShadedVertices {
  std::vector<Vertex> new_vertices;
  std::vector<Normal> new_normals;
  std::vector<FaceT> remapped_faces;
};

// The unit vector of `vector`, turned into the upper half-space (z >= 0); a zero vector gives
// FALLBACK_NORMAL.
Normal _normalize_vector(const std::array<double, 3>& vector);

// One upward normal per face, from its first three corners.
template <class FaceT>
std::vector<Normal> _compute_face_normals(const std::vector<Vertex>& vertices,
                                          const std::vector<FaceT>& faces);

// Gives every vertex one copy per group of its faces whose normals lie within the crease angle
// of the group's running average, so that smooth regions shade smoothly and sharp edges stay
// sharp. A corner whose index lies outside the vertex list gets an output vertex of its own,
// appended after all others, placed on the face's first valid corner (the origin when it has
// none) and carrying the face's normal: such a face collapses instead of naming a vertex that
// does not exist.
template <class FaceT>
ShadedVertices<FaceT> _prepare_vertices_for_shading(
    const std::vector<Vertex>& vertices, const std::vector<FaceT>& faces,
    double crease_angle_degrees = DEFAULT_CREASE_ANGLE_DEGREES);

// One drawable mesh of the 3D scene: flat lists, three numbers per vertex and per triangle.
struct SceneGeometry {
  std::vector<double> vertices;
  std::vector<std::int64_t> faces;
  std::vector<double> normals;
  std::string color;
  double opacity = 1.0;
  friend bool operator==(const SceneGeometry&, const SceneGeometry&) = default;
};

struct SceneConversion {
  std::vector<SceneGeometry> geometries;
  Bounds bounds;
};

// With `swap_axes` the elevation becomes the second axis: (x, y, z) gives (x, z, -y).
std::array<double, 3> _transform_vertex(const Vertex& vertex, bool swap_axes = true);
std::array<double, 3> _transform_normal(const Normal& normal, bool swap_axes = true);

// The colour text and clamped opacity of one mesh colour; the text is passed on unchecked.
std::pair<std::string, double> _normalize_color_entry(const ResolvedColor& color_entry);

// One SceneGeometry per mesh that yields triangles, in mesh order, with the padded bounds of
// every converted vertex. The colour of the mesh at position i is `mesh_colors`["mesh_<i>"],
// "#808080" when absent; positions count every entry, skipped ones included.
SceneConversion convert_meshes_to_geometries(const std::vector<MeshData>& meshes,
                                             const MeshColors& mesh_colors, bool swap_axes = true);

}  // namespace quarvel_visualizer::visualization
