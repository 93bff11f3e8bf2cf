/*
 * Computes the corner vertices of boxes, and the vertices, triangles and wire-frame edges of round
 * or many-sided solids. Outlines are worked out in plan around the origin; mirrored_vertex then
 * shifts them to the centre and negates x, which reverses the direction in which a ring runs. The
 * face and edge functions never see the vertices and rely only on their numbering, so all three
 * must be given the same segment count.
 */
#include "quarvel_visualizer/visualization/core/geometry/radial.hpp"

#include <cmath>
#include <cstddef>
#include <numbers>

namespace quarvel_visualizer::visualization {

namespace {

// Every vertex is the plan point (x + px, y + py) with its x negated.
Vertex mirrored_vertex(double x, double y, const PlanPoint& offset, double z) {
  return {-x - offset[0], y + offset[1], z};
}

}  // namespace

std::vector<PlanPoint> calc_circ_pts(int segments, double r_x, std::optional<double> r_y, double ang_off,
                                     double rot) {
  const double radius_y = (!r_y || *r_y == 0.0) ? r_x : *r_y;
  std::vector<PlanPoint> points(segments > 0 ? static_cast<std::size_t>(segments) : 0);
  const double cos_rot = std::cos(rot);
  const double sin_rot = std::sin(rot);
  for (int i = 0; i < segments; ++i) {
    // ang_off is added before the radii are applied, so on an ellipse it slides the points along
    // an unchanged outline, while rot below turns the outline itself. Four segments with radii 2
    // and 1 give, up to rounding, (2, 0), (0, 1), (-2, 0), (0, -1).
    const double a = ((2.0 * std::numbers::pi) * i) / segments + ang_off;
    double px = r_x * std::cos(a);
    double py = radius_y * std::sin(a);
    if (rot != 0.0) {
      const double turned_x = px * cos_rot - py * sin_rot;
      const double turned_y = px * sin_rot + py * cos_rot;
      px = turned_x;
      py = turned_y;
    }
    points[static_cast<std::size_t>(i)] = {px, py};
  }
  return points;
}

std::vector<Vertex> calc_count_mesh_verts(double x, double y, double width, double depth, double height,
                                          double z_offset, double rotation) {
  const double hw = width / 2;
  const double hd = depth / 2;
  PlanPoint corners[] = {{-hw, -hd}, {hw, -hd}, {hw, hd}, {-hw, hd}};
  if (rotation != 0.0) {
    const double cos_r = std::cos(rotation);
    const double sin_r = std::sin(rotation);
    for (PlanPoint& corner : corners) {
      // The pair is a copy, so both new coordinates come from the old ones although corner is
      // overwritten.
      const auto [px, py] = corner;
      corner = {px * cos_r - py * sin_r, px * sin_r + py * cos_r};
    }
  }
  const double z_b = z_offset;
  const double z_t = z_offset + height;
  std::vector<Vertex> vertices;
  vertices.reserve(8);
  // A 4 by 2 box at (10, 5) without rotation starts with (-8, 4), (-12, 4), (-12, 6), (-8, 6).
  for (const PlanPoint& corner : corners) vertices.push_back(mirrored_vertex(x, y, corner, z_b));
  for (const PlanPoint& corner : corners) vertices.push_back(mirrored_vertex(x, y, corner, z_t));
  return vertices;
}

std::vector<Vertex> calc_radial_mesh_verts(double x, double y, double r_x, std::optional<double> r_y,
                                           double height, int segments, double z_offset, double rotation,
                                           double angle_offset, bool include_centers) {
  const std::vector<PlanPoint> pts_2d = calc_circ_pts(segments, r_x, r_y, angle_offset, rotation);
  const double z_b = z_offset;
  const double z_t = z_offset + height;
  const std::size_t s = pts_2d.size();
  std::vector<Vertex> vertices(include_centers ? 2 * s + 2 : 2 * s);
  for (std::size_t i = 0; i < s; ++i) {
    vertices[i] = mirrored_vertex(x, y, pts_2d[i], z_b);
    vertices[s + i] = mirrored_vertex(x, y, pts_2d[i], z_t);
  }
  if (include_centers) {
    vertices[2 * s] = {-x, y, z_b};
    vertices[2 * s + 1] = {-x, y, z_t};
  }
  return vertices;
}

std::vector<Face> get_radial_mesh_faces(int segments) {
  // A negative count would become a huge size in the cast below.
  if (segments <= 0) return {};
  const std::size_t s = static_cast<std::size_t>(segments);
  const std::size_t c_b = 2 * s;
  const std::size_t c_t = 2 * s + 1;
  std::vector<Face> faces(4 * s);
  Face* out = faces.data();
  for (std::size_t i = 0; i < s; ++i) {
    // With s = 4 the centres are 8 and 9; the last step, i = 3, wraps to j = 0 and gives the caps
    // {8, 3, 0} and {9, 4, 7}. The top cap runs backwards so that it faces up while the bottom one
    // faces down.
    const std::size_t j = next_on_ring(i, s);
    *out++ = {c_b, i, j};
    *out++ = {c_t, s + j, s + i};
  }
  for (std::size_t i = 0; i < s; ++i) {
    const std::size_t j = next_on_ring(i, s);
    *out++ = {i, s + i, s + j};
    *out++ = {i, s + j, j};
  }
  return faces;
}

std::vector<Edge> get_radial_mesh_edges(int segments) {
  if (segments <= 0) return {};
  const std::size_t s = static_cast<std::size_t>(segments);
  std::vector<Edge> edges(3 * s);
  Edge* out = edges.data();
  // The offset selects the ring: for s = 4 the closing edges are {3, 0} and {7, 4}. The centres
  // get no edge, so the list also fits vertices built without them.
  for (const std::size_t offset : {std::size_t{0}, s}) {
    for (std::size_t i = 0; i < s; ++i) *out++ = {offset + i, offset + next_on_ring(i, s)};
  }
  for (std::size_t i = 0; i < s; ++i) *out++ = {i, s + i};
  return edges;
}

}  // namespace quarvel_visualizer::visualization
