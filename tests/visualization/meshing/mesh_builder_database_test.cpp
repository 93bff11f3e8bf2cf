// The whole road from a takeoff database to the scene: a bid written as a real Access file, read
// through unixODBC, our driver and the reader, becomes coloured meshes with their bounds.
#include <gtest/gtest.h>

#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/infrastructure/parsers/mdb_parser.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"
#include "visualization/meshing/mesh_checks.hpp"

namespace qvv = quarvel_visualizer::visualization;
using quarvel_visualizer::infrastructure::BidData;
using quarvel_visualizer::infrastructure::MdbParser;
using qvv::ResolvedColor;

namespace {

// Bid 1 on one page: a wall condition drawn straight and as an arc, a hatched slab with a hole
// one foot down, and a cylindrical post two feet up. Bid 2's condition is not this bid's.
qv_test::TakeoffTables bid_database() {
  qv_test::TakeoffTables t;
  t.cdn_types = {{1, "Walls"}, {2, "Slabs"}, {3, "Posts"}};
  t.layers = {{7, 1, 1}};
  t.pages = {{10, 1, "Level 1.pdf", nullptr, nullptr, 1}};
  t.conditions = {
      {101, 1, "Wall", 0, 6.0, 96.0, 0.0, 0.0, 0.0, 0.0, 0, 0x0000ff, 0, "1", 1, 7},
      {102, 1, "Slab @ -1'", 1, 4.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0x00ff00, 0, "2", 2, 7},
      {103, 1, "Post @ 2'", 2, 0.0, 30.0, 12.0, 8.0, 0.0, 0.0, 1, 0xff0000, 0, "3", 1, 7},
      {201, 2, "Other bid", 0, 6.0, 96.0, 0.0, 0.0, 0.0, 0.0, 0, 0x123456, 0, "1", 1, 7},
  };
  t.takeoffs = {
      {1001, 1, 101, "10", "10;5;130;5", 0.0, -1, 0},
      {1002, 1, 101, "10", "20;20;80;20;50;40", 0.0, 0, 0},
      {1003, 1, 102, "10", "0;0;200;0;200;100;0;100", 0.0, -1, 0},
      {1004, 1, 102, "10", "20;60;60;60;60;90;20;90", 0.0, -1, 1003},
      {1005, 1, 103, "10", "150;50", 0.0, -1, 0},
      {1006, 1, 201, "10", "0;10;50;10", 0.0, -1, 0},
  };
  return t;
}

struct MeshShape {
  std::string type;
  std::size_t vertices, faces;
};

TEST(MeshBuilderOnADatabase, BidReadThroughTheDriverBecomesColouredMeshes) {
  qv_test::TempDir dir;
  const auto path = dir / "bid.mdb";
  qv_test::write(bid_database(), path);
  const BidData bid = MdbParser().get_bid_data(path.string(), "1");
  ASSERT_EQ(bid.bid_takeoffs.size(), 6u);

  const qvv::Bounds bounds{-300, 100, -100, 200, -22, 106};  // the slab, the walls' top
  const std::vector<MeshShape> shapes = {
      {"area", 16, 32},      // outline and hole: 2 x 8 cap triangles, 16 side triangles
      {"linear", 8, 12},     // the straight wall
      {"curved", 68, 132},   // 16 segments: chord 60 gives 12, the 20 high bulge 4 more
      {"cylinder", 50, 96},  // 24 segments with their cap centres
  };
  const std::vector<std::pair<std::string, std::vector<ResolvedColor>>> modes = {
      {"Solid Grayscale", {{"#7f7f7f", 1.0}, {"#b2b2b2", 1.0}, {"#b2b2b2", 1.0}, {"#4c4c4c", 1.0}}},
      {"Solid", {{"#00ff00", 1.0}, {"#ff0000", 1.0}, {"#ff0000", 1.0}, {"#0000ff", 1.0}}},
      {"QUARVEL", {{"#00ff00", 0.5}, {"#ff0000", 1.0}, {"#ff0000", 1.0}, {"#0000ff", 1.0}}},
  };
  for (const auto& [mode, colors] : modes) {
    const auto result =
        qvv::process_takeoffs_to_meshes(bid.bid_conditions, bid.bid_takeoffs, {.color_mode = mode});
    ASSERT_EQ(result.meshes.size(), shapes.size()) << mode;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      const auto& mesh = result.meshes[i];
      EXPECT_EQ(mesh.metadata.at("type").as<std::string>(), shapes[i].type) << mode << " " << i;
      EXPECT_EQ(mesh.vertices.size(), shapes[i].vertices) << shapes[i].type;
      EXPECT_EQ(mesh.faces.size(), shapes[i].faces) << shapes[i].type;
      EXPECT_TRUE(qv_test::is_closed_solid(mesh)) << shapes[i].type;
      EXPECT_EQ(result.mesh_colors.at("mesh_" + std::to_string(i)), colors[i]) << mode << " mesh_" << i;
    }
    EXPECT_EQ(result.mesh_colors.size(), shapes.size());
    EXPECT_EQ(result.bounds, bounds) << mode;
  }
}

}  // namespace
