/*
 * Assembles complete meshes for areas, straight and curved walls, boxes and radial solids. Each
 * generator first obtains vertices from the geometry functions, then adds index lists that match
 * the order of those vertices, and last records the type and dimensions as metadata. The three
 * radial generators differ only in radii, angle offset and metadata and share radial_mesh. Curved
 * walls get their faces and edges from the two helpers here, which know nothing but the point
 * count, so the ring order must stay the same in the helpers and in generate_curved_mesh. The
 * class keeps no state, so calls do not depend on each other.
 */
#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"

#include <cmath>

#include "quarvel_visualizer/visualization/core/base.hpp"
#include "quarvel_visualizer/visualization/core/geometry/area.hpp"
#include "quarvel_visualizer/visualization/core/geometry/linear.hpp"
#include "quarvel_visualizer/visualization/core/geometry/radial.hpp"

namespace quarvel_visualizer::visualization {

namespace {

// Applies to the outer outline only; holes are passed on without a count check.
constexpr std::size_t MIN_AREA_POINTS = 3;

// A radial solid over `segments` outline points, with its cap centres.
std::optional<MeshData> radial_mesh(double x, double y, double r_x, std::optional<double> r_y, double height,
                                    int segments, double z_offset, double rotation, double angle_offset,
                                    MeshMetadata metadata) {
  // The centres are requested because the cap triangles refer to indices 2s and 2s + 1.
  std::vector<Vertex> vertices =
      calc_radial_mesh_verts(x, y, r_x, r_y, height, segments, z_offset, rotation, angle_offset, true);
  if (vertices.empty()) return std::nullopt;
  // Faces and edges depend on the segment count alone, so moving the vertices out first does no
  // harm.
  return MeshData{std::move(vertices), get_radial_mesh_faces(segments), get_radial_mesh_edges(segments),
                  std::move(metadata)};
}

// The triangles of a wall laid along n points (at least two), its rings numbered inner bottom,
// outer bottom, inner top, outer top: bottom, top, inner side, outer side, then the two end caps.
std::vector<Face> curved_wall_faces(std::size_t n) {
  // Each of the n - 1 segments takes two triangles on each of four sides and the caps add four:
  // 8(n - 1) + 4. Three points give 20. With n = 0 the unsigned subtraction would wrap, so callers
  // must make sure there are enough points.
  std::vector<Face> faces(8 * n - 4);
  Face* out = faces.data();
  // Index of the first vertex of each ring; for n = 3 they are 0, 3, 6 and 9, and the first bottom
  // pair is {0, 1, 4}, {0, 4, 3}.
  const std::size_t ib = 0, ob = n, it = 2 * n, ot = 3 * n;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    *out++ = {ib + i, ib + i + 1, ob + i + 1};
    *out++ = {ib + i, ob + i + 1, ob + i};
  }
  // Wound opposite to the bottom, so that both surfaces face the same way relative to the wall's
  // interior.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    *out++ = {it + i, ot + i, ot + i + 1};
    *out++ = {it + i, ot + i + 1, it + i + 1};
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    *out++ = {ib + i, it + i, it + i + 1};
    *out++ = {ib + i, it + i + 1, ib + i + 1};
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    *out++ = {ob + i, ob + i + 1, ot + i + 1};
    *out++ = {ob + i, ot + i + 1, ot + i};
  }
  // The two caps are wound in opposite senses because they close opposite ends. For n = 3 the
  // start is {0, 3, 9}, {0, 9, 6} and the end {2, 11, 5}, {2, 8, 11}.
  const std::size_t last = n - 1;
  *out++ = {ib, ob, ot};
  *out++ = {ib, ot, it};
  *out++ = {ib + last, ot + last, ob + last};
  *out = {ib + last, it + last, ot + last};
  return faces;
}

// The four ring edges of every segment, then the two verticals of every point; none across the
// wall's thickness.
std::vector<Edge> curved_wall_edges(std::size_t n) {
  // Four ring edges for each of n - 1 segments plus two verticals for each point: 4(n - 1) + 2n,
  // which is 14 for three points.
  std::vector<Edge> edges(6 * n - 4);
  Edge* out = edges.data();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t ring = 0; ring < 4; ++ring) *out++ = {ring * n + i, ring * n + i + 1};
  }
  for (std::size_t i = 0; i < n; ++i) {
    *out++ = {i, 2 * n + i};
    *out++ = {n + i, 3 * n + i};
  }
  return edges;
}

}  // namespace

std::optional<MeshData> MeshGenerator::generate_area_mesh(std::span<const PlanPoint> vertices,
                                                          double thickness, double z_offset,
                                                          const std::optional<std::vector<PlanRing>>& holes,
                                                          std::optional<double> rise,
                                                          std::optional<double> run, double rotation) const {
  if (vertices.size() < MIN_AREA_POINTS) return std::nullopt;
  AreaPrismVertices rings = calc_area_mesh_verts(vertices, thickness, z_offset, holes, rise, run, rotation);
  if (rings.bot_verts.empty()) return std::nullopt;
  // The mesh takes its vertex list from this result, not from the rings, because the faces index
  // all_v.
  AreaFaces prism = calc_area_faces(rings.bot_verts, rings.top_verts, rings.bot_holes, rings.top_holes);
  // Reads the rings, which are still intact here; only the prism's members are moved out below.
  std::vector<Edge> edges = get_area_mesh_edges(rings.bot_verts, rings.bot_holes, rings.top_holes);
  return MeshData{
      std::move(prism.all_v),
      std::move(prism.faces),
      std::move(edges),
      {{"type", "area"}, {"has_slope", rings.has_slope}, {"thickness", thickness}, {"z_offset", z_offset}}};
}

std::optional<MeshData> MeshGenerator::generate_linear_mesh(double x1, double y1, double x2, double y2,
                                                            double height, double thickness, double z_offset,
                                                            std::optional<double> rise,
                                                            std::optional<double> run) const {
  LinearMeshVerts wall = calc_linear_mesh_verts(x1, y1, x2, y2, height, thickness, z_offset, rise, run);
  if (wall.vertices.empty()) return std::nullopt;
  // The box index lists are shared with generate_count_mesh. The bottom ring here runs the other
  // way round for a positive thickness, so the same triangles face inward on a wall and outward on
  // a count box; changing the shared winding affects both.
  return MeshData{std::move(wall.vertices),
                  get_box_faces(),
                  get_box_edges(),
                  {{"type", "linear"},
                   {"has_slope", wall.has_slope},
                   {"height", height},
                   {"thickness", thickness},
                   {"z_offset", z_offset}}};
}

std::optional<MeshData> MeshGenerator::generate_count_mesh(double x, double y, double width, double depth,
                                                           double height, double z_offset,
                                                           double rotation) const {
  std::vector<Vertex> vertices = calc_count_mesh_verts(x, y, width, depth, height, z_offset, rotation);
  if (vertices.empty()) return std::nullopt;
  return MeshData{
      std::move(vertices),
      get_box_faces(),
      get_box_edges(),
      {{"type", "count"}, {"width", width}, {"depth", depth}, {"height", height}, {"z_offset", z_offset}}};
}

std::optional<MeshData> MeshGenerator::generate_cylinder_mesh(double x, double y, double diameter,
                                                              double height, double z_offset, double rotation,
                                                              int segments) const {
  // Without a second radius the outline is a circle, and rotation only changes where the corners
  // of the facets lie.
  return radial_mesh(x, y, diameter / 2, std::nullopt, height, segments, z_offset, rotation, 0.0,
                     {{"type", "cylinder"},
                      {"diameter", diameter},
                      {"height", height},
                      {"z_offset", z_offset},
                      {"segments", segments}});
}

std::optional<MeshData> MeshGenerator::generate_elliptical_cylinder_mesh(double x, double y, double width,
                                                                         double depth, double height,
                                                                         double z_offset, double rotation,
                                                                         int segments) const {
  // Extents are halved to radii: 6 by 4 becomes 3 and 2, with the first point on the width axis
  // before rotation.
  return radial_mesh(x, y, width / 2, depth / 2, height, segments, z_offset, rotation, 0.0,
                     {{"type", "elliptical_cylinder"},
                      {"width", width},
                      {"depth", depth},
                      {"height", height},
                      {"z_offset", z_offset},
                      {"segments", segments}});
}

std::optional<MeshData> MeshGenerator::generate_polygon_prism_mesh(double x, double y, double width,
                                                                   double height, int sides, double z_offset,
                                                                   double rotation,
                                                                   double angle_offset) const {
  // On a circle rotation and angle_offset add up. Four sides with width 2 put corners at distance
  // 1 from the centre; an offset of pi / 4 lines the sides up with the axes, each about 1.414
  // long.
  return radial_mesh(x, y, width / 2, std::nullopt, height, sides, z_offset, rotation, angle_offset,
                     {{"type", "polygon_prism_" + std::to_string(sides)},
                      {"width", width},
                      {"height", height},
                      {"z_offset", z_offset},
                      {"sides", sides}});
}

std::optional<MeshData> MeshGenerator::generate_curved_mesh(
    double x1, double y1, double x2, double y2, double cx, double cy, double height, double thickness,
    double z_offset, std::optional<int> segments, std::optional<double> rise, std::optional<double> run,
    std::span<const double> position) const {
  // Must come first: a long enough position replaces the ends and the control point, and every
  // later step reads arc instead of the arguments.
  const ArcPoints arc = proc_curved_pos(position, x1, y1, x2, y2, cx, cy);
  // A given count is not checked here: 0 makes the next call throw std::domain_error, and a
  // negative one leads to no points and so to no mesh.
  const int segs = calc_curve_segs(arc.x1, arc.y1, arc.x2, arc.y2, arc.cx, arc.cy, segments);
  const std::vector<PlanPoint> curve_pts =
      gen_adv_curve_pts(arc.x1, arc.y1, arc.x2, arc.y2, arc.cx, arc.cy, segs);
  // Also guards the helpers, whose sizes need at least two points. One segment gives two points,
  // hence 12 triangles and 8 edges.
  if (curve_pts.size() < 2) return std::nullopt;
  // The elevation change is taken over the chord, not along the arc.
  const double h_len =
      std::sqrt((arc.x2 - arc.x1) * (arc.x2 - arc.x1) + (arc.y2 - arc.y1) * (arc.y2 - arc.y1));
  // A rise of 0 over a run of 12 counts as no slope here, whereas normalize_slope_values reports
  // one, so has_slope can differ between curved and straight walls with equal input.
  const SlopeParams slope = proc_slope_params(rise, run, h_len);
  WallRings rings =
      gen_curved_wall_pts(curve_pts, thickness, height, z_offset, slope.has_slope, slope.v_chg, slope.up);

  const std::size_t n = curve_pts.size();
  std::vector<Vertex> vertices;
  vertices.reserve(4 * n);
  // This order is the numbering that curved_wall_faces and curved_wall_edges assume; swapping two
  // rings would connect the wrong vertices without any error.
  for (const auto* ring : {&rings.inner_bottom, &rings.outer_bottom, &rings.inner_top, &rings.outer_top}) {
    vertices.insert(vertices.end(), ring->begin(), ring->end());
  }
  // The recorded segment count is the one actually used, including an adaptive one, and is one
  // less than n.
  return MeshData{std::move(vertices),
                  curved_wall_faces(n),
                  curved_wall_edges(n),
                  {{"type", "curved"},
                   {"has_slope", slope.has_slope},
                   {"segments", segs},
                   {"height", height},
                   {"thickness", thickness},
                   {"z_offset", z_offset}}};
}

}  // namespace quarvel_visualizer::visualization
