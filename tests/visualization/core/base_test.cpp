/*
 * Checks the index tables that describe a box and the line data made from vertices and edges. The
 * box tables assume eight corners, the bottom ring as 0 to 3 and the top ring as 4 to 7 in the
 * same order, which is how box() lays them out. normal() turns a face into a direction, so the
 * winding tests can compare signs instead of exact vectors.
 */
#include "quarvel_visualizer/visualization/core/base.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qv = quarvel_visualizer::visualization;
using qv::Edge;
using qv::Face;
using qv::Vertex;
using ::testing::ElementsAre;
using Coords = std::vector<std::optional<double>>;

namespace {

// Cross product of the two sides leaving the first corner, not scaled to length 1, so only its
// direction counts. Reversing the face's order flips the sign.
std::array<double, 3> normal(const std::vector<Vertex>& v, const Face& f) {
  const Vertex &a = v[f[0]], &b = v[f[1]], &c = v[f[2]];
  const double u[] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double w[] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}

// Height is the outer loop, so with four bottom points corner i has its upper twin at i + 4, as
// the vertical edges {0, 4} to {3, 7} expect.
std::vector<Vertex> box(const std::vector<std::array<double, 2>>& bottom) {
  std::vector<Vertex> v;
  for (const double z : {0.0, 1.0})
    for (const auto& p : bottom) v.push_back({p[0], p[1], z});
  return v;
}

TEST(BoxTables, EdgesAndFacesAreFreshCopies) {
  std::vector<Edge> edges = qv::get_box_edges();
  EXPECT_THAT(edges, ElementsAre(Edge{0, 1}, Edge{1, 2}, Edge{2, 3}, Edge{3, 0}, Edge{4, 5}, Edge{5, 6},
                                 Edge{6, 7}, Edge{7, 4}, Edge{0, 4}, Edge{1, 5}, Edge{2, 6}, Edge{3, 7}));
  std::vector<Face> faces = qv::get_box_faces();
  EXPECT_THAT(faces, ElementsAre(Face{0, 1, 2}, Face{0, 2, 3}, Face{4, 6, 5}, Face{4, 7, 6}, Face{0, 3, 7},
                                 Face{0, 7, 4}, Face{1, 0, 4}, Face{1, 4, 5}, Face{2, 1, 5}, Face{2, 5, 6},
                                 Face{3, 2, 6}, Face{3, 6, 7}));
  // Overwrites the returned vectors and fetches them again: a caller's change must not reach the
  // shared tables.
  edges[0] = {7, 7};
  faces[0] = {7, 7, 7};
  EXPECT_EQ(qv::get_box_edges()[0], (Edge{0, 1}));
  EXPECT_EQ(qv::get_box_faces()[0], (Face{0, 1, 2}));
}

TEST(BoxTables, WindingFollowsTheBottomRing) {
  // Clockwise bottom ring: every normal points out of the box (positive dot with centre-to-face).
  const std::vector<Vertex> clockwise = box({{1, -1}, {-1, -1}, {-1, 1}, {1, 1}});
  // Here the sides are (-2, 0, 0) and (-2, 2, 0), so z is -4: down, out of the bottom.
  EXPECT_LT(normal(clockwise, {0, 1, 2})[2], 0);
  EXPECT_GT(normal(clockwise, {4, 6, 5})[2], 0);
  const std::vector<Vertex> counter = box({{0, 1}, {0, -1}, {4, -1}, {4, 1}});
  EXPECT_GT(normal(counter, {0, 1, 2})[2], 0);
  for (const auto& [v, outward] : {std::pair{clockwise, true}, std::pair{counter, false}}) {
    double centre[3] = {0, 0, 0};
    for (const Vertex& p : v)
      for (int k = 0; k < 3; ++k) centre[k] += p[k] / 8;
    for (const Face& f : qv::get_box_faces()) {
      const auto n = normal(v, f);
      double dot = 0;
      // Dots the normal with the line from the box's centre to the face's centre. The same faces
      // point inward for the counter-clockwise ring.
      for (int k = 0; k < 3; ++k) dot += n[k] * ((v[f[0]][k] + v[f[1]][k] + v[f[2]][k]) / 3 - centre[k]);
      EXPECT_EQ(dot > 0, outward);
    }
  }
}

// The null after each pair breaks the line, so separate edges are not joined. Zero-length and
// repeated edges are kept.
TEST(CreateWireframeData, EndsFollowedByANull) {
  const std::vector<Vertex> v = {{0, 0, 0}, {1, 0, 0}, {1, 2, 3}};
  const qv::WireframeData w = qv::create_wireframe_data(v, std::vector<Edge>{{0, 1}, {1, 2}});
  EXPECT_EQ(w.edge_x, (Coords{0.0, 1.0, std::nullopt, 1.0, 1.0, std::nullopt}));
  EXPECT_EQ(w.edge_y, (Coords{0.0, 0.0, std::nullopt, 0.0, 2.0, std::nullopt}));
  EXPECT_EQ(w.edge_z, (Coords{0.0, 0.0, std::nullopt, 0.0, 3.0, std::nullopt}));

  const qv::WireframeData same = qv::create_wireframe_data(v, std::vector<Edge>{{2, 2}, {2, 2}});
  EXPECT_EQ(same.edge_z, (Coords{3.0, 3.0, std::nullopt, 3.0, 3.0, std::nullopt}));

  const qv::WireframeData none = qv::create_wireframe_data(v, {});
  EXPECT_TRUE(none.edge_x.empty() && none.edge_y.empty() && none.edge_z.empty());

  const std::vector<Vertex> corners = box({{1, -1}, {-1, -1}, {-1, 1}, {1, 1}});
  const qv::WireframeData outline = qv::create_wireframe_data(corners, qv::get_box_edges());
  // 12 edges at three entries each.
  EXPECT_EQ(outline.edge_x.size(), 36u);
  EXPECT_EQ(Coords(outline.edge_x.begin(), outline.edge_x.begin() + 3), (Coords{1.0, -1.0, std::nullopt}));
}

// Index 2 is just past the two vertices, and the valid first edge does not prevent the failure.
TEST(CreateWireframeData, IndexOutsideTheVerticesFails) {
  const std::vector<Vertex> v = {{0, 0, 0}, {1, 0, 0}};
  EXPECT_THROW(qv::create_wireframe_data(v, std::vector<Edge>{{0, 1}, {1, 2}}), std::out_of_range);
}

}  // namespace
