#pragma once

#include <optional>
#include <vector>

#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"
#include "quarvel_visualizer/visualization/core/mesh_utils.hpp"

namespace quarvel_visualizer::visualization {

// Outline offsets from a radial solid's centre, in plan: an ellipse of radii `r_x`, `r_y` (a
// circle when `r_y` is absent or 0), point 0 at the angle `ang_off`, the whole outline turned
// by `rot`. No points for `segments` below 1.
std::vector<PlanPoint> calc_circ_pts(int segments, double r_x, std::optional<double> r_y = std::nullopt,
                                     double ang_off = 0.0, double rot = 0.0);

// The eight vertices of a box turned by `rotation` about its centre (x, y): bottom corners 0-3,
// clockwise seen from above in the mesh frame, then the same corners at the top.
std::vector<Vertex> calc_count_mesh_verts(double x, double y, double width, double depth, double height,
                                          double z_offset = 0.0, double rotation = 0.0);

// Bottom ring (s points), top ring (s points), then with `include_centers` the bottom and top
// centres at indices 2s and 2s + 1.
std::vector<Vertex> calc_radial_mesh_verts(double x, double y, double r_x,
                                           std::optional<double> r_y = std::nullopt, double height = 1.0,
                                           int segments = 24, double z_offset = 0.0, double rotation = 0.0,
                                           double angle_offset = 0.0, bool include_centers = true);

// 4s triangles over the vertices of `calc_radial_mesh_verts` with centres: the caps, then the
// sides, all facing outward.
std::vector<Face> get_radial_mesh_faces(int segments);

// 3s edges: the bottom ring, the top ring, then the verticals.
std::vector<Edge> get_radial_mesh_edges(int segments);

}  // namespace quarvel_visualizer::visualization
