/*
 * Turns indexed triangle meshes into flat vertex, normal and index lists for a 3D scene. Per-face
 * normals and a vertex-to-faces table are built first; from them each vertex is split into one
 * copy per group of similarly facing faces, and the face indices are rewritten to name the copies.
 * The scene conversion runs this for each mesh, puts positions and normals on the scene's axes
 * with the same mapping, and looks up the colour by the mesh's position in the input. The bounds
 * gather over all converted meshes and are padded once at the end.
 */
#include "quarvel_visualizer/visualization/utils/mesh_conversion.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace quarvel_visualizer::visualization {

namespace {

// One copy of a vertex, shared by faces whose normals stay within the crease angle.
struct Group {
  // Sum of unit face normals, so a large face weighs no more than a small one.
  Normal normal_sum{0.0, 0.0, 0.0};
  // The normalised sum so far; the next face is compared with this, not with the group's first
  // face.
  Normal representative;
};

// For unit vectors this is the cosine of the angle between them.
double dot(const Normal& a, const Normal& b) {
  return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

// The sign is tested first, so the cast to unsigned only sees non-negative values.
bool in_range(std::int64_t index, std::size_t vertex_count) {
  return index >= 0 && static_cast<std::uint64_t>(index) < vertex_count;
}

// For each vertex, the faces that name it, in ascending face order and once per naming: the
// faces of vertex v are entries [offsets[v], offsets[v + 1]) of `faces`.
struct VertexFaces {
  // Has one entry more than there are vertices; the last is the total, and a vertex without faces
  // has two equal neighbours here.
  std::vector<std::size_t> offsets;
  std::vector<std::size_t> faces;
};

// Counts, sums, then fills, so all lists share one array. For 4 vertices and the triangles (0,1,2)
// and (0,2,3) the counts are 2, 1, 2, 1, the offsets 0, 2, 3, 5, 6 and the faces 0, 1, 0, 0, 1, 1.
template <class FaceT>
VertexFaces build_vertex_faces(std::size_t vertex_count, const std::vector<FaceT>& faces) {
  VertexFaces result;
  result.offsets.assign(vertex_count + 1, 0);
  for (const auto& face : faces) {
    for (const auto v : face) {
      // Counted one slot higher, so that the running sum below leaves each vertex's start in its
      // own slot.
      if (in_range(v, vertex_count)) ++result.offsets[static_cast<std::size_t>(v) + 1];
    }
  }
  for (std::size_t v = 0; v < vertex_count; ++v) result.offsets[v + 1] += result.offsets[v];
  result.faces.resize(result.offsets[vertex_count]);
  // The write position of each vertex; a copy, because the fill advances it while the offsets must
  // keep the starts.
  std::vector<std::size_t> next(result.offsets.begin(), result.offsets.end() - 1);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (const auto v : faces[f]) {
      if (in_range(v, vertex_count)) result.faces[next[static_cast<std::size_t>(v)]++] = f;
    }
  }
  return result;
}

// Where corner c of face f is stored among all corners of the face list.
template <class FaceT>
std::vector<std::size_t> corner_offsets(const std::vector<FaceT>& faces) {
  // Faces of 3 and 4 corners give 0, 3, 7; the last entry is the number of corners.
  std::vector<std::size_t> offsets(faces.size() + 1, 0);
  for (std::size_t f = 0; f < faces.size(); ++f) offsets[f + 1] = offsets[f] + std::size(faces[f]);
  return offsets;
}

// The place of the output vertex of a corner that names no input vertex.
template <class FaceT>
Vertex first_valid_corner(const std::vector<Vertex>& vertices, const FaceT& face) {
  for (const auto v : face) {
    if (in_range(v, vertices.size())) return vertices[static_cast<std::size_t>(v)];
  }
  return {0.0, 0.0, 0.0};
}

}  // namespace

// Vectors that differ only in sign give the same result when z is not zero, so winding does not
// matter there. With z equal to 0 nothing is flipped, and opposite walls keep opposite normals.
Normal _normalize_vector(const std::array<double, 3>& vector) {
  auto [x, y, z] = vector;
  const double length = std::sqrt((x * x + y * y) + z * z);
  if (length == 0.0) return FALLBACK_NORMAL;
  x /= length;
  y /= length;
  z /= length;
  if (z < 0.0) return {-x, -y, -z};
  return {x, y, z};
}

template <class FaceT>
std::vector<Normal> _compute_face_normals(const std::vector<Vertex>& vertices,
                                          const std::vector<FaceT>& faces) {
  std::vector<Normal> normals;
  normals.reserve(faces.size());
  for (const auto& face : faces) {
    // A face without a usable normal still gets an entry, because callers index the normals by
    // face number.
    if (std::size(face) < 3) {
      normals.push_back(FALLBACK_NORMAL);
      continue;
    }
    const std::int64_t a = face[0], b = face[1], c = face[2];
    if (!in_range(a, vertices.size()) || !in_range(b, vertices.size()) || !in_range(c, vertices.size())) {
      normals.push_back(FALLBACK_NORMAL);
      continue;
    }
    const Vertex& va = vertices[static_cast<std::size_t>(a)];
    const Vertex& vb = vertices[static_cast<std::size_t>(b)];
    const Vertex& vc = vertices[static_cast<std::size_t>(c)];
    const Normal e1{vb[0] - va[0], vb[1] - va[1], vb[2] - va[2]};
    const Normal e2{vc[0] - va[0], vc[1] - va[1], vc[2] - va[2]};
    const double nx = e1[1] * e2[2] - e1[2] * e2[1];
    const double ny = e1[2] * e2[0] - e1[0] * e2[2];
    const double nz = e1[0] * e2[1] - e1[1] * e2[0];
    // The cross product of two edges from the first corner. Corners (0,0,0), (1,0,0), (0,1,0) give
    // (0,0,1); coinciding or collinear corners can give a zero vector, which becomes the fallback.
    normals.push_back(_normalize_vector({nx, ny, nz}));
  }
  return normals;
}

template <class FaceT>
ShadedVertices<FaceT> _prepare_vertices_for_shading(const std::vector<Vertex>& vertices,
                                                    const std::vector<FaceT>& faces,
                                                    double crease_angle_degrees) {
  ShadedVertices<FaceT> result;
  if (vertices.empty() || faces.empty()) {
    result.new_vertices = vertices;
    result.new_normals.assign(vertices.size(), FALLBACK_NORMAL);
    result.remapped_faces = faces;
    return result;
  }

  // Cosines are compared instead of angles: 60 degrees gives about 0.5, so normals 45 degrees
  // apart (0.71) share a group and perpendicular ones (0) do not.
  const double cos_threshold = std::cos(crease_angle_degrees * (std::numbers::pi / 180.0));
  const std::vector<Normal> face_normals = _compute_face_normals(vertices, faces);
  const VertexFaces vertex_faces = build_vertex_faces(vertices.size(), faces);
  const std::vector<std::size_t> corners = corner_offsets(faces);
  // The output vertex of every corner (the face_vertex_map, kept per corner).
  std::vector<std::size_t> corner_vertex(corners.back(), 0);

  result.new_vertices.reserve(vertices.size());
  result.new_normals.reserve(vertices.size());
  std::vector<Group> groups;
  std::vector<std::size_t> membership;  // the group each face of the vertex joined
  for (std::size_t v = 0; v < vertices.size(); ++v) {
    const std::size_t first = vertex_faces.offsets[v];
    const std::size_t count = vertex_faces.offsets[v + 1] - first;
    // A vertex that no face names is kept, so that no input vertex is lost.
    if (count == 0) {
      result.new_vertices.push_back(vertices[v]);
      result.new_normals.push_back(FALLBACK_NORMAL);
      continue;
    }
    groups.clear();
    membership.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
      const Normal& n = face_normals[vertex_faces.faces[first + k]];
      // Takes the first group that is close enough, not the closest, so the grouping depends on
      // face order. The negated comparison also lets a NaN match no group, which gives that face a
      // group of its own.
      std::size_t g = 0;
      while (g < groups.size() && !(dot(n, groups[g].representative) >= cos_threshold)) ++g;
      if (g == groups.size()) groups.push_back(Group{{0.0, 0.0, 0.0}, n});
      Group& group = groups[g];
      for (int i = 0; i < 3; ++i) group.normal_sum[i] += n[i];
      group.representative = _normalize_vector(group.normal_sum);
      membership[k] = g;
    }
    // One output vertex per group. Where faces with normals (0,0,1), (1,0,0) and (0,1,0) meet,
    // each dot product is 0, so the vertex gets three copies.
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const std::size_t output_index = result.new_vertices.size();
      result.new_vertices.push_back(vertices[v]);
      // The representative is already the normalised sum after the group's last member.
      result.new_normals.push_back(groups[g].representative);
      for (std::size_t k = 0; k < count; ++k) {
        if (membership[k] != g) continue;
        const std::size_t f = vertex_faces.faces[first + k];
        // All corners are searched, since a face may name the same vertex more than once.
        for (std::size_t c = 0; c < std::size(faces[f]); ++c) {
          if (faces[f][c] == static_cast<std::int64_t>(v)) corner_vertex[corners[f] + c] = output_index;
        }
      }
    }
  }

  result.remapped_faces.reserve(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) {
    FaceT remapped = faces[f];
    for (std::size_t c = 0; c < std::size(remapped); ++c) {
      // The original index must be tested, because an invalid corner still holds the initial 0 in
      // the corner table.
      if (in_range(faces[f][c], vertices.size())) {
        remapped[c] = static_cast<std::int64_t>(corner_vertex[corners[f] + c]);
        continue;
      }
      // Taken before the push, so it is the index the new vertex receives.
      remapped[c] = static_cast<std::int64_t>(result.new_vertices.size());
      result.new_vertices.push_back(first_valid_corner(vertices, faces[f]));
      result.new_normals.push_back(face_normals[f]);
    }
    result.remapped_faces.push_back(std::move(remapped));
  }
  return result;
}

// The templates are defined in this source file, so other translation units can link only to the
// face types instantiated here.
template std::vector<Normal> _compute_face_normals(const std::vector<Vertex>&, const std::vector<IndexFace>&);
template std::vector<Normal> _compute_face_normals(const std::vector<Vertex>&,
                                                   const std::vector<TriangleFace>&);
template ShadedVertices<IndexFace> _prepare_vertices_for_shading(const std::vector<Vertex>&,
                                                                 const std::vector<IndexFace>&, double);
template ShadedVertices<TriangleFace> _prepare_vertices_for_shading(const std::vector<Vertex>&,
                                                                    const std::vector<TriangleFace>&, double);

// The swap is a rotation about the x axis, not a mirroring, so triangle winding survives: (1,2,3)
// becomes (1,3,-2).
std::array<double, 3> _transform_vertex(const Vertex& vertex, bool swap_axes) {
  const auto [x, y, z] = vertex;
  if (swap_axes) return {x, z, -y};
  return {x, y, z};
}

// A rotation keeps lengths, so unit normals stay unit and need no other matrix than the positions.
std::array<double, 3> _transform_normal(const Normal& normal, bool swap_axes) {
  const auto [x, y, z] = normal;
  if (swap_axes) return {x, z, -y};
  return {x, y, z};
}

std::pair<std::string, double> _normalize_color_entry(const ResolvedColor& color_entry) {
  return {color_entry.color, std::max(0.0, std::min(1.0, color_entry.opacity))};
}

SceneConversion convert_meshes_to_geometries(const std::vector<MeshData>& meshes,
                                             const MeshColors& mesh_colors, bool swap_axes) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Starting from opposite infinities lets the first vertex set both ends of each range.
  double min_x = inf, min_y = inf, min_z = inf;
  double max_x = -inf, max_y = -inf, max_z = -inf;
  SceneConversion result;

  for (std::size_t position = 0; position < meshes.size(); ++position) {
    const MeshData& mesh = meshes[position];
    if (!mesh) continue;

    std::vector<TriangleFace> faces_raw;
    faces_raw.reserve(mesh.faces.size());
    for (const Face& face : mesh.faces) {
      faces_raw.push_back({static_cast<std::int64_t>(face[0]), static_cast<std::int64_t>(face[1]),
                           static_cast<std::int64_t>(face[2])});
    }
    const ShadedVertices<TriangleFace> shaded = _prepare_vertices_for_shading(mesh.vertices, faces_raw);

    SceneGeometry geometry;
    geometry.vertices.reserve(shaded.new_vertices.size() * 3);
    geometry.normals.reserve(shaded.new_vertices.size() * 3);
    for (std::size_t i = 0; i < shaded.new_vertices.size(); ++i) {
      // The bounds are measured after the axis change, so they are in scene coordinates.
      const auto [x, y, z] = _transform_vertex(shaded.new_vertices[i], swap_axes);
      geometry.vertices.insert(geometry.vertices.end(), {x, y, z});
      if (x < min_x) min_x = x;
      if (x > max_x) max_x = x;
      if (y < min_y) min_y = y;
      if (y > max_y) max_y = y;
      if (z < min_z) min_z = z;
      if (z > max_z) max_z = z;
      const auto normal = _transform_normal(shaded.new_normals[i], swap_axes);
      geometry.normals.insert(geometry.normals.end(), normal.begin(), normal.end());
    }
    // Indices count from 0 within each geometry and are not shifted by the meshes before it.
    geometry.faces.reserve(shaded.remapped_faces.size() * 3);
    for (const TriangleFace& face : shaded.remapped_faces) {
      geometry.faces.insert(geometry.faces.end(), face.begin(), face.end());
    }

    const ResolvedColor* entry = mesh_colors.get("mesh_" + std::to_string(position));
    std::tie(geometry.color, geometry.opacity) = _normalize_color_entry(entry ? *entry : ResolvedColor{});
    result.geometries.push_back(std::move(geometry));
  }

  // Still infinite means no vertex was converted, so a fixed box stands in for the extents.
  if (min_x == inf) {
    result.bounds = Bounds{-1000.0, 1000.0, -1000.0, 1000.0, -10.0, 10.0};
  } else {
    // The second axis, which is the elevation when axes are swapped, gets a padding of 10 and the
    // others 100: x from 0 to 50 becomes -100 to 150.
    result.bounds =
        Bounds{min_x - 100.0, max_x + 100.0, min_y - 10.0, max_y + 10.0, min_z - 100.0, max_z + 100.0};
  }
  return result;
}

}  // namespace quarvel_visualizer::visualization
