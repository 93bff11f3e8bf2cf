#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"
#include "quarvel_visualizer/visualization/core/mesh_utils.hpp"

namespace quarvel_visualizer::visualization {

// How a wall climbs: `v_chg` is the height difference between its ends, `up` tells that the
// second (last) end is the higher one.
struct SlopeParams {
  bool has_slope = false;
  double v_chg = 0.0;
  bool up = false;
};

// The slope of a wall whose ends lie `h_len` apart horizontally; (false, 0.0, false) unless both
// `rise` and `run` are non-zero.
SlopeParams proc_slope_params(std::optional<double> rise, std::optional<double> run, double h_len);

// The eight vertices of a straight wall piece (0-3 the bottom ring, counter-clockwise seen from
// above for a positive thickness, 4-7 the top ring) and the slope flag of
// `normalize_slope_values`. Ends closer than 0.001 give no vertices and false.
struct LinearMeshVerts {
  std::vector<Vertex> vertices;
  bool has_slope = false;
};

LinearMeshVerts calc_linear_mesh_verts(double x1, double y1, double x2, double y2, double height,
                                       double thickness, double z_offset = 0.0,
                                       std::optional<double> rise = std::nullopt,
                                       std::optional<double> run = std::nullopt);

// Start, end and control point of an arc, in plan coordinates.
struct ArcPoints {
  double x1, y1, x2, y2, cx, cy;
  friend bool operator==(const ArcPoints&, const ArcPoints&) = default;
};

// A position of seven or more numbers gives the ends from its first four numbers and the
// control point from its seventh (the signed offset from the chord's midpoint); otherwise (an
// absent position is an empty one) the passed points come back unchanged.
ArcPoints proc_curved_pos(std::span<const double> position, double x1, double y1, double x2, double y2,
                          double cx, double cy);

// A segment count from 6 to 64 from the arc's size and bulge. Throws std::overflow_error when a
// square overflows or a count is not finite.
int calc_adaptive_segs(double x1, double y1, double x2, double y2, double cx, double cy);

// `segments` when given (unchecked), else the adaptive count.
int calc_curve_segs(double x1, double y1, double x2, double y2, double cx, double cy,
                    std::optional<int> segments = std::nullopt);

// `segments` + 1 points from P1 through Q to P2 on the circle through the three points, or on
// the quadratic Bezier curve with Q as its control point when no such circle fits. A count of
// 0 throws std::domain_error; a negative one gives no points.
std::vector<PlanPoint> gen_adv_curve_pts(double x1, double y1, double x2, double y2, double cx, double cy,
                                         int segments);
std::vector<PlanPoint> gen_curve_pts(PlanPoint p1, PlanPoint p2, PlanPoint ctrl_pt, int segs = 24);

// The four vertex rings of a wall laid along a list of plan points, one vertex per point in
// each ring. Inner is left of the direction of travel in plan.
struct WallRings {
  std::vector<Vertex> inner_bottom;
  std::vector<Vertex> outer_bottom;
  std::vector<Vertex> inner_top;
  std::vector<Vertex> outer_top;
};

// Replaces the built-in tangent at point `index`; its pair is used as it comes.
using TangentFunc = std::function<PlanPoint(std::span<const PlanPoint> points, std::size_t index)>;

WallRings gen_curved_wall_pts(std::span<const PlanPoint> curve_pts, double thickness, double height,
                              double z_offset, bool has_slope = false, double v_chg = 0.0,
                              bool slope_up = false, const TangentFunc& tangent_func = {});

}  // namespace quarvel_visualizer::visualization
