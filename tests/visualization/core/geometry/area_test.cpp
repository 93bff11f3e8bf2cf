/*
 * Checks how a plan outline with holes becomes a prism, against hand-worked vertices, triangles
 * and edges. The outline is mirrored in x and raised to a bottom and a top ring, which then feed
 * the face and edge builders. Both builders number vertices alike: bottom outline, top outline,
 * then the bottom and top ring of each hole in turn, so the expected indices stand or fall with
 * that order. Faces come as bottom cap, top cap, outline walls and hole walls, with normals
 * pointing into the solid. The last test runs the steps as one chain.
 */
#include "quarvel_visualizer/visualization/core/geometry/area.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "quarvel_visualizer/visualization/core/geometry/ear_clip.hpp"

namespace qv = quarvel_visualizer::visualization;
using qv::Edge;
using qv::Face;
using qv::PlanPoint;
using qv::PlanRing;
using qv::Vertex;
using qv::VertexRing;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::Pointwise;

namespace {

// Counter-clockwise and without a repeated closing point. Expected heights below are listed in
// this corner order, so reordering the corners would break them.
const std::vector<PlanPoint> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
const std::vector<PlanRing> kSquareHole = {{{4, 4}, {6, 4}, {6, 6}, {4, 6}}};

// Keeps ring order, so entry i is the height of corner i.
std::vector<double> heights(const VertexRing& ring) {
  std::vector<double> z;
  for (const Vertex& v : ring) z.push_back(v[2]);
  return z;
}

// ---- vertices ----

TEST(PrepVerts, MirrorsXAndGivesNoHolesForAbsentOrEmpty) {
  const qv::PreparedVerts prepared = qv::prep_verts(kSquare, kSquareHole);
  EXPECT_THAT(prepared.verts,
              ElementsAre(PlanPoint{-0.0, 0}, PlanPoint{-10, 0}, PlanPoint{-10, 10}, PlanPoint{-0.0, 10}));
  // -0.0 equals 0.0 under ==, so the matcher above would accept either sign. Only signbit shows
  // that x was negated.
  EXPECT_TRUE(std::signbit(prepared.verts[0][0]));
  ASSERT_TRUE(prepared.holes.has_value());
  EXPECT_THAT((*prepared.holes)[0],
              ElementsAre(PlanPoint{-4, 4}, PlanPoint{-6, 4}, PlanPoint{-6, 6}, PlanPoint{-4, 6}));
  // An absent hole list and a present but empty one both come back as no value, so later steps
  // have one case to handle.
  EXPECT_FALSE(qv::prep_verts(kSquare).holes.has_value());
  EXPECT_FALSE(qv::prep_verts(kSquare, std::vector<PlanRing>{}).holes.has_value());
}

// One slope setting and the top heights it should give, in the corner order of kSquare and
// kSquareHole. has_slope is separate from the heights, since a rise of 0 over a real run counts as
// a slope yet leaves the top level.
struct TopCase {
  std::optional<double> rise, run;
  double rotation;
  bool has_slope;
  std::vector<double> outline_top, hole_top;
};

TEST(CalcAreaMeshVerts, TopHeightsOfTheSquareWithAHole) {
  // A rise of 1 in 12 over the square's width of 10 lifts the high edge by 10/12 over the base of
  // 1; the hole's edges stand at 6/12 and 4/12.
  const double a = 1 + 10.0 / 12, b = 1 + 6.0 / 12, c = 1 + 4.0 / 12;
  // A missing run or a run of 0 means no slope. Otherwise the lowest outline point stays at the
  // base height and the rest rise from it. At rotation 0 the mirrored x grows uphill: corners at x
  // = 0 are 10 above the low edge at -10 and get 1 + 10/12, while the hole's x = -4 is 6 above it
  // and gets 1 + 6/12. Only the sign of rise / run picks the high side, so two negatives match two
  // positives.
  const TopCase cases[] = {
      {std::nullopt, std::nullopt, 0.0, false, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {1.0, 0.0, 0.0, false, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {1.0, std::nullopt, 0.0, false, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {0.0, 12.0, 0.0, true, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {1.0, 12.0, 0.0, true, {a, 1, 1, a}, {b, c, c, b}},
      {1.0, 12.0, std::numbers::pi / 2, true, {a, a, 1, 1}, {b, b, c, c}},
      {-1.0, 12.0, 0.0, true, {1, a, a, 1}, {c, b, b, c}},
      {-1.0, -12.0, 0.0, true, {a, 1, 1, a}, {b, c, c, b}},
      {1.0, -12.0, 0.0, true, {1, a, a, 1}, {c, b, b, c}},
  };
  for (const TopCase& t : cases) {
    // An absent rise or run prints as nan, because value_or has to yield a double.
    SCOPED_TRACE(testing::Message() << "rise " << t.rise.value_or(NAN) << " run " << t.run.value_or(NAN)
                                    << " rotation " << t.rotation);
    const qv::AreaPrismVertices v =
        qv::calc_area_mesh_verts(kSquare, 1, 0, kSquareHole, t.rise, t.run, t.rotation);
    EXPECT_EQ(v.has_slope, t.has_slope);
    EXPECT_THAT(heights(v.bot_verts), ElementsAre(0, 0, 0, 0));
    ASSERT_EQ(v.bot_holes.size(), 1u);
    EXPECT_THAT(heights(v.bot_holes[0]), ElementsAre(0, 0, 0, 0));
    // The comparison needs a tolerance because the cosine of the double nearest pi / 2 is tiny but
    // not 0, so edges that should be level can differ in the last digits.
    EXPECT_THAT(heights(v.top_verts), Pointwise(DoubleNear(1e-12), t.outline_top));
    // The size is asserted first because the next line indexes the ring, and a failed EXPECT would
    // carry on into it.
    ASSERT_EQ(v.top_holes.size(), 1u);
    EXPECT_THAT(heights(v.top_holes[0]), Pointwise(DoubleNear(1e-12), t.hole_top));
    // The slope may move z only. Top and bottom share exact plan coordinates, which keeps the
    // walls upright.
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(v.top_verts[i][0], v.bot_verts[i][0]);
      EXPECT_EQ(v.top_verts[i][1], v.bot_verts[i][1]);
    }
  }
}

TEST(CalcAreaMeshVerts, DiagonalSlopeAndRaisedBottom) {
  const qv::AreaPrismVertices diagonal =
      qv::calc_area_mesh_verts(kSquare, 1, 0, kSquareHole, 1.0, 12.0, std::numbers::pi / 4);
  // At 45 degrees the mirrored square spans 10 * sqrt(2) = 14.142 along the slope, so the high
  // corner gets 1 + 14.142 / 12 = 2.1785. The two side corners sit halfway at 1.5893. The hole's
  // first corner (-4, 4) is 8.485 above the low corner, giving 1.7071.
  const double outline[] = {2.1785, 1.5893, 1.0, 1.5893};
  const double hole[] = {1.7071, 1.5893, 1.4714, 1.5893};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(diagonal.top_verts[i][2], outline[i], 1e-4);
    EXPECT_NEAR(diagonal.top_holes[0][i][2], hole[i], 1e-4);
  }

  // Height 2 on a base of 3 puts the low edge at 5, and the slope adds 10/12 on the high side. The
  // bottom stays level at 3, as the slope never reaches it.
  const qv::AreaPrismVertices raised = qv::calc_area_mesh_verts(kSquare, 2, 3, std::nullopt, 1.0, 12.0);
  EXPECT_THAT(heights(raised.bot_verts), ElementsAre(3, 3, 3, 3));
  EXPECT_THAT(heights(raised.top_verts), ElementsAre(5.833333333333333, 5, 5, 5.833333333333333));
  EXPECT_TRUE(raised.bot_holes.empty());
  EXPECT_TRUE(raised.top_holes.empty());
}

TEST(CalcAreaMeshVerts, TooFewPointsGiveTheEmptyResult) {
  // Outlines of 0, 1 and 2 points enclose nothing. The hole and the slope passed along must not
  // leave traces in the result, so has_slope is false even with a usable rise and run.
  for (const std::vector<PlanPoint>& outline :
       {std::vector<PlanPoint>{}, std::vector<PlanPoint>{{1, 2}}, std::vector<PlanPoint>{{0, 0}, {1, 0}}}) {
    const qv::AreaPrismVertices v = qv::calc_area_mesh_verts(outline, 1, 0, kSquareHole, 1.0, 12.0);
    EXPECT_TRUE(v.bot_verts.empty() && v.top_verts.empty() && v.bot_holes.empty() && v.top_holes.empty());
    EXPECT_FALSE(v.has_slope);
  }
  // Three points are the fewest that give a prism. The arguments left out stand for a base of 0,
  // no holes and no slope.
  const qv::AreaPrismVertices triangle =
      qv::calc_area_mesh_verts(std::vector<PlanPoint>{{0, 0}, {4, 0}, {0, 3}}, 1);
  EXPECT_EQ(triangle.bot_verts.size(), 3u);
  EXPECT_THAT(triangle.bot_verts[1], ElementsAre(-4, 0, 0));
  EXPECT_THAT(triangle.top_verts[2], ElementsAre(-0.0, 3, 1));
}

TEST(CalcAreaMeshVerts, HoleRingsKeepTheirPlacesAndSizes) {
  // Rings of 3, 0, 1 and 2 points. Even those that enclose nothing are kept, so hole k of the
  // result is still hole k of the input.
  const std::vector<PlanRing> holes = {{{1, 1}, {2, 1}, {2, 2}}, {}, {{5, 5}}, {{7, 7}, {8, 8}}};
  const qv::AreaPrismVertices v = qv::calc_area_mesh_verts(kSquare, 1, 0, holes, 1.0, 12.0);
  ASSERT_EQ(v.bot_holes.size(), 4u);
  ASSERT_EQ(v.top_holes.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(v.bot_holes[k].size(), holes[k].size());
    EXPECT_EQ(v.top_holes[k].size(), holes[k].size());
  }
  // The point (5, 5) is found at index 2, behind the empty ring, which shows that the empty ring
  // was not dropped.
  EXPECT_THAT(v.bot_holes[2][0], ElementsAre(-5, 5, 0));
  EXPECT_TRUE(qv::calc_area_mesh_verts(kSquare, 1, 0, std::vector<PlanRing>{}).bot_holes.empty());
}

TEST(CalcAreaMeshVerts, OutlineOfOneProjectionGivesAFlatSlopedTop) {
  // Along the y axis with the slope towards x: every point projects to 0, so the span is 0.
  const qv::AreaPrismVertices v = qv::calc_area_mesh_verts(std::vector<PlanPoint>{{0, 0}, {0, 5}, {0, 10}}, 2,
                                                           1, std::nullopt, 1.0, 12.0);
  EXPECT_TRUE(v.has_slope);
  // Base 1 plus height 2 gives 3 everywhere. A division by the zero span would leave NaN, which
  // equals nothing and would fail this comparison.
  EXPECT_THAT(heights(v.top_verts), ElementsAre(3, 3, 3));
}

// ---- faces ----

VertexRing lifted(const std::vector<std::array<double, 2>>& points, double z) {
  // Sets one height for the whole ring and does not mirror x, so a ring written counter-clockwise
  // stays that way in the face tests.
  VertexRing ring;
  for (const auto& p : points) ring.push_back({p[0], p[1], z});
  return ring;
}

// Sum of a · (b × c) / 6 over the faces: the volume, negative when every normal points inward.
double signed_volume(const std::vector<Vertex>& v, const std::vector<Face>& faces) {
  // Each face spans a tetrahedron with the origin, and the parts outside the solid cancel only if
  // the surface is closed and wound one way. A face whose plane passes through the origin adds 0,
  // so a flipped bottom cap at z = 0 goes unnoticed here; its winding needs plan_cross.
  double total = 0;
  for (const Face& f : faces) {
    const Vertex &a = v[f[0]], &b = v[f[1]], &c = v[f[2]];
    total += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return total / 6;
}

// Twice the triangle's signed area seen from above, positive when counter-clockwise. It ignores z,
// so an upright wall gives 0 and only cap triangles can be tested with it.
double plan_cross(const std::vector<Vertex>& v, const Face& f) {
  const Vertex &a = v[f[0]], &b = v[f[1]], &c = v[f[2]];
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

TEST(CalcAreaFaces, SquareWithAHole) {
  const VertexRing bot = lifted({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0);
  const VertexRing top = lifted({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1);
  const std::vector<VertexRing> bot_holes = {lifted({{3, 3}, {7, 3}, {7, 7}, {3, 7}}, 0)};
  const std::vector<VertexRing> top_holes = {lifted({{3, 3}, {7, 3}, {7, 7}, {3, 7}}, 1)};
  const qv::AreaFaces result = qv::calc_area_faces(bot, top, bot_holes, top_holes);

  // Four rings of four points: bottom outline from 0, top outline from 4, the hole's bottom from 8
  // and its top from 12.
  ASSERT_EQ(result.all_v.size(), 16u);
  EXPECT_EQ(result.all_v[4], (Vertex{0, 0, 1}));
  EXPECT_EQ(result.all_v[8], (Vertex{3, 3, 0}));
  EXPECT_EQ(result.all_v[12], (Vertex{3, 3, 1}));
  // Each cap has 8 triangles, since the 8 points plus 2 doubled by the bridge to the hole make 10
  // corners, less 2. With 8 outline walls and 8 hole walls that makes 32.
  ASSERT_EQ(result.faces.size(), 32u);

  const std::vector<Face> bottom_cap(result.faces.begin(), result.faces.begin() + 8);
  const std::vector<Face> top_cap(result.faces.begin() + 8, result.faces.begin() + 16);
  double cap_area = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const Face& f = bottom_cap[i];
    for (const std::size_t v : f) EXPECT_TRUE(v < 4 || (v >= 8 && v < 12));
    // Counter-clockwise from above means the bottom's normal points up, into the solid.
    EXPECT_GT(plan_cross(result.all_v, f), 0);
    cap_area += plan_cross(result.all_v, f) / 2;
    // The same routine triangle, moved to the top rings and turned round.
    EXPECT_EQ(top_cap[i], (Face{f[2] + 4, f[1] + 4, f[0] + 4}));
  }
  // The outline's 100 less the hole's 4 by 4.
  EXPECT_DOUBLE_EQ(cap_area, 84.0);

  // The edge from i to j of a counter-clockwise outline gives (i, i+4, j+4) and (i, j+4, j). For
  // edge 0 to 1 along y = 0 the normal points towards +y, into the solid.
  EXPECT_THAT(std::vector<Face>(result.faces.begin() + 16, result.faces.begin() + 24),
              ElementsAre(Face{0, 4, 5}, Face{0, 5, 1}, Face{1, 5, 6}, Face{1, 6, 2}, Face{2, 6, 7},
                          Face{2, 7, 3}, Face{3, 7, 4}, Face{3, 4, 0}));
  // Hole walls turn the other way from outline walls of the same winding, because the solid lies
  // outside the hole. On the wall at y = 3 the normal points towards -y.
  EXPECT_THAT(std::vector<Face>(result.faces.begin() + 24, result.faces.end()),
              ElementsAre(Face{8, 9, 13}, Face{8, 13, 12}, Face{9, 10, 14}, Face{9, 14, 13}, Face{10, 11, 15},
                          Face{10, 15, 14}, Face{11, 8, 12}, Face{11, 12, 15}));
  EXPECT_DOUBLE_EQ(signed_volume(result.all_v, result.faces), -84.0);
}

// A top whose plan points differ from the bottom's, in the outline or in a hole, gets the
// routine's triangles of its own plan, not the bottom's.
TEST(CalcAreaFaces, TopOverOtherPlanPointsIsTriangulatedOnItsOwn) {
  const std::vector<PlanPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<PlanPoint> dart = {{0, 0}, {10, 0}, {2, 2}, {0, 10}};
  const std::vector<PlanPoint> hole = {{1, 1}, {1.5, 1}, {1.5, 1.5}, {1, 1.5}};
  const std::vector<PlanPoint> wider_hole = {{1, 1}, {1.5, 1}, {1.5, 1.5}, {0.5, 1.5}};
  struct Case {
    std::vector<PlanPoint> top, top_hole;
    double top_area;
  };
  // The first top repeats the bottom's plan, the second pulls one outline corner in to (2, 2), and
  // the third moves one hole corner by 0.5. The dart covers 20, and the wider hole is a trapezoid
  // of (0.5 + 1) / 2 * 0.5 = 0.375.
  const Case cases[] = {
      {square, hole, 100 - 0.25},
      {dart, hole, 20 - 0.25},
      {square, wider_hole, 100 - 0.375},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top_area);
    const std::vector<VertexRing> bot_holes = {lifted(hole, 0)};
    const std::vector<VertexRing> top_holes = {lifted(c.top_hole, 1)};
    const qv::AreaFaces result =
        qv::calc_area_faces(lifted(square, 0), lifted(c.top, 1), bot_holes, top_holes);

    // Outline first, then hole, flattened to x and y, so the routine's ids 0 to 3 are the top
    // outline and 4 to 7 the hole.
    std::vector<double> top_plan;
    for (const auto* ring : {&c.top, &c.top_hole}) {
      for (const PlanPoint& p : *ring) top_plan.insert(top_plan.end(), {p[0], p[1]});
    }
    const std::size_t hole_start[] = {4};
    const std::vector<std::size_t> tris = qv::ear_clip_polygon(top_plan, hole_start, 2);
    const std::size_t bottom_count = 8;  // the square with its square hole
    // The last 16 are walls, 8 for the outline and 8 for the hole.
    ASSERT_EQ(result.faces.size(), bottom_count + tris.size() / 3 + 16);
    // Top ring at 4..7, the hole's top ring at 12..15.
    const auto top_position = [](std::size_t vid) { return vid < 4 ? vid + 4 : vid + 8; };
    double area = 0;
    for (std::size_t t = 0; t < tris.size() / 3; ++t) {
      const Face& face = result.faces[bottom_count + t];
      // The corners are read backwards to turn the normal down into the solid. A routine triangle
      // (0, 1, 5) becomes the face (13, 5, 4).
      EXPECT_EQ(face, (Face{top_position(tris[3 * t + 2]), top_position(tris[3 * t + 1]),
                            top_position(tris[3 * t])}));
      // Top faces are clockwise from above, so their cross is negative, and subtracting it builds
      // a positive area.
      area -= plan_cross(result.all_v, face) / 2;
    }
    EXPECT_DOUBLE_EQ(area, c.top_area);
  }
}

TEST(CalcAreaFaces, ClockwiseOutlineStillFacesInward) {
  const VertexRing bot = lifted({{0, 10}, {10, 10}, {10, 0}, {0, 0}}, 0);
  const VertexRing top = lifted({{0, 10}, {10, 10}, {10, 0}, {0, 0}}, 1);
  const qv::AreaFaces result = qv::calc_area_faces(bot, top);
  ASSERT_EQ(result.faces.size(), 12u);
  // With a clockwise outline the walls use the order (i, j, j+4), (i, j+4, i+4). Keeping the
  // counter-clockwise order would point them outward.
  EXPECT_THAT(std::vector<Face>(result.faces.begin() + 4, result.faces.end()),
              ElementsAre(Face{0, 1, 5}, Face{0, 5, 4}, Face{1, 2, 6}, Face{1, 6, 5}, Face{2, 3, 7},
                          Face{2, 7, 6}, Face{3, 0, 4}, Face{3, 4, 7}));
  EXPECT_DOUBLE_EQ(signed_volume(result.all_v, result.faces), -100.0);
}

TEST(CalcAreaFaces, TriangleTwoPointsAndNothing) {
  const qv::AreaFaces triangle =
      qv::calc_area_faces(lifted({{0, 0}, {4, 0}, {0, 3}}, 0), lifted({{0, 0}, {4, 0}, {0, 3}}, 2));
  ASSERT_EQ(triangle.faces.size(), 8u);
  // Which corner a triangle starts at is left open. Rotating the smallest index to the front
  // settles that while keeping the winding, which sorting would destroy.
  Face bottom = triangle.faces[0];
  std::rotate(bottom.begin(), std::min_element(bottom.begin(), bottom.end()), bottom.end());
  EXPECT_EQ(bottom, (Face{0, 1, 2}));
  Face top = triangle.faces[1];
  std::rotate(top.begin(), std::max_element(top.begin(), top.end()), top.end());
  EXPECT_EQ(top, (Face{5, 4, 3}));
  EXPECT_THAT(
      std::vector<Face>(triangle.faces.begin() + 2, triangle.faces.end()),
      ElementsAre(Face{0, 3, 4}, Face{0, 4, 1}, Face{1, 4, 5}, Face{1, 5, 2}, Face{2, 5, 3}, Face{2, 3, 0}));

  // Two points make no caps, but the ring still closes on itself, so edges 0 to 1 and 1 to 0 give
  // two walls each. The signed area is 0, which takes the same wall order as a clockwise outline.
  const qv::AreaFaces segment = qv::calc_area_faces(lifted({{0, 0}, {1, 0}}, 0), lifted({{0, 0}, {1, 0}}, 1));
  EXPECT_THAT(segment.faces, ElementsAre(Face{0, 1, 3}, Face{0, 3, 2}, Face{1, 0, 2}, Face{1, 2, 3}));

  const qv::AreaFaces empty = qv::calc_area_faces({}, {});
  EXPECT_TRUE(empty.all_v.empty());
  EXPECT_TRUE(empty.faces.empty());
}

TEST(CalcAreaFaces, EmptyHoleRingBetweenOthers) {
  const VertexRing bot = lifted({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0);
  const VertexRing top = lifted({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1);
  const auto hole = [](double x, double z) { return lifted({{x, 2}, {x + 2, 2}, {x + 2, 4}, {x, 4}}, z); };
  const std::vector<VertexRing> bot_holes = {hole(1, 0), {}, hole(6, 0)};
  const std::vector<VertexRing> top_holes = {hole(1, 1), {}, hole(6, 1)};
  const qv::AreaFaces result = qv::calc_area_faces(bot, top, bot_holes, top_holes);
  // 8 outline vertices, 8 for the first hole, none for the empty ring and 8 for the last, whose
  // bottom therefore starts at 16 and top at 20.
  ASSERT_EQ(result.all_v.size(), 24u);
  EXPECT_EQ(result.all_v[16], (Vertex{6, 2, 0}));
  EXPECT_EQ(result.all_v[20], (Vertex{6, 2, 1}));
  // The 24 walls close the list: 8 of the outline, none of the empty ring, 8 + 8 of the others.
  ASSERT_GT(result.faces.size(), 24u);
  EXPECT_THAT(result.faces[result.faces.size() - 24], ElementsAre(0, 4, 5));
  EXPECT_THAT(result.faces[result.faces.size() - 8], ElementsAre(16, 17, 21));
  EXPECT_THAT(result.faces.back(), ElementsAre(19, 20, 23));
  // 100 less two holes of 2 by 2, at height 1.
  EXPECT_NEAR(signed_volume(result.all_v, result.faces), -92.0, 1e-12);
}

// Rings of a prism always match; rings that do not must still give faces over listed vertices.
TEST(CalcAreaFaces, RingsOfDifferentLengthsNameOnlyListedVertices) {
  const std::vector<PlanPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<PlanPoint> triangle = {{0, 0}, {10, 0}, {10, 10}};
  const std::vector<PlanPoint> hole4 = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};
  const std::vector<PlanPoint> hole3 = {{2, 2}, {4, 2}, {4, 4}};
  const std::vector<PlanPoint> hole6 = {{6, 6}, {7, 6}, {8, 7}, {8, 8}, {7, 8}, {6, 7}};
  struct Case {
    const char* name;
    std::vector<PlanPoint> bottom, top;
    std::vector<std::vector<PlanPoint>> bottom_holes, top_holes;
    // Expected wall triangles: two for each edge of the shorter ring in each bottom and top pair.
    std::size_t walls;
  };
  // When a first hole's top differs in length from its bottom, everything after it shifts. The
  // cases with hole6 behind it catch starts worked out from the wrong ring's length.
  const Case cases[] = {
      {"top outline shorter", square, triangle, {}, {}, 2 * 3},
      {"top outline longer", triangle, square, {}, {}, 2 * 3},
      {"last hole's top shorter", square, square, {hole4}, {hole3}, 2 * (4 + 3)},
      {"first hole's top longer", square, square, {hole3, hole6}, {hole4, hole6}, 2 * (4 + 3 + 6)},
      {"first hole's top shorter", square, square, {hole4, hole6}, {hole3, hole6}, 2 * (4 + 3 + 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VertexRing> bot_holes, top_holes;
    for (const auto& ring : c.bottom_holes) bot_holes.push_back(lifted(ring, 0));
    for (const auto& ring : c.top_holes) top_holes.push_back(lifted(ring, 1));
    const qv::AreaFaces result =
        qv::calc_area_faces(lifted(c.bottom, 0), lifted(c.top, 1), bot_holes, top_holes);
    for (const Face& f : result.faces) {
      for (const std::size_t v : f) ASSERT_LT(v, result.all_v.size());
    }
    // Each face is either a cap triangle (all on one level) or a wall.
    const std::size_t walls =
        static_cast<std::size_t>(std::ranges::count_if(result.faces, [&](const Face& f) {
          // Heights here are exactly 0 or 1, so comparing them without a tolerance is enough to
          // tell walls from caps.
          const double z = result.all_v[f[0]][2];
          return result.all_v[f[1]][2] != z || result.all_v[f[2]][2] != z;
        }));
    EXPECT_EQ(walls, c.walls);
  }
}

TEST(CalcPolyOrient, SignedAreas) {
  // Fewer than three points enclose nothing and give 0. The result is the area itself and not
  // twice it: 4 * 3 / 2 = 6, positive for counter-clockwise and negative once the same points are
  // reversed.
  EXPECT_EQ(qv::calc_poly_orient({}), 0.0);
  EXPECT_EQ(qv::calc_poly_orient(lifted({{1, 1}}, 0)), 0.0);
  EXPECT_EQ(qv::calc_poly_orient(lifted({{1, 1}, {3, 4}}, 0)), 0.0);
  EXPECT_EQ(qv::calc_poly_orient(lifted({{0, 0}, {4, 0}, {0, 3}}, 0)), 6.0);
  EXPECT_EQ(qv::calc_poly_orient(lifted({{0, 3}, {4, 0}, {0, 0}}, 0)), -6.0);
}

// ---- edges ----

VertexRing points(std::size_t n) {
  // The edge tests depend on ring sizes alone, so every vertex can sit at the origin.
  return VertexRing(n, Vertex{0, 0, 0});
}

TEST(GetAreaMeshEdges, OutlineWithOneHole) {
  // Each pair of rings gives its bottom loop, its top loop and then the uprights. After the
  // outline's 4 + 4 vertices the hole's bottom starts at 8 and its top at 11.
  EXPECT_THAT(qv::get_area_mesh_edges(points(4), std::vector<VertexRing>{points(3)},
                                      std::vector<VertexRing>{points(3)}),
              ElementsAre(Edge{0, 1}, Edge{1, 2}, Edge{2, 3}, Edge{3, 0}, Edge{4, 5}, Edge{5, 6}, Edge{6, 7},
                          Edge{7, 4}, Edge{0, 4}, Edge{1, 5}, Edge{2, 6}, Edge{3, 7}, Edge{8, 9}, Edge{9, 10},
                          Edge{10, 8}, Edge{11, 12}, Edge{12, 13}, Edge{13, 11}, Edge{8, 11}, Edge{9, 12},
                          Edge{10, 13}));
}

TEST(GetAreaMeshEdges, SmallRingsAndUnpairedHoles) {
  EXPECT_TRUE(qv::get_area_mesh_edges({}).empty());
  // A single point closes on itself, so its loops are the edges 0-0 and 1-1.
  EXPECT_THAT(qv::get_area_mesh_edges(points(1)), ElementsAre(Edge{0, 0}, Edge{1, 1}, Edge{0, 1}));
  EXPECT_THAT(qv::get_area_mesh_edges(points(2)),
              ElementsAre(Edge{0, 1}, Edge{1, 0}, Edge{2, 3}, Edge{3, 2}, Edge{0, 2}, Edge{1, 3}));
  EXPECT_THAT(
      qv::get_area_mesh_edges({}, std::vector<VertexRing>{points(3)}, std::vector<VertexRing>{points(3)}),
      ElementsAre(Edge{0, 1}, Edge{1, 2}, Edge{2, 0}, Edge{3, 4}, Edge{4, 5}, Edge{5, 3}, Edge{0, 3},
                  Edge{1, 4}, Edge{2, 5}));
  // A hole ring missing its partner on either side adds no edges, leaving the outline's 3 * 4.
  EXPECT_EQ(qv::get_area_mesh_edges(points(4), std::vector<VertexRing>{points(3)}).size(), 12u);
  EXPECT_EQ(qv::get_area_mesh_edges(points(4), {}, std::vector<VertexRing>{points(3)}).size(), 12u);

  const std::vector<VertexRing> three = {points(3), points(0), points(5)};
  // The first top ring has 7 points against 3 below, yet the pair still gives 3 * 3 edges, counted
  // from the bottom ring.
  const std::vector<VertexRing> two = {points(7), points(0)};
  const std::vector<Edge> edges = qv::get_area_mesh_edges(points(4), three, two);
  EXPECT_EQ(edges.size(), 12u + 9u);  // the third hole has no top ring; the empty one adds nothing

  // Indices come from the bottom rings alone; an empty hole leaves the next start in place.
  const std::vector<Edge> skipping =
      qv::get_area_mesh_edges(points(4), std::vector<VertexRing>{points(0), points(3)},
                              std::vector<VertexRing>{points(9), points(1)});
  // The outline fills entries 0 to 11, so entry 12 is the first hole edge. The hole's 3 points run
  // from 8 and their top copies from 11, which makes the last upright 10 to 13.
  EXPECT_EQ(skipping[12], (Edge{8, 9}));
  EXPECT_EQ(skipping.back(), (Edge{10, 13}));
}

// ---- the whole prism ----

TEST(AreaPrism, SlopedSquareWithAHole) {
  const std::vector<PlanRing> hole = {{{4, 4}, {6, 4}, {6, 6}, {4, 6}}};
  const qv::AreaPrismVertices v = qv::calc_area_mesh_verts(kSquare, 1, 0, hole, 1.0, 12.0);
  const double high = 1 + 10.0 / 12, hole_high = 1 + 6.0 / 12, hole_low = 1 + 4.0 / 12;
  EXPECT_THAT(heights(v.top_verts), Pointwise(DoubleNear(1e-12), std::vector<double>{high, 1.0, 1.0, high}));
  EXPECT_THAT(heights(v.top_holes[0]),
              Pointwise(DoubleNear(1e-12), std::vector<double>{hole_high, hole_low, hole_low, hole_high}));

  // The rings go in exactly as the first step returned them, so this also checks that the two
  // steps agree on ring order and winding.
  const qv::AreaFaces faces = qv::calc_area_faces(v.bot_verts, v.top_verts, v.bot_holes, v.top_holes);
  ASSERT_EQ(faces.faces.size(), 32u);
  // The mirror turns the outline clockwise: its walls take the order for a non-positive area.
  EXPECT_THAT(faces.faces[16], ElementsAre(0, 1, 5));
  EXPECT_THAT(faces.faces[17], ElementsAre(0, 5, 4));
  EXPECT_THAT(faces.faces[24], ElementsAre(8, 12, 13));
  EXPECT_THAT(faces.faces[25], ElementsAre(8, 13, 9));
  // 96 square units under a plane that stands 17/12 high over the region's centre.
  EXPECT_NEAR(signed_volume(faces.all_v, faces.faces), -96.0 * (1.0 + 5.0 / 12.0), 1e-12);

  // Twelve edges for the outline and twelve for the hole. The top outline is not passed, as its
  // indices follow from the bottom ring's length.
  EXPECT_EQ(qv::get_area_mesh_edges(v.bot_verts, v.bot_holes, v.top_holes).size(), 24u);
}

}  // namespace
