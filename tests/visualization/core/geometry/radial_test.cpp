/*
 * Checks boxes and round solids built around a plan centre, with x negated in the vertices as the
 * last step. The circle points feed a vertex list of bottom ring, top ring and the two cap
 * centres, and the face and edge lists refer to that list by index alone. Vertex order and
 * topology therefore have to change together. The last test joins the two and checks that the
 * faces point away from the solid.
 */
#include "quarvel_visualizer/visualization/core/geometry/radial.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace qv = quarvel_visualizer::visualization;
using qv::Edge;
using qv::Face;
using qv::PlanPoint;
using qv::Vertex;
using ::testing::DoubleNear;
using ::testing::ElementsAre;

namespace {

::testing::Matcher<Vertex> near(double x, double y, double z) {
  // Angles such as a quarter turn are not exact in floating point, so a cosine meant to be 0 comes
  // out near 1e-16.
  return ElementsAre(DoubleNear(x, 1e-12), DoubleNear(y, 1e-12), DoubleNear(z, 1e-12));
}

::testing::Matcher<PlanPoint> near(double x, double y) {
  return ElementsAre(DoubleNear(x, 1e-12), DoubleNear(y, 1e-12));
}

TEST(CalcCountMeshVerts, BoxAroundItsCentre) {
  EXPECT_THAT(qv::calc_count_mesh_verts(10, 5, 4, 2, 3),
              ElementsAre(Vertex{-8, 4, 0}, Vertex{-12, 4, 0}, Vertex{-12, 6, 0}, Vertex{-8, 6, 0},
                          Vertex{-8, 4, 3}, Vertex{-12, 4, 3}, Vertex{-12, 6, 3}, Vertex{-8, 6, 3}));
  // The turn is applied before x is negated: the first corner's offset (-2, -1) turns to (1, -2),
  // giving (11, 3) in plan and (-11, 3) in the result.
  EXPECT_THAT(qv::calc_count_mesh_verts(10, 5, 4, 2, 3, 0, std::numbers::pi / 2),
              ElementsAre(near(-11, 3, 0), near(-11, 7, 0), near(-9, 7, 0), near(-9, 3, 0), near(-11, 3, 3),
                          near(-11, 7, 3), near(-9, 7, 3), near(-9, 3, 3)));
}

TEST(CalcCircPts, CirclesEllipsesAndTurns) {
  const std::vector<PlanPoint> circle = qv::calc_circ_pts(4, 2);
  ASSERT_EQ(circle.size(), 4u);
  EXPECT_EQ(circle[0], (PlanPoint{2, 0}));
  // This is 2 * cos(pi / 2) as computed, which pins that tiny values are not rounded to 0.
  EXPECT_EQ(circle[1][0], 1.2246467991473532e-16);
  EXPECT_THAT(circle, ElementsAre(near(2, 0), near(0, 2), near(-2, 0), near(0, -2)));
  // A second radius of 0 counts as not given and yields a circle, not a flat line.
  EXPECT_EQ(qv::calc_circ_pts(4, 2, 0.0), circle);
  EXPECT_THAT(qv::calc_circ_pts(4, 1, 0.5),
              ElementsAre(near(1, 0), near(0, 0.5), near(-1, 0), near(0, -0.5)));
  // A turn by a quarter and a start angle of a quarter give the same circle points.
  EXPECT_THAT(qv::calc_circ_pts(4, 2, std::nullopt, 0.0, std::numbers::pi / 2),
              ElementsAre(near(0, 2), near(-2, 0), near(0, -2), near(2, 0)));
  EXPECT_EQ(qv::calc_circ_pts(3, 2, std::nullopt, 0.3, 0.0), qv::calc_circ_pts(3, 2, std::nullopt, 0.3));
  EXPECT_TRUE(qv::calc_circ_pts(0, 2).empty());
  EXPECT_TRUE(qv::calc_circ_pts(-3, 2).empty());
}

TEST(CalcRadialMeshVerts, RingsThenCentres) {
  // Four segments give indices 0 to 3 for the bottom, 4 to 7 for the top, 8 and 9 for the centres.
  EXPECT_THAT(qv::calc_radial_mesh_verts(1, 2, 1, std::nullopt, 2, 4),
              ElementsAre(near(-2, 2, 0), near(-1, 3, 0), near(0, 2, 0), near(-1, 1, 0), near(-2, 2, 2),
                          near(-1, 3, 2), near(0, 2, 2), near(-1, 1, 2), Vertex{-1, 2, 0}, Vertex{-1, 2, 2}));
  EXPECT_EQ(qv::calc_radial_mesh_verts(1, 2, 1, std::nullopt, 2, 6, 0, 0, 0, false).size(), 12u);
  // With no segments the rings vanish but the two centres remain, unless they are switched off
  // too.
  EXPECT_THAT(qv::calc_radial_mesh_verts(1, 2, 1, std::nullopt, 2, 0, 5),
              ElementsAre(Vertex{-1, 2, 5}, Vertex{-1, 2, 7}));
  EXPECT_TRUE(qv::calc_radial_mesh_verts(1, 2, 1, std::nullopt, 2, 0, 5, 0, 0, false).empty());
  // The default of 24 segments makes 2 * 24 + 2 = 50 vertices.
  EXPECT_EQ(qv::calc_radial_mesh_verts(0, 0, 1).size(), 50u);
}

TEST(RadialTopology, FacesAndEdges) {
  // For s segments the centres are 2s and 2s + 1, here 6 and 7. Caps come first, bottom and top in
  // turn and wound opposite ways, then two triangles per side; the last segment wraps round to
  // index 0.
  EXPECT_THAT(
      qv::get_radial_mesh_faces(3),
      ElementsAre(Face{6, 0, 1}, Face{7, 4, 3}, Face{6, 1, 2}, Face{7, 5, 4}, Face{6, 2, 0}, Face{7, 3, 5},
                  Face{0, 3, 4}, Face{0, 4, 1}, Face{1, 4, 5}, Face{1, 5, 2}, Face{2, 5, 3}, Face{2, 3, 0}));
  EXPECT_THAT(qv::get_radial_mesh_edges(3),
              ElementsAre(Edge{0, 1}, Edge{1, 2}, Edge{2, 0}, Edge{3, 4}, Edge{4, 5}, Edge{5, 3}, Edge{0, 3},
                          Edge{1, 4}, Edge{2, 5}));
  // A single segment wraps onto itself, so degenerate faces with repeated indices are expected and
  // not dropped.
  EXPECT_THAT(qv::get_radial_mesh_faces(1),
              ElementsAre(Face{2, 0, 0}, Face{3, 1, 1}, Face{0, 1, 1}, Face{0, 1, 0}));
  EXPECT_THAT(qv::get_radial_mesh_edges(1), ElementsAre(Edge{0, 0}, Edge{1, 1}, Edge{0, 1}));
  EXPECT_TRUE(qv::get_radial_mesh_faces(0).empty());
  EXPECT_TRUE(qv::get_radial_mesh_edges(-2).empty());
}

TEST(RadialTopology, EveryFaceLooksOutward) {
  const int s = 7;
  // Unequal radii, an odd segment count and a centre off the origin keep symmetry from hiding a
  // wrong winding.
  const std::vector<Vertex> v = qv::calc_radial_mesh_verts(3, -2, 1.5, 0.8, 2, s, 1, 0.4, 0.2);
  for (const Face& f : qv::get_radial_mesh_faces(s)) {
    const Vertex &a = v[f[0]], &b = v[f[1]], &c = v[f[2]];
    const double u[] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    // From the solid's axis point at the face's height to the face's centre.
    const double centre[] = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
    // The solid spans heights 1 to 3 around (-3, -2), so this subtracts its middle (-3, -2, 2).
    // The z part decides the caps: +1 for the top, -1 for the bottom.
    const double out[] = {centre[0] + 3, centre[1] + 2, centre[2] - 2};
    // Strictly greater, so a face without area fails as well.
    EXPECT_GT(n[0] * out[0] + n[1] * out[1] + n[2] * out[2], 0);
  }
}

}  // namespace
