#pragma once

#include <optional>
#include <span>
#include <vector>

#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"
#include "quarvel_visualizer/visualization/core/mesh_utils.hpp"

namespace quarvel_visualizer::visualization {

// One ring of mesh vertices (x already negated).
using VertexRing = std::vector<Vertex>;

// The outline and holes of an area with every x negated; `holes` is no value when there were
// none (absent or empty).
struct PreparedVerts {
  std::vector<PlanPoint> verts;
  std::optional<std::vector<PlanRing>> holes;
};

PreparedVerts prep_verts(std::span<const PlanPoint> verts,
                         const std::optional<std::vector<PlanRing>>& holes = std::nullopt);

// The vertex rings of an area prism. Vertex i of a top ring stands above vertex i of the
// matching bottom ring.
struct AreaPrismVertices {
  VertexRing bot_verts;
  VertexRing top_verts;
  std::vector<VertexRing> bot_holes;
  std::vector<VertexRing> top_holes;
  bool has_slope = false;
};

// Bottom at `z_offset`; top `thickness` higher, or on an inclined plane when both `rise` and
// `run` are non-zero (`rotation` in radians gives its direction). Fewer than 3 outline points
// give four empty rings and false.
AreaPrismVertices calc_area_mesh_verts(std::span<const PlanPoint> vertices, double thickness,
                                       double z_offset = 0.0,
                                       const std::optional<std::vector<PlanRing>>& holes = std::nullopt,
                                       std::optional<double> rise = std::nullopt,
                                       std::optional<double> run = std::nullopt, double rotation = 0.0);

// Signed area of a ring over its x and y: positive counter-clockwise (x right, y up), 0.0 for
// fewer than three points.
double calc_poly_orient(std::span<const Vertex> verts);

// The combined vertex list of a prism (outline bottom ring, outline top ring, then each hole's
// bottom ring followed by its top ring) and its triangles: bottom cap, top cap, outline walls,
// hole walls. Every triangle's right-hand normal points into the solid. The walls of a ring
// join the points its bottom and top rings both have, so every face names a listed vertex even
// when the two rings differ in length.
struct AreaFaces {
  std::vector<Vertex> all_v;
  std::vector<Face> faces;
};

AreaFaces calc_area_faces(std::span<const Vertex> bot_verts, std::span<const Vertex> top_verts,
                          std::span<const VertexRing> bot_holes = {},
                          std::span<const VertexRing> top_holes = {});

// Ring edges of the bottom and top and the vertical edges, outline first and then hole by hole,
// over the same vertex layout as `calc_area_faces`.
std::vector<Edge> get_area_mesh_edges(std::span<const Vertex> bot_verts,
                                      std::span<const VertexRing> bot_holes = {},
                                      std::span<const VertexRing> top_holes = {});

}  // namespace quarvel_visualizer::visualization
