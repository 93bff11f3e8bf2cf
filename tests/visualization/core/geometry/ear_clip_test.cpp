/*
 * Tests a routine that cuts a polygon with holes into triangles, given as flat coordinates, the
 * first vertex of each hole and the number of values per vertex. The exact triangles are left
 * open; what is checked is that indices are in range, triangles run counter-clockwise and areas
 * add up. Generated polygons also have random points tested for being covered exactly once.
 * Hand-written cases then go through degenerate, touching and self-crossing rings, where the
 * demands are loosened to what such input still allows.
 */
#include "quarvel_visualizer/visualization/core/geometry/ear_clip.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "visualization/core/geometry/polygon_samples.hpp"

namespace qv = quarvel_visualizer::visualization;
namespace ps = polygon_samples;

namespace {

// Twice the signed area of the triangle on vertices a, b and c, positive when counter-clockwise.
// It reads two values per vertex and checks no bounds, so indices have to be tested first.
double cross_at(const std::vector<double>& flat, std::size_t a, std::size_t b, std::size_t c) {
  return (flat[2 * b] - flat[2 * a]) * (flat[2 * c + 1] - flat[2 * a + 1]) -
         (flat[2 * b + 1] - flat[2 * a + 1]) * (flat[2 * c] - flat[2 * a]);
}

// Counts the edges crossed by a ray from the point towards +x; an odd count means inside, whatever
// the ring's winding. j trails i and starts at the last point, so the closing edge is included.
bool inside_ring(const ps::Ring& ring, double x, double y) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const auto& a = ring[i];
    const auto& b = ring[j];
    // Comparing both ends with the same strict test counts a corner shared by two edges correctly
    // and skips level edges, so the division by b[1] - a[1] never meets zero.
    if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
  }
  return inside;
}

bool inside_polygon(const ps::Polygon& polygon, double x, double y) {
  if (!inside_ring(polygon.outline, x, y)) return false;
  for (const ps::Ring& hole : polygon.holes)
    if (inside_ring(hole, x, y)) return false;
  return true;
}

// Checks the triangulation contract on one polygon: every triangle counter-clockwise, indices in
// range, areas summing to the polygon's, and sample points covered exactly once inside and not at
// all outside.
void check_triangulation(const ps::Polygon& polygon, const std::string& label) {
  SCOPED_TRACE(label);
  const ps::FlatPolygon input = ps::flatten(polygon);
  const std::vector<std::size_t> tris = qv::ear_clip_polygon(input.flat, input.hole_indices, 2);
  const std::size_t vertex_count = input.flat.size() / 2;
  ASSERT_EQ(tris.size() % 3, 0u);
  ASSERT_FALSE(tris.empty());
  double total = 0.0;
  for (std::size_t i = 0; i < tris.size(); i += 3) {
    // These must stop the test on failure, since cross_at would otherwise read past the end of the
    // coordinates.
    ASSERT_LT(tris[i], vertex_count);
    ASSERT_LT(tris[i + 1], vertex_count);
    ASSERT_LT(tris[i + 2], vertex_count);
    const double twice_area = cross_at(input.flat, tris[i], tris[i + 1], tris[i + 2]);
    ASSERT_GT(twice_area, 0.0) << "triangle " << i / 3 << " is not counter-clockwise";
    total += twice_area / 2;
  }
  const double expected = ps::area(polygon);
  // The error is taken relative to the polygon's area, so one limit serves shapes of different
  // sizes. An overlap could still make up for a gap in this sum, which is why points are sampled
  // afterwards.
  EXPECT_LT(std::abs(total - expected) / expected, 1e-9) << "triangles " << total << ", polygon " << expected;

  // Points in general position: never on an edge of the generated shapes.
  std::mt19937_64 rng(7);
  // Starting values far outside the coordinates, so the first point replaces all four.
  double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
  for (const auto& p : polygon.outline) {
    min_x = std::min(min_x, p[0]);
    max_x = std::max(max_x, p[0]);
    min_y = std::min(min_y, p[1]);
    max_y = std::max(max_y, p[1]);
  }
  // Samples come from the outline's bounding box, so they can also land in holes and in the space
  // around the shape.
  std::uniform_real_distribution<double> ux(min_x, max_x), uy(min_y, max_y);
  for (int s = 0; s < 150; ++s) {
    const double x = ux(rng), y = uy(rng);
    int covering = 0;
    for (std::size_t i = 0; i < tris.size(); i += 3) {
      const auto side = [&](std::size_t a, std::size_t b) {
        return (input.flat[2 * b] - input.flat[2 * a]) * (y - input.flat[2 * a + 1]) -
               (input.flat[2 * b + 1] - input.flat[2 * a + 1]) * (x - input.flat[2 * a]);
      };
      // Works for counter-clockwise triangles only, which the loop above has already established.
      // The strict test would count a point on a shared edge for neither triangle.
      if (side(tris[i], tris[i + 1]) > 0 && side(tris[i + 1], tris[i + 2]) > 0 &&
          side(tris[i + 2], tris[i]) > 0)
        ++covering;
    }
    // Two or more means overlapping triangles; 0 at an inside point means a gap.
    ASSERT_EQ(covering, inside_polygon(polygon, x, y) ? 1 : 0) << "sample point (" << x << ", " << y << ")";
  }
}

struct ShapeCase {
  ps::Shape shape;
  std::size_t points;
};

TEST(EarClipPolygon, GeneratedPolygonsMeetTheContract) {
  const ShapeCase shapes[] = {{ps::Shape::Convex, 8},   {ps::Shape::Convex, 60},   {ps::Shape::Convex, 300},
                              {ps::Shape::Star, 10},    {ps::Shape::Star, 40},     {ps::Shape::Star, 500},
                              {ps::Shape::Spiral, 400}, {ps::Shape::Spiral, 1200}, {ps::Shape::Comb, 20},
                              {ps::Shape::Comb, 200}};
  const std::size_t hole_counts[] = {0, 1, 3, 12, 50};
  std::uint64_t seed = 1;
  for (const ShapeCase& shape : shapes) {
    for (const std::size_t holes : hole_counts) {
      // Variant 0 is plain, 1 reverses the outline, 2 asks for collinear points and 3 for repeated
      // ones. With 10 shapes and 5 hole counts that makes 200 polygons, each with its own seed.
      for (int variant = 0; variant < 4; ++variant) {
        ps::Options options;
        options.shape = shape.shape;
        options.outline_points = shape.points;
        options.holes = holes;
        options.clockwise_outline = variant % 2 == 1;
        options.collinear = variant == 2;
        options.repeated = variant == 3;
        options.seed = seed++;
        const std::string label = std::string(ps::shape_name(shape.shape)) + " " +
                                  std::to_string(shape.points) + " points, " + std::to_string(holes) +
                                  " holes, variant " + std::to_string(variant);
        check_triangulation(ps::make_polygon(options), label);
      }
    }
  }
}

TEST(EarClipPolygon, ManySmallRandomPolygons) {
  for (std::uint64_t seed = 100; seed < 400; ++seed) {
    ps::Options options;
    options.shape = seed % 2 ? ps::Shape::Star : ps::Shape::Convex;
    // Gives 8 to 16 outline points, with 0 to 3 holes, so small inputs are met in many
    // combinations.
    options.outline_points = 8 + seed % 9;
    options.holes = seed % 4;
    options.clockwise_outline = seed % 3 == 0;
    options.seed = seed;
    check_triangulation(ps::make_polygon(options), "seed " + std::to_string(seed));
  }
}

TEST(EarClipPolygon, SquareWithSquareHole) {
  const std::vector<double> flat = {0, 0, 10, 0, 10, 10, 0, 10, 3, 3, 7, 3, 7, 7, 3, 7};
  // Hole starts count vertices, not values: 4 means the hole begins at flat[8].
  const std::vector<std::size_t> holes = {4};
  const std::vector<std::size_t> tris = qv::ear_clip_polygon(flat, holes, 2);
  // Eight points and one hole: the bridge doubles two of them, giving eight triangles.
  EXPECT_EQ(tris.size(), 24u);
}

TEST(EarClipPolygon, DegenerateOutlinesGiveNoTriangles) {
  // None of these can hold a triangle of positive area, so an empty list is the right answer and
  // not an error.
  const std::vector<std::vector<double>> outlines = {
      {},
      {1, 1},
      {0, 0, 1, 1},
      {0, 0, 1, 1, 2, 2},              // collinear
      {0, 0, 0, 0, 0, 0, 0, 0},        // one point, repeated
      {0, 0, 5, 0, 5, 0, 0, 0},        // two distinct points
      {0, 1, 1, 2, 2, 3, 3, 4, 1, 2},  // on one line, back and forth
  };
  for (const auto& flat : outlines) EXPECT_TRUE(qv::ear_clip_polygon(flat, {}, 2).empty());
}

TEST(EarClipPolygon, SmallAndEmptyHoleRingsAreAccepted) {
  // Outline square; holes: empty, one point, two points, then a real one, then empty at the end.
  const std::vector<double> flat = {0, 0, 10, 0, 10, 10, 0, 10, 5, 5, 2, 2, 3, 3, 6, 6, 8, 6, 8, 8, 6, 8};
  // A hole runs from its start to the next one, or to the end of the points. So 4, 4 is an empty
  // ring, 4 to 5 the point (5, 5), 5 to 7 two points, 7 to 11 the square, and 11 equals the vertex
  // count, leaving the last ring empty.
  const std::vector<std::size_t> holes = {4, 4, 5, 7, 11};
  const std::vector<std::size_t> tris = qv::ear_clip_polygon(flat, holes, 2);
  double total = 0.0;
  for (std::size_t i = 0; i < tris.size(); i += 3) {
    const double twice_area = cross_at(flat, tris[i], tris[i + 1], tris[i + 2]);
    EXPECT_GT(twice_area, 0.0);
    total += twice_area / 2;
  }
  // Only the 2 by 2 square takes area away; the one-point and two-point holes take none.
  EXPECT_DOUBLE_EQ(total, 100.0 - 4.0);
}

struct TouchingCase {
  const char* name;
  std::vector<double> flat;
  std::vector<std::size_t> holes;
  // A negative value means the area is not checked, for outlines that have no well-defined one.
  double area;
};

// Two triangles meeting at a point, as one outline, every edge cut into 12 collinear pieces:
// more vertices than the small-polygon path takes.
std::vector<double> touching_triangles_with_many_points() {
  // The corner (12, 12) is listed twice, which makes the two triangles touch. Each has base 24 and
  // height 12, so the total is 2 * 144 = 288.
  const double corners[][2] = {{0, 0}, {24, 0}, {12, 12}, {24, 24}, {0, 24}, {12, 12}};
  std::vector<double> flat;
  for (int k = 0; k < 6; ++k) {
    const double* a = corners[k];
    const double* b = corners[(k + 1) % 6];
    // Stops before the end corner, which the next edge adds as its own start, so no point is
    // doubled in place. The 72 points all have whole coordinates, keeping the area sum exact.
    for (int i = 0; i < 12; ++i)
      flat.insert(flat.end(), {a[0] + (b[0] - a[0]) * i / 12, a[1] + (b[1] - a[1]) * i / 12});
  }
  return flat;
}

// Rings that touch themselves or each other, spikes of no width, holes on the outline and
// outlines that cross themselves: the routine ends, every triangle is counter-clockwise, and
// where the polygon is only weakly simple its area is still covered exactly.
TEST(EarClipPolygon, TouchingAndDegenerateRings) {
  // Areas are outline less holes. The hole touching at (0, 5) has base 2 and height 3, leaving 97;
  // the one lying on the edge has base 2 and height 2, leaving 98. Spikes have no width and change
  // nothing, and a hole outside the outline takes nothing away.
  const TouchingCase cases[] = {
      {"spike out of an edge", {0, 0, 4, 0, 4, 4, 2, 4, 2, 6, 2, 4, 0, 4}, {}, 16},
      {"spike into the inside", {0, 0, 4, 0, 4, 4, 0, 4, 0, 2, 2, 2, 0, 2}, {}, 16},
      {"hole touching the outline", {0, 0, 10, 0, 10, 10, 0, 10, 0, 5, 3, 4, 3, 6}, {4}, 97},
      {"hole with an edge on the outline", {0, 0, 10, 0, 10, 10, 0, 10, 2, 0, 4, 0, 3, 2}, {4}, 98},
      {"holes sharing a vertex",
       {0, 0, 10, 0, 10, 10, 0, 10, 5, 5, 7, 4, 7, 6, 5, 5, 3, 6, 3, 4},
       {4, 7},
       96},
      {"outline touching itself", {0, 0, 2, 0, 1, 1, 2, 2, 0, 2, 1, 1}, {}, 2},
      {"hole outside the outline", {0, 0, 1, 0, 1, 1, 0, 1, 5, 5, 6, 5, 6, 6}, {4}, 1},
      {"notches with flat bottoms",
       {0, 0, 6, 0, 6, 1, 5, 1, 5, 0.5, 4, 0.5, 4, 1, 3, 1, 3, 0.5, 2, 0.5, 2, 1, 0, 1},
       {},
       5},
      {"points along both long sides", {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 4, 1, 3, 1, 2, 1, 1, 1, 0, 1}, {}, 4},
      {"outline touching itself, many points", touching_triangles_with_many_points(), {}, 288},
      {"crossing itself", {0, 0, 3, 3, 3, 0, 0, 1}, {}, -1},
  };
  for (const TouchingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::size_t> tris = qv::ear_clip_polygon(c.flat, c.holes, 2);
    double total = 0.0;
    for (std::size_t i = 0; i < tris.size(); i += 3) {
      for (std::size_t k = 0; k < 3; ++k) ASSERT_LT(tris[i + k], c.flat.size() / 2);
      const double twice_area = cross_at(c.flat, tris[i], tris[i + 1], tris[i + 2]);
      EXPECT_GT(twice_area, 0.0);
      total += twice_area / 2;
    }
    if (c.area >= 0) {
      EXPECT_DOUBLE_EQ(total, c.area);
    }
  }
}

// Holds lower bounds only, since a self-crossing outline has no single correct triangulation to
// compare with.
struct GarbageCase {
  std::string name;
  std::vector<double> flat;
  std::size_t fewest_triangles;
  double least_area;
};

// A fixed seed gives the same outline on each run with the same library, so a failure can be
// repeated.
std::vector<double> random_points(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
  std::vector<double> flat(2 * count);
  for (double& v : flat) v = coordinate(rng);
  return flat;
}

// Outlines that cross themselves everywhere: the routine keeps to the contract and still covers
// much of them, cutting off the crossings of neighbouring edges rather than giving up early.
TEST(EarClipPolygon, OutlinesCrossingThemselves) {
  std::vector<GarbageCase> cases = {
      // A square whose top edge has a twisted loop: (7, 10) to (4, 11) crosses (6, 11) to (3, 10).
      // The square itself is covered.
      {"twisted square", {0, 0, 10, 0, 10, 10, 7, 10, 4, 11, 6, 11, 3, 10, 0, 10}, 3, 100.0},
  };
  for (const std::size_t count : {20, 200, 3000}) {
    for (const std::uint64_t seed : {1, 2}) {
      // At least a quarter as many triangles as points is asked for, such as 50 for 200. That
      // fails a routine that stops at the first crossing.
      cases.push_back({std::to_string(count) + " random points, seed " + std::to_string(seed),
                       random_points(count, seed), count / 4, 0.0});
    }
  }
  for (const GarbageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t vertex_count = c.flat.size() / 2;
    const std::vector<std::size_t> tris = qv::ear_clip_polygon(c.flat, {}, 2);
    ASSERT_EQ(tris.size() % 3, 0u);
    // Each triangle cut off uses up one vertex and the last one needs three, so n points give at
    // most n - 2 triangles.
    EXPECT_LE(tris.size() / 3, vertex_count - 2);
    EXPECT_GE(tris.size() / 3, c.fewest_triangles);
    double area = 0.0;
    for (std::size_t i = 0; i < tris.size(); i += 3) {
      for (std::size_t k = 0; k < 3; ++k) ASSERT_LT(tris[i + k], vertex_count);
      const double twice_area = cross_at(c.flat, tris[i], tris[i + 1], tris[i + 2]);
      ASSERT_GT(twice_area, 0.0) << "triangle " << i / 3;
      area += twice_area / 2;
    }
    EXPECT_GE(area, c.least_area);
  }
}

TEST(EarClipPolygon, ReadsXAndYOfWiderVertices) {
  // Three coordinates per vertex: the third one plays no part.
  const std::vector<double> flat = {0, 0, 9, 4, 0, 5, 0, 4, 3, 9};
  const std::vector<std::size_t> tris = qv::ear_clip_polygon(flat, {}, 3);
  ASSERT_EQ(tris.size(), 3u);
  // The same points without the third value, because cross_at steps by two.
  const std::vector<double> plan = {0, 0, 4, 0, 0, 3};
  EXPECT_GT(cross_at(plan, tris[0], tris[1], tris[2]), 0.0);
  // One value per vertex leaves no room for y, so the call is refused with an exception.
  EXPECT_THROW(qv::ear_clip_polygon(flat, {}, 1), std::invalid_argument);
}

}  // namespace
