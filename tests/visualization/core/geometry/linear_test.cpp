/*
 * Checks the plan geometry behind walls: slope from rise and run, straight wall boxes, arc control
 * points and segment counts, points along an arc, and the four rings of a curved wall. Plan points
 * are two-dimensional and wall vertices three-dimensional with x negated, so a wall drawn at x = 2
 * is expected at x = -2. Most tests call one function with literal input and compare the result
 * with worked values. The tests that read log records open a capture before the calls, and those
 * records add up across calls in the same test. Arc points are checked on the circle path and on
 * the Bezier fallback.
 */
#include "quarvel_visualizer/visualization/core/geometry/linear.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "quarvel_visualizer/support/logging.hpp"

namespace qv = quarvel_visualizer::visualization;
namespace qs = quarvel_visualizer::support;
using qv::PlanPoint;
using qv::Vertex;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Compared with the name in a captured record, so renaming the logger in the geometry code has to
// be matched here.
constexpr const char* kLinearLogger = "quarvel_visualizer.visualization.core.geometry.linear";

// Keeps vertex order, so for a straight wall the first four values are the bottom corners and the
// last four the top.
std::vector<double> heights(const std::vector<Vertex>& ring) {
  std::vector<double> z;
  for (const Vertex& v : ring) z.push_back(v[2]);
  return z;
}

::testing::Matcher<Vertex> near_vertex(double x, double y, double z) {
  // The plan coordinates get a rounding margin, but z is a plain value here and must match
  // exactly.
  return ElementsAre(DoubleNear(x, 1e-12), DoubleNear(y, 1e-12), z);
}

::testing::Matcher<PlanPoint> near(double x, double y, double tolerance = 1e-9) {
  return ElementsAre(DoubleNear(x, tolerance), DoubleNear(y, tolerance));
}

// ---- slope and straight walls ----

struct SlopeCase {
  // An empty optional stands for a rise or run that was not given, which is expected to yield no
  // slope, just like a zero run.
  std::optional<double> rise, run;
  double h_len;
  qv::SlopeParams expected;
};

// The height change is the size of rise over run times the length: 1 / 12 * 24 = 2. The signs only
// set the direction, so -1 over -12 still goes up and -1 over 12 goes down. A zero length keeps
// the slope flag with a change of 0, while a zero rise clears it.
TEST(ProcSlopeParams, SlopeTriples) {
  const SlopeCase cases[] = {
      {1.0, 12.0, 24.0, {true, 2.0, true}},          {-1.0, -12.0, 24.0, {true, 2.0, true}},
      {-1.0, 12.0, 24.0, {true, 2.0, false}},        {1.0, -12.0, 24.0, {true, 2.0, false}},
      {1.0, 12.0, 0.0, {true, 0.0, true}},           {0.0, 12.0, 5.0, {false, 0.0, false}},
      {1.0, 0.0, 5.0, {false, 0.0, false}},          {std::nullopt, 12.0, 5.0, {false, 0.0, false}},
      {1.0, std::nullopt, 5.0, {false, 0.0, false}},
  };
  for (const SlopeCase& c : cases) {
    const qv::SlopeParams p = qv::proc_slope_params(c.rise, c.run, c.h_len);
    EXPECT_EQ(p.has_slope, c.expected.has_slope);
    EXPECT_EQ(p.v_chg, c.expected.v_chg);
    EXPECT_EQ(p.up, c.expected.up);
  }
}

struct WallCase {
  std::optional<double> rise, run;
  double z_offset;
  std::vector<double> z;
  // Not the same rule as the flag in SlopeParams: a rise of 0 over 12 gives a level wall that
  // still reports a slope here.
  bool has_slope;
};

TEST(CalcLinearMeshVerts, WorkedExample) {
  const WallCase cases[] = {
      {1.0, 2.0, 0.0, {0, 0, 2.5, 2.5, 10, 10, 12.5, 12.5}, true},
      {-1.0, 2.0, 0.0, {2.5, 2.5, 0, 0, 12.5, 12.5, 10, 10}, true},
      {0.0, 12.0, 0.0, {0, 0, 0, 0, 10, 10, 10, 10}, true},
      {std::nullopt, std::nullopt, 3.0, {3, 3, 3, 3, 13, 13, 13, 13}, false},
  };
  for (const WallCase& c : cases) {
    // The wall runs from (2, 1) to (5, 5), a length of 5, so a rise of 1 over 2 lifts one end by
    // 2.5. A negative rise lifts the start pair instead of lowering the end, which keeps the
    // lowest corner at the offset.
    const qv::LinearMeshVerts wall = qv::calc_linear_mesh_verts(2, 1, 5, 5, 10, 1, c.z_offset, c.rise, c.run);
    EXPECT_EQ(wall.has_slope, c.has_slope);
    ASSERT_EQ(wall.vertices.size(), 8u);
    EXPECT_EQ(heights(wall.vertices), c.z);
    // The direction is (0.6, 0.8), so half of the thickness 1 sideways is (-0.4, 0.3). The start
    // (2, 1) becomes (2.4, 0.7) and (1.6, 1.3), then x is negated. The top four corners repeat the
    // bottom four, as a slope moves only z.
    const double plan[8][2] = {{-2.4, 0.7}, {-1.6, 1.3}, {-4.6, 5.3}, {-5.4, 4.7},
                               {-2.4, 0.7}, {-1.6, 1.3}, {-4.6, 5.3}, {-5.4, 4.7}};
    for (std::size_t i = 0; i < 8; ++i)
      EXPECT_THAT(wall.vertices[i], near_vertex(plan[i][0], plan[i][1], c.z[i]));
  }
  // Leaves out offset, rise and run to pin their defaults: base at 0 and no slope.
  const qv::LinearMeshVerts flat = qv::calc_linear_mesh_verts(2, 1, 5, 5, 10, 1);
  EXPECT_EQ(heights(flat.vertices), (std::vector<double>{0, 0, 0, 0, 10, 10, 10, 10}));
}

TEST(CalcLinearMeshVerts, ShortPiecesThicknessAndEndOrder) {
  // A wall without length has no direction to offset its sides along, so it comes back empty, and
  // without the slope flag even though rise and run are given.
  EXPECT_TRUE(qv::calc_linear_mesh_verts(1, 1, 1, 1, 3, 1, 0, 1.0, 12.0).vertices.empty());
  EXPECT_FALSE(qv::calc_linear_mesh_verts(1, 1, 1, 1, 3, 1, 0, 1.0, 12.0).has_slope);
  // The cut-off lies at 0.001 and that length itself still makes a wall.
  EXPECT_TRUE(qv::calc_linear_mesh_verts(0, 0, 0.0009, 0, 3, 1).vertices.empty());
  EXPECT_EQ(qv::calc_linear_mesh_verts(0, 0, 0.001, 0, 3, 1).vertices.size(), 8u);

  // Shoelace sum over the four bottom corners, positive when they run counter-clockwise in the
  // negated x coordinates. A negative thickness swaps the two sides, which turns the order round
  // and flips the sign.
  const auto signed_area = [](const std::vector<Vertex>& v) {
    double sum = 0;
    for (std::size_t i = 0; i < 4; ++i) sum += v[i][0] * v[(i + 1) % 4][1] - v[(i + 1) % 4][0] * v[i][1];
    return sum / 2;
  };
  EXPECT_GT(signed_area(qv::calc_linear_mesh_verts(0, 0, 10, 0, 3, 1).vertices), 0);
  EXPECT_LT(signed_area(qv::calc_linear_mesh_verts(0, 0, 10, 0, 3, -1).vertices), 0);
  // Zero thickness is not rejected: all eight vertices remain, with the two corners at each end
  // falling together.
  const std::vector<Vertex> thin = qv::calc_linear_mesh_verts(0, 0, 10, 0, 3, 0).vertices;
  EXPECT_EQ(thin[0], thin[1]);
  EXPECT_EQ(thin[6], thin[7]);

  // Rise 1 over run 12 on 24 units raises the second end by 2; swapped ends raise the other one.
  const std::vector<Vertex> forward = qv::calc_linear_mesh_verts(0, 0, 24, 0, 3, 1, 0, 1.0, 12.0).vertices;
  const std::vector<Vertex> backward = qv::calc_linear_mesh_verts(24, 0, 0, 0, 3, 1, 0, 1.0, 12.0).vertices;
  EXPECT_EQ(heights(forward), (std::vector<double>{0, 0, 2, 2, 3, 3, 5, 5}));
  EXPECT_EQ(heights(backward), (std::vector<double>{0, 0, 2, 2, 3, 3, 5, 5}));
  // Both walls cover the same footprint, but the corners start from the other end, two places on:
  // backward[0] and forward[2] both lie at (-24, 0.5). With equal height lists, this shows that
  // the slope follows the drawing direction.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(backward[i][0], forward[(i + 2) % 4][0]);
    EXPECT_EQ(backward[i][1], forward[(i + 2) % 4][1]);
  }
}

// ---- arc control point and segment count ----

TEST(ProcCurvedPos, SeventhNumberGivesTheControlPoint) {
  qs::LogCapture capture;
  // The control point is the chord's midpoint moved sideways by the seventh number, to the right
  // of the drawing direction when it is positive: (50, 0) becomes (50, -20). The 7 and 8 passed as
  // control point are replaced.
  const qv::ArcPoints along_x =
      qv::proc_curved_pos(std::vector<double>{0, 0, 100, 0, 7, 8, 20}, 0, 0, 100, 0, 7, 8);
  EXPECT_EQ(along_x, (qv::ArcPoints{0, 0, 100, 0, 50, -20}));
  const std::vector<qs::LogRecord> records = capture.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, kLinearLogger);
  EXPECT_EQ(records[0].level, qs::LogLevel::DEBUG);
  EXPECT_EQ(records[0].message, "Detected 7-element position array: [0.0, 0.0, 100.0, 0.0, 7.0, 8.0, 20.0]");
  EXPECT_EQ(records[1].message, "Calculated control point (50.0, -20.0) using offset -20.0");

  // The same rule on a chord going up: its right-hand side is positive x, so the midpoint (0, 50)
  // moves to (20, 50).
  EXPECT_EQ(qv::proc_curved_pos(std::vector<double>{0, 0, 0, 100, 7, 8, 20}, 0, 0, 0, 100, 7, 8),
            (qv::ArcPoints{0, 0, 0, 100, 20, 50}));
  // An eighth number is ignored, and an offset of 0 leaves the control point on the chord.
  EXPECT_EQ(qv::proc_curved_pos(std::vector<double>{0, 0, 100, 0, 7, 8, 0, 99}, 0, 0, 100, 0, 7, 8),
            (qv::ArcPoints{0, 0, 100, 0, 50, 0}));
  // The end points come from the position array and not from the separate arguments, hence 51 and
  // not 50.
  EXPECT_EQ(qv::proc_curved_pos(std::vector<double>{1, 2, 101, 2, 7, 8, 0}, 0, 0, 100, 0, 7, 8),
            (qv::ArcPoints{1, 2, 101, 2, 51, 2}));
}

TEST(ProcCurvedPos, ShortPositionsAndZeroChords) {
  qs::LogCapture capture;
  const qv::ArcPoints passed{1, 2, 3, 4, 5, 6};
  // With fewer than seven numbers the array is not used at all, not even for the end points: the
  // six nines leave the passed arguments as they are, and nothing is logged.
  for (const std::vector<double>& position : {std::vector<double>{}, std::vector<double>{9, 9, 9, 9, 9, 9}}) {
    EXPECT_EQ(qv::proc_curved_pos(position, 1, 2, 3, 4, 5, 6), passed);
  }
  EXPECT_TRUE(capture.records().empty());

  // Equal end points give no sideways direction, so the control point stays at (7, 8) while the
  // end points still come from the array. Only the detection line is logged, since no control
  // point is calculated.
  EXPECT_EQ(qv::proc_curved_pos(std::vector<double>{10, 10, 10, 10, 7, 8, 20}, 0, 0, 1, 1, 7, 8),
            (qv::ArcPoints{10, 10, 10, 10, 7, 8}));
  EXPECT_EQ(capture.records().size(), 1u);
}

struct SegsCase {
  double x1, y1, x2, y2, cx, cy;
  int expected;
};

TEST(CalcAdaptiveSegs, SizeAndBulge) {
  // With the control point on the chord, the counts match a tenth of the chord plus both legs to
  // the control point, rounded down: 35 gives 70 and 7 segments, 34.99 gives 69.98 and 6. A bulge
  // raises the count, from 20 to 32 for the chord of 100 with the control point 50 away. The tiny
  // arc still gets 6, and the large ones stop at 64.
  const SegsCase cases[] = {
      {0, 0, 100, 0, 50, 50, 32},        {0, 0, 10, 0, 5, 1, 6},         {0, 0, 0, 0, 100, 0, 32},
      {0, 0, 100, 0, 150, 20, 42},       {0, 0, 1000, 0, 500, 400, 64},  {0, 0, 100, 0, 50, 0, 20},
      {0, 0, 35, 0, 17.5, 0, 7},         {0, 0, 34.99, 0, 17.495, 0, 6}, {0, 0, 320, 0, 160, 0, 64},
      {0, 0, 319.99, 0, 159.995, 0, 63}, {0, 0, 1e150, 0, 5e149, 0, 64},
  };
  for (const SegsCase& c : cases)
    EXPECT_EQ(qv::calc_adaptive_segs(c.x1, c.y1, c.x2, c.y2, c.cx, c.cy), c.expected) << c.x2 << " " << c.cx;
  // 1e150 squared still fits a double, but 1e200 squared does not. That case and NaN must throw
  // instead of ending up as some segment count.
  EXPECT_THROW(qv::calc_adaptive_segs(0, 0, 1e200, 0, 0, 0), std::overflow_error);
  EXPECT_THROW(qv::calc_adaptive_segs(0, 0, NAN, 0, 0, 0), std::overflow_error);
}

TEST(CalcCurveSegs, GivenOrAdaptiveCountWithItsLogLines) {
  qs::LogCapture capture;
  // The logged length is the chord plus both legs, 100 + 70.7 + 70.7 = 241.4, an estimate and not
  // the true arc length.
  EXPECT_EQ(qv::calc_curve_segs(0, 0, 100, 0, 50, 50), 32);
  EXPECT_THAT(capture.messages(qs::LogLevel::DEBUG),
              ElementsAre("Using 32 segments for curved segment (arc length: 241.4)",
                          "Creating curved segment from Start(0.0,0.0), End(100.0,0.0), Control(50.0,50.0) "
                          "with 32 segments"));
  // A given count is returned unchanged, so neither 0 nor 500 is pulled into the range of the
  // adaptive count.
  EXPECT_EQ(qv::calc_curve_segs(0, 0, 100, 0, 50, 50, 24), 24);
  EXPECT_EQ(qv::calc_curve_segs(0, 0, 100, 0, 50, 50, 0), 0);
  EXPECT_EQ(qv::calc_curve_segs(0, 0, 100, 0, 50, 50, 500), 500);
}

// ---- arc points ----

TEST(GenAdvCurvePts, CircleThroughThreePoints) {
  const double s = std::sqrt(50.0);
  // The circle has its centre at (5, 5) and radius sqrt(50). Going from 225 degrees down to 45
  // through the control point at 135 takes four steps of 45 degrees.
  EXPECT_THAT(qv::gen_adv_curve_pts(0, 0, 10, 10, 0, 10, 4),
              ElementsAre(near(0, 0), near(5 - s, 5), near(0, 10), near(5, 5 + s), near(10, 10)));
  // These three points share the centre (7.5, 5): 7.5² + 5² and 0.5² + 9² both give 81.25, the
  // squared radius.
  const std::vector<PlanPoint> pts = qv::gen_adv_curve_pts(0, 0, 8, 14, 0, 10, 12);
  ASSERT_EQ(pts.size(), 13u);
  for (const PlanPoint& p : pts) EXPECT_NEAR(std::hypot(p[0] - 7.5, p[1] - 5), std::sqrt(81.25), 1e-9);
  // Counter-clockwise the other way round: from (10, 0) through (0, 10) to (-10, 0).
  EXPECT_THAT(qv::gen_adv_curve_pts(10, 0, -10, 0, 0, 10, 2),
              ElementsAre(near(10, 0), near(0, 10), near(-10, 0)));
}

// Arcs as plans hold them: centres thousands of units from the origin, either way round, the
// control point anywhere on the arc, up to almost a full turn. The expected points are laid out
// on the circle here: N + 1 points at even steps of the sweep from the start to the end, which
// passes the control point's side. A control point level with the start or the end, as a plan
// drawn on a grid often has it, makes that chord's bisector vertical: those rows put it at
// exactly the other point's height.
TEST(GenAdvCurvePts, ArcsFarFromTheOriginRunFromTheStartThroughTheControlPointToTheEnd) {
  enum class Level { none, with_start, with_end };
  struct Case {
    double centre_x, centre_y, radius;
    double start_degrees, sweep_degrees;  // a positive sweep turns counter-clockwise
    double control_at;                    // where the control point lies, as a share of the sweep
    Level control_level = Level::none;
  };
  const Case cases[] = {
      {5000, 3000, 25, 10, 90, 0.5},       {5000, 3000, 25, 10, -90, 0.5},
      {5000, 3000, 25, 10, 90, 0.05},      {5000, 3000, 25, 10, -90, 0.05},
      {5000, 3000, 25, 10, 90, 0.95},      {5000, 3000, 25, 10, -90, 0.95},
      {-4200, 7500, 300, 200, 150, 0.1},   {-4200, 7500, 300, 200, -150, 0.9},
      {12000, -8000, 40, -30, 200, 0.5},   {12000, -8000, 40, -30, -200, 0.5},
      {12000, -8000, 40, -30, 270, 0.1},   {12000, -8000, 40, -30, -270, 0.1},
      {12000, -8000, 40, -30, 270, 0.9},   {12000, -8000, 40, -30, -270, 0.9},
      {-9000, -6000, 120, 95, 350, 0.5},   {-9000, -6000, 120, 95, -350, 0.5},
      {-9000, -6000, 120, 95, 350, 0.1},   {-9000, -6000, 120, 95, -350, 0.9},
      {0.5, 0.25, 8, 45, 350, 0.05},       {0.5, 0.25, 8, 45, -350, 0.95},
      // the control point at 150 degrees level with the start at 30, and the reverse
      {5000, 3000, 25, 30, 240, 0.5, Level::with_start},
      {-4200, 7500, 300, 150, -240, 0.5, Level::with_start},
      // the control point at 150 degrees level with the end at 30, and the reverse
      {12000, -8000, 40, 270, -240, 0.5, Level::with_end},
      {-9000, -6000, 120, -90, 240, 0.5, Level::with_end},
  };
  // Sixteen segments mean seventeen points, as both ends are included.
  constexpr int kSegments = 16;
  const auto on_circle = [](const Case& c, double share) {
    const double angle = (c.start_degrees + share * c.sweep_degrees) * std::numbers::pi / 180;
    return PlanPoint{c.centre_x + c.radius * std::cos(angle), c.centre_y + c.radius * std::sin(angle)};
  };
  for (const Case& c : cases) {
    const PlanPoint start = on_circle(c, 0), end = on_circle(c, 1);
    PlanPoint control = on_circle(c, c.control_at);
    // The sines of 30 and 150 degrees may differ by rounding, so the height is copied to make the
    // two exactly equal. Without this the level case might not be reached.
    if (c.control_level == Level::with_start) control[1] = start[1];
    if (c.control_level == Level::with_end) control[1] = end[1];
    std::vector<::testing::Matcher<PlanPoint>> expected;
    for (int i = 0; i <= kSegments; ++i) {
      // The cast keeps this from being an integer division, which would give 0 for each point but
      // the last.
      const PlanPoint p = on_circle(c, static_cast<double>(i) / kSegments);
      // Wider than the default tolerance because the circle has to be worked out from coordinates
      // in the thousands, which costs digits.
      expected.push_back(near(p[0], p[1], 1e-6));
    }
    const std::string name = "centre (" + std::to_string(c.centre_x) + ", " + std::to_string(c.centre_y) +
                             "), sweep " + std::to_string(c.sweep_degrees) + ", control at " +
                             std::to_string(c.control_at);
    EXPECT_THAT(qv::gen_adv_curve_pts(start[0], start[1], end[0], end[1], control[0], control[1], kSegments),
                ElementsAreArray(expected))
        << name;
    // The variant that takes points must follow the same circle, so it is held to the same list.
    EXPECT_THAT(qv::gen_curve_pts(start, end, control, kSegments), ElementsAreArray(expected)) << name;
  }
}

TEST(GenAdvCurvePts, NoCircleFallsBackToTheBezier) {
  // Three points on a line have no circle. With the control point halfway, the Bezier is evenly
  // spaced, so exact values can be expected.
  const std::vector<PlanPoint> line = qv::gen_adv_curve_pts(0, 0, 10, 0, 5, 0, 4);
  EXPECT_THAT(line, ElementsAre(PlanPoint{0, 0}, PlanPoint{2.5, 0}, PlanPoint{5, 0}, PlanPoint{7.5, 0},
                                PlanPoint{10, 0}));
  // With all three points equal, the requested number of points still comes back. The ends must be
  // exact, the ones between may carry rounding.
  const std::vector<PlanPoint> point = qv::gen_adv_curve_pts(3, 4, 3, 4, 3, 4, 5);
  ASSERT_EQ(point.size(), 6u);
  EXPECT_EQ(point.front(), (PlanPoint{3, 4}));
  EXPECT_EQ(point.back(), (PlanPoint{3, 4}));
  for (const PlanPoint& p : point) EXPECT_THAT(p, near(3, 4, 1e-12));
  // The control point pulls the curve but is not on it: halfway lies at (P1 + 2 Q + P2) / 4.
  EXPECT_EQ(qv::gen_curve_pts({0, 0}, {10, 0}, {8, 0}, 2)[1], (PlanPoint{6.5, 0}));
}

TEST(GenAdvCurvePts, SegmentCounts) {
  // Control (0, 10) takes the circle path and (5, 0) the Bezier path. Both must treat counts
  // alike: zero throws, a negative count gives an empty list.
  EXPECT_THROW(qv::gen_adv_curve_pts(0, 0, 10, 10, 0, 10, 0), std::domain_error);
  EXPECT_THROW(qv::gen_adv_curve_pts(0, 0, 10, 0, 5, 0, 0), std::domain_error);
  EXPECT_TRUE(qv::gen_adv_curve_pts(0, 0, 10, 10, 0, 10, -1).empty());
  EXPECT_TRUE(qv::gen_adv_curve_pts(0, 0, 10, 0, 5, 0, -1).empty());
  // Without a count, 24 segments are used, which makes 25 points.
  EXPECT_EQ(qv::gen_curve_pts({0, 0}, {10, 10}, {0, 10}).size(), 25u);
}

// ---- curved wall rings ----

TEST(GenCurvedWallPts, StraightWall) {
  // Inner is the side to the left of the drawing direction in plan, half the thickness away: 1 +
  // 0.25. The top rings lie the height 3 above the base at 1.
  const qv::WallRings r = qv::gen_curved_wall_pts(std::vector<PlanPoint>{{2, 1}, {5, 1}}, 0.5, 3, 1);
  EXPECT_THAT(r.inner_bottom, ElementsAre(Vertex{-2, 1.25, 1}, Vertex{-5, 1.25, 1}));
  EXPECT_THAT(r.outer_bottom, ElementsAre(Vertex{-2, 0.75, 1}, Vertex{-5, 0.75, 1}));
  EXPECT_THAT(r.inner_top, ElementsAre(Vertex{-2, 1.25, 4}, Vertex{-5, 1.25, 4}));
  EXPECT_THAT(r.outer_top, ElementsAre(Vertex{-2, 0.75, 4}, Vertex{-5, 0.75, 4}));
}

TEST(GenCurvedWallPts, SlopeAlongThePoints) {
  const std::vector<PlanPoint> pts = {{0, 0}, {1, 0}, {2, 0}};
  // The change of 2 is spread over the points from first to last, so the middle one gets 1. Going
  // down starts at the full change and ends at the base, and the top rings follow the same steps.
  const qv::WallRings up = qv::gen_curved_wall_pts(pts, 0.5, 3, 0, true, 2, true);
  EXPECT_EQ(heights(up.inner_bottom), (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(heights(up.outer_top), (std::vector<double>{3, 4, 5}));
  const qv::WallRings down = qv::gen_curved_wall_pts(pts, 0.5, 3, 0, true, 2, false);
  EXPECT_EQ(heights(down.outer_bottom), (std::vector<double>{2, 1, 0}));
  EXPECT_EQ(heights(down.inner_top), (std::vector<double>{5, 4, 3}));
  // With the slope flag off, the change of 2 is ignored.
  const qv::WallRings flat = qv::gen_curved_wall_pts(pts, 0.5, 3, 1, false, 2, true);
  EXPECT_EQ(heights(flat.inner_bottom), (std::vector<double>{1, 1, 1}));
}

TEST(GenCurvedWallPts, BendsSinglePointsAndZeroTangents) {
  // At the corner the tangent is the diagonal between the two legs, so the half thickness 0.5
  // splits into 0.3536 along each axis: inner x is 2 - 0.3536, then negated.
  const qv::WallRings bend = qv::gen_curved_wall_pts(std::vector<PlanPoint>{{0, 0}, {2, 0}, {2, 2}}, 1, 1, 0);
  EXPECT_THAT(bend.inner_bottom[1], near_vertex(-1.6464466094067263, 0.35355339059327373, 0));
  EXPECT_THAT(bend.outer_bottom[1], near_vertex(-2.353553390593274, -0.35355339059327373, 0));

  const qv::WallRings none = qv::gen_curved_wall_pts({}, 1, 1, 0);
  EXPECT_TRUE(none.inner_bottom.empty() && none.outer_bottom.empty() && none.inner_top.empty() &&
              none.outer_top.empty());

  const std::vector<PlanPoint> single = {{3, 4}};
  // One point has no direction, so inner and outer fall on the point itself. It counts as the
  // start of the slope: going down it sits at 0.5 + 1 = 1.5, going up at 0.5.
  const qv::WallRings high_first = qv::gen_curved_wall_pts(single, 1, 2, 0.5, true, 1, false);
  for (const auto* ring : {&high_first.inner_bottom, &high_first.outer_bottom})
    EXPECT_THAT(*ring, ElementsAre(Vertex{-3, 4, 1.5}));
  for (const auto* ring : {&high_first.inner_top, &high_first.outer_top})
    EXPECT_THAT(*ring, ElementsAre(Vertex{-3, 4, 3.5}));
  const qv::WallRings low_first = qv::gen_curved_wall_pts(single, 1, 2, 0.5, true, 1, true);
  EXPECT_THAT(low_first.inner_bottom, ElementsAre(Vertex{-3, 4, 0.5}));
  EXPECT_THAT(low_first.outer_top, ElementsAre(Vertex{-3, 4, 2.5}));

  // The first two points coincide, so the tangent at the start is zero. The rings must then meet
  // at the point instead of dividing by a zero length.
  const qv::WallRings repeated =
      qv::gen_curved_wall_pts(std::vector<PlanPoint>{{1, 1}, {1, 1}, {5, 1}}, 1, 1, 0);
  EXPECT_EQ(repeated.inner_bottom[0], (Vertex{-1, 1, 0}));
  EXPECT_EQ(repeated.outer_bottom[0], (Vertex{-1, 1, 0}));
}

TEST(GenCurvedWallPts, TangentFunctionAndNegativeThickness) {
  const std::vector<PlanPoint> pts = {{0, 0}, {4, 0}};
  // A tangent supplied by the caller is not scaled to length 1: (2, 0) doubles the half thickness,
  // putting the sides at 1 and -1 and not 0.5 and -0.5.
  const qv::WallRings doubled =
      qv::gen_curved_wall_pts(pts, 1, 1, 0, false, 0.0, false, [](std::span<const PlanPoint>, std::size_t) {
        return PlanPoint{2, 0};
      });
  EXPECT_EQ(doubled.inner_bottom[1], (Vertex{-4, 1, 0}));
  EXPECT_EQ(doubled.outer_bottom[1], (Vertex{-4, -1, 0}));
  // A negative thickness swaps inner and outer. Negating x = 0 gives -0.0, which compares equal to
  // 0.
  const qv::WallRings swapped = qv::gen_curved_wall_pts(pts, -1, 1, 0);
  EXPECT_EQ(swapped.inner_bottom[0], (Vertex{-0.0, -0.5, 0}));
  EXPECT_EQ(swapped.outer_bottom[0], (Vertex{-0.0, 0.5, 0}));
}

}  // namespace
