/*
 * Checks the meshes that MeshGenerator builds for slabs, straight and curved walls and count
 * solids through their vertex, face and edge counts, chosen coordinates, index order and metadata.
 * Each test makes its own generator and passes plain numbers, so no state runs from one test to
 * the next. Results have two levels: an empty optional means that the input describes no solid,
 * while a filled one may still hold a mesh that converts to false because it lacks vertices or
 * faces. Expected numbers follow from the shape, so a change in vertex layout shows up here first.
 */
#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace qvv = quarvel_visualizer::visualization;
using quarvel_visualizer::support::DbValue;
using qvv::Edge;
using qvv::Face;
using qvv::MeshData;
using qvv::MeshGenerator;
using qvv::MeshMetadata;

namespace {

// The rows lack both parts, the faces, and the vertices in turn; edges and metadata in the second
// row do not make up for missing faces. The last check shows that edges and metadata may be empty.
TEST(MeshData, IsDrawableOnlyWithVerticesAndFaces) {
  const MeshData rows[] = {
      {{}, {}, {}, {}},
      {{{0, 0, 0}}, {}, {{0, 0}}, {{"type", "x"}}},
      {{}, {{0, 0, 0}}, {}, {}},
  };
  for (const auto& mesh : rows) EXPECT_FALSE(mesh);
  EXPECT_TRUE((MeshData{{{0, 0, 0}}, {{0, 0, 0}}, {}, {}}));
}

TEST(MeshGenerator, AreaOfFewerThanThreePointsIsNoMesh) {
  const MeshGenerator generator;
  EXPECT_FALSE(generator.generate_area_mesh({}, 1.0));
  const std::vector<qvv::PlanPoint> two = {{0, 0}, {1, 0}};
  EXPECT_FALSE(generator.generate_area_mesh(two, 1.0));
}

TEST(MeshGenerator, AreaPrismRecordsItsSlopeAndDimensions) {
  const MeshGenerator generator;
  const std::vector<qvv::PlanPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const auto flat = generator.generate_area_mesh(square, 4.0, 2.0);
  ASSERT_TRUE(flat);
  // Four corners below and four above give 8 vertices. Each cap takes 2 triangles and each of the
  // 4 sides 2 more, 12 in total; 4 bottom, 4 top and 4 upright edges make 12 as well.
  EXPECT_EQ(flat->vertices.size(), 8u);
  EXPECT_EQ(flat->faces.size(), 12u);
  EXPECT_EQ(flat->edges.size(), 12u);
  EXPECT_EQ(flat->metadata,
            (MeshMetadata{{"type", "area"}, {"has_slope", false}, {"thickness", 4.0}, {"z_offset", 2.0}}));
  // A zero rise over a run is reported as a slope, yet the top stays flat.
  const auto zero_rise = generator.generate_area_mesh(square, 4.0, 2.0, std::nullopt, 0.0, 12.0);
  ASSERT_TRUE(zero_rise);
  EXPECT_EQ(zero_rise->metadata.at("has_slope"), DbValue(true));
  EXPECT_EQ(zero_rise->vertices, flat->vertices);

  // A triangle and a square, so the outline and holes have 4 + 3 + 4 = 11 corners. Each corner
  // gives two vertices (22) and three edges (33): one in the bottom ring, one in the top ring and
  // one upright.
  const std::vector<qvv::PlanRing> holes = {{{2, 2}, {4, 2}, {4, 4}}, {{6, 6}, {8, 6}, {8, 8}, {6, 8}}};
  const auto holed = generator.generate_area_mesh(square, 4.0, 0.0, holes);
  ASSERT_TRUE(holed);
  EXPECT_EQ(holed->vertices.size(), 2u * (4 + 3 + 4));
  EXPECT_EQ(holed->edges.size(), 3u * (4 + 3 + 4));
}

TEST(MeshGenerator, StraightWallIsABoxOfTheWallVertices) {
  const MeshGenerator generator;
  // Start and end are the same point, so the wall has no direction to give it thickness and the
  // result is empty.
  EXPECT_FALSE(generator.generate_linear_mesh(3, 4, 3, 4, 10, 1));
  // From (2, 1) to (5, 5) the wall is 5 long, and a rise of 1 over a run of 2 lifts its far end by
  // 5 * 1 / 2 = 2.5. Vertex 6 is a top corner there, at 10 + 2.5 = 12.5.
  const auto wall = generator.generate_linear_mesh(2, 1, 5, 5, 10, 1, 0, 1.0, 2.0);
  ASSERT_TRUE(wall);
  ASSERT_EQ(wall->vertices.size(), 8u);
  EXPECT_EQ(wall->faces.size(), 12u);
  EXPECT_EQ(wall->edges.size(), 12u);
  EXPECT_NEAR(wall->vertices[6][2], 12.5, 1e-12);  // the far end raised by 2.5
  EXPECT_EQ(
      wall->metadata,
      (MeshMetadata{
          {"type", "linear"}, {"has_slope", true}, {"height", 10.0}, {"thickness", 1.0}, {"z_offset", 0.0}}));
  const auto flat_slope = generator.generate_linear_mesh(2, 1, 5, 5, 10, 1, 0, 0.0, 12.0);
  ASSERT_TRUE(flat_slope);
  EXPECT_EQ(flat_slope->metadata.at("has_slope"), DbValue(true));
  // The first four vertices are the base corners of both ends, so equal heights here show that a
  // zero rise tilts nothing.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(flat_slope->vertices[i][2], 0.0);
}

struct SolidRow {
  const char* name;
  std::optional<MeshData> mesh;
  std::size_t vertices, faces, edges;
  MeshMetadata metadata;
};

TEST(MeshGenerator, CountSolidsHaveTheirSizesAndMetadata) {
  const MeshGenerator g;
  // A round or polygonal solid with n segments has two rings and two cap centres, 2n + 2 vertices,
  // with 4n faces and 3n edges: n = 24 gives 50, 96 and 72, and n = 6 gives 14, 24 and 18. The box
  // has no cap centres, hence 8, 12 and 12.
  const SolidRow rows[] = {
      {"cylinder",
       g.generate_cylinder_mesh(1, 2, 3, 2),
       50,
       96,
       72,
       {{"type", "cylinder"}, {"diameter", 3.0}, {"height", 2.0}, {"z_offset", 0.0}, {"segments", 24}}},
      {"ellipse",
       g.generate_elliptical_cylinder_mesh(1, 2, 4, 2, 3, 1, 0.5, 12),
       26,
       48,
       36,
       {{"type", "elliptical_cylinder"},
        {"width", 4.0},
        {"depth", 2.0},
        {"height", 3.0},
        {"z_offset", 1.0},
        {"segments", 12}}},
      {"hexagon",
       g.generate_polygon_prism_mesh(0, 0, 2, 1, 6),
       14,
       24,
       18,
       {{"type", "polygon_prism_6"}, {"width", 2.0}, {"height", 1.0}, {"z_offset", 0.0}, {"sides", 6}}},
      {"triangle",
       g.generate_polygon_prism_mesh(0, 0, 2, 1, 3, 0, 0, std::numbers::pi / 6),
       8,
       12,
       9,
       {{"type", "polygon_prism_3"}, {"width", 2.0}, {"height", 1.0}, {"z_offset", 0.0}, {"sides", 3}}},
      {"box",
       g.generate_count_mesh(10, 5, 4, 2, 3, 0, 0.7),
       8,
       12,
       12,
       {{"type", "count"}, {"width", 4.0}, {"depth", 2.0}, {"height", 3.0}, {"z_offset", 0.0}}},
  };
  for (const auto& row : rows) {
    // A fatal check, because the lines after it dereference the optional.
    ASSERT_TRUE(row.mesh) << row.name;
    EXPECT_EQ(row.mesh->vertices.size(), row.vertices) << row.name;
    EXPECT_EQ(row.mesh->faces.size(), row.faces) << row.name;
    EXPECT_EQ(row.mesh->edges.size(), row.edges) << row.name;
    EXPECT_EQ(row.mesh->metadata, row.metadata) << row.name;
  }
  // The cylinder's radius is half the diameter: its first ring point lies 1.5 from the centre.
  const auto cylinder = g.generate_cylinder_mesh(1, 2, 3, 2);
  // The mesh holds plan x negated and y as it is: the centre 1 plus the radius 1.5 is 2.5, stored
  // as -2.5, while y stays 2.
  EXPECT_EQ(cylinder->vertices[0], (qvv::Vertex{-2.5, 2.0, 0.0}));
}

// With n = 0 the counts of 2n + 2 vertices, 4n faces and 3n edges leave just the two centres. The
// optional is filled, but the mesh in it converts to false, so callers have to test both.
TEST(MeshGenerator, RadialSolidWithoutSegmentsIsTwoCentresAndNotDrawable) {
  const MeshGenerator g;
  for (const auto& mesh : {g.generate_cylinder_mesh(0, 0, 2, 1, 0, 0, 0),
                           g.generate_elliptical_cylinder_mesh(0, 0, 2, 1, 1, 0, 0, 0),
                           g.generate_polygon_prism_mesh(0, 0, 2, 1, 0)}) {
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertices.size(), 2u);
    EXPECT_TRUE(mesh->faces.empty());
    EXPECT_TRUE(mesh->edges.empty());
    EXPECT_FALSE(*mesh);
  }
}

TEST(MeshGenerator, CurvedWallFacesAndEdgesStandInBlockOrder) {
  const MeshGenerator g;
  // One segment: two arc points.
  const auto two = g.generate_curved_mesh(0, 0, 10, 0, 5, 3, 3, 1, 0, 1);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->vertices.size(), 8u);
  // Vertices stand in four blocks of one entry per arc point: first ring below, second ring below,
  // then the same two above. With 2 points, vertex 5 is block 2, point 1. Faces follow as bottom,
  // top, first ring side, second ring side, start cap and end cap: 8 per segment plus 4.
  EXPECT_EQ(two->faces, (std::vector<Face>{{0, 1, 3},
                                           {0, 3, 2},
                                           {4, 6, 7},
                                           {4, 7, 5},
                                           {0, 4, 5},
                                           {0, 5, 1},
                                           {2, 3, 7},
                                           {2, 7, 6},
                                           {0, 2, 6},
                                           {0, 6, 4},
                                           {1, 7, 3},
                                           {1, 5, 7}}));
  // Four edges run along each segment, followed by two uprights per arc point, so s segments give
  // 6s + 2, here 8. No edge crosses the wall's thickness.
  EXPECT_EQ(two->edges, (std::vector<Edge>{{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 4}, {2, 6}, {1, 5}, {3, 7}}));

  // Two segments: three arc points.
  const auto three = g.generate_curved_mesh(0, 0, 10, 0, 5, 3, 3, 1, 0, 2);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->vertices.size(), 12u);
  ASSERT_EQ(three->faces.size(), 20u);
  // With two segments the bottom triangles of both come before the first top triangle {6, 9, 10}:
  // faces are grouped by side, not by segment.
  EXPECT_EQ(std::vector<Face>(three->faces.begin(), three->faces.begin() + 5),
            (std::vector<Face>{{0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {6, 9, 10}}));
  EXPECT_EQ(std::vector<Face>(three->faces.end() - 4, three->faces.end()),
            (std::vector<Face>{{0, 3, 9}, {0, 9, 6}, {2, 11, 5}, {2, 8, 11}}));
  ASSERT_EQ(three->edges.size(), 14u);
  // Edges go the other way, segment by segment: the four of the first segment precede {1, 2} of
  // the second.
  EXPECT_EQ(std::vector<Edge>(three->edges.begin(), three->edges.begin() + 5),
            (std::vector<Edge>{{0, 1}, {3, 4}, {6, 7}, {9, 10}, {1, 2}}));
  EXPECT_EQ(std::vector<Edge>(three->edges.end() - 6, three->edges.end()),
            (std::vector<Edge>{{0, 6}, {3, 9}, {1, 7}, {4, 10}, {2, 8}, {5, 11}}));
}

TEST(MeshGenerator, CurvedWallTakesTheAdaptiveCountAndSlopesOverTheChord) {
  const MeshGenerator g;
  // The arc's size and bulge give 32 segments (chord 100, control point 50 off it).
  const auto arc = g.generate_curved_mesh(0, 0, 100, 0, 50, 50, 8, 2, 1.5);
  ASSERT_TRUE(arc);
  EXPECT_EQ(arc->metadata, (MeshMetadata{{"type", "curved"},
                                         {"has_slope", false},
                                         {"segments", 32},
                                         {"height", 8.0},
                                         {"thickness", 2.0},
                                         {"z_offset", 1.5}}));
  // 32 segments have 33 arc points, and each point has four vertices.
  EXPECT_EQ(arc->vertices.size(), 4u * 33);
  EXPECT_EQ(arc->faces.size(), 8u * 32 + 4);
  EXPECT_EQ(arc->edges.size(), 6u * 32 + 2);
  for (std::size_t i = 0; i < 2 * 33; ++i) EXPECT_EQ(arc->vertices[i][2], 1.5);

  // Rise 1 over run 10 on the 100 long chord: the end is 10 higher, though the arc is longer.
  const auto sloped = g.generate_curved_mesh(0, 0, 100, 0, 50, 50, 8, 2, 0, std::nullopt, 1.0, 10.0);
  ASSERT_TRUE(sloped);
  EXPECT_EQ(sloped->metadata.at("has_slope"), DbValue(true));
  EXPECT_EQ(sloped->metadata.at("z_offset"), DbValue(0.0));
  // Index 32 is the far end of the first ring below: 100 * 1 / 10 = 10. The last vertex of the
  // mesh stands above that end, at 10 + 8 = 18.
  EXPECT_NEAR(sloped->vertices[32][2], 10.0, 1e-12);
  EXPECT_NEAR(sloped->vertices[4 * 33 - 1][2], 18.0, 1e-12);

  // The seventh position number places the control point and overrides the passed points.
  const std::vector<double> position = {0, 0, 100, 0, 7, 8, 20};
  const auto seventh =
      g.generate_curved_mesh(1, 1, 2, 2, 3, 3, 8, 2, 0, 4, std::nullopt, std::nullopt, position);
  ASSERT_TRUE(seventh);
  // The 20 bulges towards negative y, and half the thickness of 2 brings the inner ring back by 1,
  // to -19. Four segments have five points, so index 2 is the middle one.
  EXPECT_NEAR(seventh->vertices[2][1], -20.0 + 1.0, 1e-9);  // mid point of the inner ring, inside the bulge
}

TEST(MeshGenerator, CurvedWallWithoutArcPointsIsNoMeshAndZeroSegmentsFail) {
  const MeshGenerator g;
  // Arc points number one more than the segments: -1 leaves none and gives an empty result,
  // whereas 0 leaves a single point with no step to a next one and is refused with an exception.
  EXPECT_FALSE(g.generate_curved_mesh(0, 0, 10, 0, 5, 3, 3, 1, 0, -1));
  EXPECT_THROW(g.generate_curved_mesh(0, 0, 10, 0, 5, 3, 3, 1, 0, 0), std::domain_error);
}

}  // namespace
