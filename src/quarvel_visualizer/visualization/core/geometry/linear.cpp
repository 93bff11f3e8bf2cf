/*
 * Turns straight and curved wall plans into 3D vertices. A straight wall goes through
 * calc_linear_mesh_verts alone, which gives eight box corners. A curved wall takes steps whose
 * results feed one another: proc_curved_pos settles the end and control points, calc_curve_segs
 * settles the segment count, gen_adv_curve_pts or gen_curve_pts samples the centre line, and
 * gen_curved_wall_pts widens it into four rings. Plan coordinates keep their sign until the
 * vertices are built, where x is negated on both routes. Overflowing lengths and a segment count
 * of zero end in exceptions.
 */
#include "quarvel_visualizer/visualization/core/geometry/linear.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>

#include "quarvel_visualizer/support/db_value.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::visualization {

namespace {

// The reference is bound on the first call, not during static initialisation, and reused
// afterwards.
support::Logger& module_logger() {
  static support::Logger& logger =
      support::get_logger("quarvel_visualizer.visualization.core.geometry.linear");
  return logger;
}

// The placeholders of these four formats match the arguments of the log.debug calls below in
// number and order.
constexpr const char* kSevenElementPosition = "Detected 7-element position array: %s";
constexpr const char* kControlPointFromOffset = "Calculated control point (%s, %s) using offset %s";
constexpr const char* kSegmentsUsed = "Using %s segments for curved segment (arc length: %.1f)";
constexpr const char* kCurvedSegment =
    "Creating curved segment from Start(%s,%s), End(%s,%s), Control(%s,%s) with %s segments";

// These bounds hold for adaptively chosen counts; a count handed to calc_curve_segs is not held to
// them.
constexpr int kMinArcSegments = 6;
constexpr int kMaxArcSegments = 64;

// The arc's size arithmetic fails loudly rather than going on with an infinite length.
double checked_square(double value) {
  const double square = value * value;
  // A finite 1e200 throws here because its square overflows, while an input that is already
  // infinite or NaN passes through.
  if (std::isinf(square) && std::isfinite(value)) throw std::overflow_error("Numerical result out of range");
  return square;
}

// Truncation toward zero of a non-negative count; anything at or above the upper clamp bound
// gives the same clamped result, so large values are capped before the conversion.
int truncated_count(double value) {
  // NaN has to be caught before the cap: it compares false with 1e9, and converting it to int is
  // undefined behaviour.
  if (std::isnan(value)) throw std::overflow_error("cannot convert float NaN to integer");
  if (std::isinf(value)) throw std::overflow_error("cannot convert float infinity to integer");
  const double capped = value > 1e9 ? 1e9 : value;
  return static_cast<int>(capped);
}

int clamp_segments(int count) {
  return std::max(kMinArcSegments, std::min(kMaxArcSegments, count));
}

std::string number_list_text(std::span<const double> numbers) {
  std::string text = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += ", ";
    text += support::repr_double(numbers[i]);
  }
  return text + "]";
}

// circle_through takes its root function as a parameter. The square root and the power of 0.5 may
// round differently in the last digit, so swapping them can shift the generated points slightly.
double sqrt_root(double value) {
  return std::sqrt(value);
}
double power_root(double value) {
  return std::pow(value, 0.5);
}

// A circle with its arc: a_s is the start angle in radians and a_diff the signed sweep from there,
// negative for clockwise.
struct Circle {
  double ctr_x, ctr_y, r;
  double a_s, a_diff;
};

// Slope of the line perpendicular to the chord from a to b. A chord from (0,0) to (2,1) has slope
// 0.5 and gives -2. A horizontal chord gives infinity, which callers must test for, and a vertical
// one gives 0, as do two equal points.
double bisector_slope(double ax, double ay, double bx, double by) {
  if (bx != ax && by - ay != 0.0) {
    const double chord_slope = (by - ay) / (bx - ax);
    return -1.0 / chord_slope;
  }
  return bx == ax ? 0.0 : std::numeric_limits<double>::infinity();
}

// The circle through P1, Q and P2 with its sweep from P1 to P2 by way of Q, or no value when
// the three points give no centre or the radii disagree.
std::optional<Circle> circle_through(double x1, double y1, double x2, double y2, double cx, double cy,
                                     double (*root)(double)) {
  // The centre lies where the perpendicular bisectors of the chords P1-Q and Q-P2 cross, so each
  // midpoint is paired with its bisector's slope.
  const double m1x = (x1 + cx) / 2;
  const double m1y = (y1 + cy) / 2;
  const double m2x = (cx + x2) / 2;
  const double m2y = (cy + y2) / 2;
  const double ps1 = bisector_slope(x1, y1, cx, cy);
  const double ps2 = bisector_slope(cx, cy, x2, y2);

  double ctr_x = 0.0;
  double ctr_y = 0.0;
  // A vertical bisector fixes the centre's x directly; putting its infinite slope into the general
  // formula would give NaN.
  if (std::isinf(ps1) && !std::isinf(ps2)) {
    ctr_x = m1x;
    ctr_y = m2y + ps2 * (m1x - m2x);
  } else if (std::isinf(ps2) && !std::isinf(ps1)) {
    ctr_x = m2x;
    ctr_y = m1y + ps1 * (m2x - m1x);
  } else if (std::isinf(ps1) && std::isinf(ps2)) {
    return std::nullopt;
  } else if (std::fabs(ps1 - ps2) > 1e-10) {
    // For (0,0), (1,1), (2,0) the slopes are -1 and 1 and the midpoints (0.5,0.5) and (1.5,0.5),
    // so the centre is (1,0) with radius 1. Nearly equal slopes mean the points are almost in line
    // and are turned away before this division.
    ctr_x = (((m2y - m1y) + ps1 * m1x) - ps2 * m2x) / (ps1 - ps2);
    ctr_y = ps1 * (ctr_x - m1x) + m1y;
  } else {
    return std::nullopt;
  }

  const double r1 = root((ctr_x - x1) * (ctr_x - x1) + (ctr_y - y1) * (ctr_y - y1));
  const double r2 = root((ctr_x - x2) * (ctr_x - x2) + (ctr_y - y2) * (ctr_y - y2));
  const double rc = root((ctr_x - cx) * (ctr_x - cx) + (ctr_y - cy) * (ctr_y - cy));
  // The tolerance is absolute, in plan units. Written as a negation, the test also rejects NaN
  // radii, since comparisons with NaN are false.
  if (!(std::fabs(r1 - r2) < 0.1 && std::fabs(r1 - rc) < 0.1)) return std::nullopt;

  const double a_s = std::atan2(y1 - ctr_y, x1 - ctr_x);
  double a_e = std::atan2(y2 - ctr_y, x2 - ctr_x);
  const double d1x = x1 - ctr_x, d1y = y1 - ctr_y;
  const double dqx = cx - ctr_x, dqy = cy - ctr_y;
  const double d2x = x2 - ctr_x, d2y = y2 - ctr_y;
  const double cross1 = d1x * dqy - d1y * dqx;
  const double cross2 = dqx * d2y - dqy * d2x;
  // With the closing term the sum is twice the signed area of the triangle P1, Q, P2, whose turn
  // is the arc's. Without it, an arc of more than half a turn whose control point lies far from
  // its middle would run the wrong way round the circle.
  const double cross3 = d2x * d1y - d2y * d1x;
  const bool clockwise = (cross1 + cross2) + cross3 < 0;
  const double two_pi = 2 * std::numbers::pi;
  // atan2 yields angles from -pi to pi, so an arc crossing that seam needs a full turn added or
  // removed to sweep the right way. Counter-clockwise from 3.0 to -3.0, the end becomes about 3.28
  // and the sweep about 0.28 instead of -6.
  if (clockwise && a_e > a_s) {
    a_e = a_e - two_pi;
  } else if (!clockwise && a_e < a_s) {
    a_e = a_e + two_pi;
  }
  return Circle{ctr_x, ctr_y, r1, a_s, a_e - a_s};
}

// Sample positions i / count for i = 0 .. count; a count of 0 has no step size.
double sample_position(int i, int count) {
  // Without this check 0 / 0 would put NaN into the points, so both samplers throw for a count of
  // 0.
  if (count == 0) throw std::domain_error("division by zero");
  return static_cast<double>(i) / count;
}

// The number of sample positions 0 .. count; none for a negative count.
std::size_t sample_count(int count) {
  return count >= 0 ? static_cast<std::size_t>(count) + 1 : 0;
}

// Both ends are included, so count segments give count + 1 points. The radius is the one measured
// at P1, so the last point can miss P2 by as much as the radius tolerance.
std::vector<PlanPoint> arc_points(const Circle& circle, int count) {
  std::vector<PlanPoint> points(sample_count(count));
  for (int i = 0; i <= count; ++i) {
    const double angle = circle.a_s + sample_position(i, count) * circle.a_diff;
    points[static_cast<std::size_t>(i)] = {circle.ctr_x + circle.r * std::cos(angle),
                                           circle.ctr_y + circle.r * std::sin(angle)};
  }
  return points;
}

// Quadratic Bezier curve: it meets both ends but is only drawn towards the control point. From
// (0,0) to (4,0) with control (2,2), the middle point is (2,1).
std::vector<PlanPoint> bezier_points(const PlanPoint& p1, const PlanPoint& p2, const PlanPoint& ctrl,
                                     int count) {
  std::vector<PlanPoint> points(sample_count(count));
  for (int i = 0; i <= count; ++i) {
    const double t = sample_position(i, count);
    const double u = 1 - t;
    const double x = (u * u * p1[0] + ((2 * u) * t) * ctrl[0]) + t * t * p2[0];
    const double y = (u * u * p1[1] + ((2 * u) * t) * ctrl[1]) + t * t * p2[1];
    points[static_cast<std::size_t>(i)] = {x, y};
  }
  return points;
}

// Direction of a wall at point i: forward difference at the start, backward at the end, the mean
// of both in between, each made unit length unless it is zero.
PlanPoint wall_tangent(std::span<const PlanPoint> pts, std::size_t i, const TangentFunc& tangent_func) {
  const std::size_t n_pts = pts.size();
  const auto [cx, cy] = pts[i];
  // A caller's tangent is returned without being made unit length, so its length scales the wall
  // thickness.
  if (tangent_func) return tangent_func(pts, i);
  double dx = 0.0;
  double dy = 0.0;
  if (i == 0 && n_pts > 1) {
    dx = pts[1][0] - cx;
    dy = pts[1][1] - cy;
  } else if (i == n_pts - 1) {
    // The index is 0 here only for a single point, which is then compared with itself and gets a
    // zero tangent.
    const PlanPoint& before = pts[i == 0 ? n_pts - 1 : i - 1];
    dx = cx - before[0];
    dy = cy - before[1];
  } else {
    const PlanPoint& before = pts[i - 1];
    const PlanPoint& after = pts[i + 1];
    dx = ((cx - before[0]) + (after[0] - cx)) / 2;
    dy = ((cy - before[1]) + (after[1] - cy)) / 2;
  }
  const double length = std::sqrt(dx * dx + dy * dy);
  // A zero vector stays zero instead of becoming NaN; both wall faces then fall on the centre line
  // at that point.
  if (length > 0) return {dx / length, dy / length};
  return {dx, dy};
}

}  // namespace

// The height change is the wall's length times |rise / run|, and the wall climbs towards its
// second end when both signs agree. A length of 12 with rise -1 and run 4 gives 3 and a fall. A
// zero rise or run counts as no slope.
SlopeParams proc_slope_params(std::optional<double> rise, std::optional<double> run, double h_len) {
  const SlopeValues slope = normalize_slope_values(rise, run);
  if (slope.has_slope && *slope.rise != 0.0 && *slope.run != 0.0) {
    const double rise_v = *slope.rise;
    const double run_v = *slope.run;
    const double v_chg = (h_len * std::fabs(rise_v)) / std::fabs(run_v);
    const bool up = (rise_v > 0 && run_v > 0) || (rise_v < 0 && run_v < 0);
    return {true, v_chg, up};
  }
  return {false, 0.0, false};
}

LinearMeshVerts calc_linear_mesh_verts(double x1, double y1, double x2, double y2, double height,
                                       double thickness, double z_offset, std::optional<double> rise,
                                       std::optional<double> run) {
  // Negating x before the direction is taken keeps the thickness offsets perpendicular to the
  // mirrored wall.
  x1 = -x1;
  x2 = -x2;
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double h_len = std::sqrt(dx * dx + dy * dy);
  // Walls this short have no usable direction, and the divisions below need a non-zero length;
  // callers get an empty result.
  if (h_len < 0.001) return {};

  const double dx_n = dx / h_len;
  const double dy_n = dy / h_len;
  // Half the thickness along the wall's left normal, so the two faces lie at plus and minus this
  // offset.
  const double px = (-dy_n * thickness) / 2;
  const double py = (dx_n * thickness) / 2;

  const SlopeParams slope = proc_slope_params(rise, run, h_len);
  const double z_b = z_offset;
  // A slope raises the bottom and the top of the higher end alike, so the wall keeps its
  // vertical height everywhere.
  double first_bottom = z_b, second_bottom = z_b;
  double first_top = z_b + height, second_top = z_b + height;
  if (slope.has_slope) {
    (slope.up ? second_bottom : first_bottom) = z_b + slope.v_chg;
    (slope.up ? second_top : first_top) = (z_b + height) + slope.v_chg;
  }
  // The four bottom corners go round the footprint and the four top corners repeat that order, so
  // corner i + 4 stands above corner i. The flag comes straight from normalize_slope_values,
  // without the zero test of proc_slope_params.
  return {{
              {x1 + px, y1 + py, first_bottom},
              {x1 - px, y1 - py, first_bottom},
              {x2 - px, y2 - py, second_bottom},
              {x2 + px, y2 + py, second_bottom},
              {x1 + px, y1 + py, first_top},
              {x1 - px, y1 - py, first_top},
              {x2 - px, y2 - py, second_top},
              {x2 + px, y2 + py, second_top},
          },
          normalize_slope_values(rise, run).has_slope};
}

// With seven or more numbers, the position array overrides the end points passed in and the
// control point is derived from its seventh entry; with fewer, the arguments come back unchanged.
ArcPoints proc_curved_pos(std::span<const double> position, double x1, double y1, double x2, double y2,
                          double cx, double cy) {
  if (position.size() < 7) return {x1, y1, x2, y2, cx, cy};
  support::Logger& log = module_logger();
  // The level is checked first so that the list text is not built when debug logging is off.
  if (log.is_enabled_for(support::LogLevel::DEBUG))
    log.debug(kSevenElementPosition, number_list_text(position));
  x1 = position[0];
  y1 = position[1];
  x2 = position[2];
  y2 = position[3];
  // The negation puts the control point to the right of the start-to-end direction for a positive
  // entry. From (0,0) to (10,0) with an entry of 2, it lands at (5,-2).
  const double offset = -position[6];
  const double mx = (x1 + x2) / 2;
  const double my = (y1 + y2) / 2;
  double dx = x2 - x1;
  double dy = y2 - y1;
  const double length = std::sqrt(checked_square(dx) + checked_square(dy));
  // Coinciding ends have no direction to offset along, so the control point passed in is kept.
  if (length > 0) {
    dx /= length;
    dy /= length;
    cx = mx - dy * offset;
    cy = my + dx * offset;
    log.debug(kControlPointFromOffset, cx, cy, offset);
  }
  return {x1, y1, x2, y2, cx, cy};
}

// One segment per 5 units of length, plus one per 5 units the control point stands off the chord.
// From (0,0) to (100,0) with control (50,50), the length estimate is 113.1, giving 22; the offset
// of 50 adds 10, making 32.
int calc_adaptive_segs(double x1, double y1, double x2, double y2, double cx, double cy) {
  const double chord_d = std::pow(checked_square(x2 - x1) + checked_square(y2 - y1), 0.5);
  const double curve_d = (std::pow(checked_square(cx - x1) + checked_square(cy - y1), 0.5) +
                          std::pow(checked_square(x2 - cx) + checked_square(y2 - cy), 0.5)) *
                         0.8;
  const double longer = curve_d > chord_d ? curve_d : chord_d;
  int base_s = clamp_segments(truncated_count(longer / 5));
  if (chord_d > 0) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double projected = ((cx - x1) * dx + (cy - y1) * dy) / (dx * dx + dy * dy);
    // Limiting t to the chord means a control point beyond either end is measured to that end, not
    // to the extended line.
    const double t = std::max(0.0, std::min(1.0, projected));
    const double offset =
        std::pow(checked_square(cx - (x1 + t * dx)) + checked_square(cy - (y1 + t * dy)), 0.5);
    // The cap in truncated_count keeps this sum within int; the result still needs the second
    // clamp.
    base_s = base_s + truncated_count(offset / 5);
  }
  return clamp_segments(base_s);
}

// A given segment count is returned as it is, even zero or negative. The length sums the chord and
// both control legs and serves the log alone, yet computing it can still throw on overflow.
int calc_curve_segs(double x1, double y1, double x2, double y2, double cx, double cy,
                    std::optional<int> segments) {
  const int count = segments ? *segments : calc_adaptive_segs(x1, y1, x2, y2, cx, cy);
  const double c_len = std::sqrt(checked_square(x2 - x1) + checked_square(y2 - y1)) +
                       std::sqrt(checked_square(cx - x1) + checked_square(cy - y1)) +
                       std::sqrt(checked_square(x2 - cx) + checked_square(y2 - cy));
  support::Logger& log = module_logger();
  log.debug(kSegmentsUsed, count, c_len);
  log.debug(kCurvedSegment, x1, y1, x2, y2, cx, cy, count);
  return count;
}

std::vector<PlanPoint> gen_adv_curve_pts(double x1, double y1, double x2, double y2, double cx, double cy,
                                         int segments) {
  if (const std::optional<Circle> circle = circle_through(x1, y1, x2, y2, cx, cy, sqrt_root)) {
    std::vector<PlanPoint> pts = arc_points(*circle, segments);
    // The list is empty only for a negative count, for which the fallback returns an empty list
    // too.
    if (!pts.empty()) return pts;
  }
  return gen_curve_pts({x1, y1}, {x2, y2}, {cx, cy}, segments);
}

// The arc passes through the control point, while the Bezier fallback, used when the three points
// are in line or nearly so, generally does not.
std::vector<PlanPoint> gen_curve_pts(PlanPoint p1, PlanPoint p2, PlanPoint ctrl_pt, int segs) {
  const auto [x1, y1] = p1;
  const auto [x2, y2] = p2;
  const auto [cx, cy] = ctrl_pt;
  if (const std::optional<Circle> circle = circle_through(x1, y1, x2, y2, cx, cy, power_root))
    return arc_points(*circle, segs);
  return bezier_points(p1, p2, ctrl_pt, segs);
}

// Entry i of all four rings belongs to curve point i, and an empty curve gives empty rings. The
// points must still have their plan x, because the negation happens here, after the offset to each
// side.
WallRings gen_curved_wall_pts(std::span<const PlanPoint> curve_pts, double thickness, double height,
                              double z_offset, bool has_slope, double v_chg, bool slope_up,
                              const TangentFunc& tangent_func) {
  const std::size_t n_pts = curve_pts.size();
  WallRings rings{std::vector<Vertex>(n_pts), std::vector<Vertex>(n_pts), std::vector<Vertex>(n_pts),
                  std::vector<Vertex>(n_pts)};
  for (std::size_t i = 0; i < n_pts; ++i) {
    const auto [cx, cy] = curve_pts[i];
    const auto [dx, dy] = wall_tangent(curve_pts, i, tangent_func);
    const double nx = -dy;
    const double ny = dx;
    const double ix = -(cx + (nx * thickness) / 2);
    const double ox = -(cx - (nx * thickness) / 2);
    const double iy = cy + (ny * thickness) / 2;
    const double oy = cy - (ny * thickness) / 2;
    double z_off = 0.0;
    if (has_slope) {
      // The lift follows the point's index, not the distance walked. With five points and a change
      // of 2, point 1 rises by 0.5 when sloping up and by 1.5 when sloping down.
      const double t = n_pts > 1 ? static_cast<double>(i) / static_cast<double>(n_pts - 1) : 0.0;
      z_off = slope_up ? t * v_chg : (1 - t) * v_chg;
    }
    const double z_b = z_offset + z_off;
    const double z_t = (z_offset + height) + z_off;
    rings.inner_bottom[i] = {ix, iy, z_b};
    rings.outer_bottom[i] = {ox, oy, z_b};
    rings.inner_top[i] = {ix, iy, z_t};
    rings.outer_top[i] = {ox, oy, z_t};
  }
  return rings;
}

}  // namespace quarvel_visualizer::visualization
