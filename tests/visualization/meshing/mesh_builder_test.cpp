#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"

#include <gtest/gtest.h>

#include "quarvel_visualizer/support/logging.hpp"
#include "visualization/meshing/record_builders.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace qs = quarvel_visualizer::support;
using quarvel_visualizer::domain::BidConditions;
using quarvel_visualizer::domain::BidTakeoffs;
using quarvel_visualizer::domain::ConditionRecord;
using qv_test::make_takeoff;
using qv_test::positions;
using qv_test::takeoff_on;
using qvv::Bounds;
using qvv::MeshBuildOptions;
using qvv::ResolvedColor;

namespace {

const std::vector<double> SQUARE = {0, 0, 100, 0, 100, 100, 0, 100};
const std::vector<double> HOLE = {10, 10, 30, 10, 30, 30, 10, 30};

std::vector<std::string> types_of(const qvv::MeshBuildResult& result) {
  std::vector<std::string> types;
  for (const auto& mesh : result.meshes) types.push_back(mesh.metadata.at("type").as<std::string>());
  return types;
}

// The bid every builder test draws: one condition of each kind, each with its own colour.
BidConditions bid_conditions() {
  return {
      {"wall",
       ConditionRecord{
           .Type = 0, .Thickness = 6.0, .Height = 96.0, .CdnTypeName = "Walls", .ColorFill = 255}},
      {"slab",
       ConditionRecord{
           .Type = 1, .Thickness = 4.0, .CdnTypeName = "Slabs", .ColorFill = 255 << 8, .Pattern = 2}},
      {"post", ConditionRecord{.Type = 2, .Height = 3.0, .CdnTypeName = "Posts", .ColorFill = 255 << 16}},
      {"odd", ConditionRecord{.Type = 7}},
  };
}

TEST(ProcessTakeoffsToMeshes, NothingToDrawGivesEmptyResultAndDefaultBounds) {
  const Bounds empty{-1000, 1000, -1000, 1000, -10, 10};
  for (const BidTakeoffs& takeoffs :
       {BidTakeoffs{}, BidTakeoffs{takeoff_on("x", "missing"), takeoff_on("y", "gone")}}) {
    const auto result = qvv::process_takeoffs_to_meshes(bid_conditions(), takeoffs);
    EXPECT_TRUE(result.meshes.empty());
    EXPECT_TRUE(result.mesh_colors.empty());
    EXPECT_EQ(result.bounds, empty);
  }
}

TEST(ProcessTakeoffsToMeshes, AreasComeFirstThenWallsThenCountsAndIndicesSkipDroppedMeshes) {
  const BidTakeoffs takeoffs = {
      takeoff_on("C1", "post", {5, 5}), takeoff_on("L1", "wall", {0, 0, 50, 0}),
      takeoff_on("A1", "slab", SQUARE), takeoff_on("L2", "wall", {1, 2, 3}),  // too short for a wall
      takeoff_on("X", "odd", {1, 2}),                                         // a type without a solid
  };
  qs::LogCapture capture;
  const auto result = qvv::process_takeoffs_to_meshes(bid_conditions(), takeoffs, {.color_mode = "Solid"});
  EXPECT_EQ(types_of(result), (std::vector<std::string>{"area", "linear", "count"}));
  EXPECT_EQ(result.mesh_colors.keys(), (std::vector<std::string>{"mesh_0", "mesh_1", "mesh_2"}));
  EXPECT_EQ(result.mesh_colors.at("mesh_0"), (ResolvedColor{"#00ff00", 1.0}));
  EXPECT_EQ(result.mesh_colors.at("mesh_1"), (ResolvedColor{"#ff0000", 1.0}));
  EXPECT_EQ(result.mesh_colors.at("mesh_2"), (ResolvedColor{"#0000ff", 1.0}));
  EXPECT_TRUE(capture.records().empty());  // the unknown type is left out of the grouping silently
}

TEST(ProcessTakeoffsToMeshes, HolesAreCutIntoTheirOutlineAndGetNoMeshOfTheirOwn) {
  const BidTakeoffs takeoffs = {
      make_takeoff({.UID = "H", .BidConditionUID = "post", .Position = positions(HOLE), .ParentUID = "A"}),
      make_takeoff({.UID = "A", .BidConditionUID = "slab", .Position = positions(SQUARE), .ParentUID = "0"}),
  };
  // The hole's own condition is a count, so it is no area and the outline stands alone.
  auto result = qvv::process_takeoffs_to_meshes(bid_conditions(), takeoffs, {.color_mode = "QUARVEL"});
  EXPECT_EQ(types_of(result), (std::vector<std::string>{"area", "count"}));

  takeoffs[0]->BidConditionUID = "slab";
  result = qvv::process_takeoffs_to_meshes(bid_conditions(), takeoffs, {.color_mode = "QUARVEL"});
  ASSERT_EQ(result.meshes.size(), 1u);
  EXPECT_EQ(result.meshes[0].vertices.size(), 2u * (4 + 4));
  EXPECT_EQ(result.mesh_colors.at("mesh_0"), (ResolvedColor{"#00ff00", 0.5}));  // patterned slab
}

TEST(ProcessTakeoffsToMeshes, AreasWhoseParentIsMissingStandAlone) {
  const BidTakeoffs takeoffs = {
      // Its outline lies on another page: drawn alone.
      make_takeoff({.UID = "orphan",
                    .BidConditionUID = "slab",
                    .Position = positions(SQUARE),
                    .ParentUID = "elsewhere"}),
      // Missing parent too, but it has a hole of its own among the takeoffs.
      make_takeoff(
          {.UID = "P", .BidConditionUID = "slab", .Position = positions(SQUARE), .ParentUID = "gone"}),
      make_takeoff({.UID = "PH", .BidConditionUID = "slab", .Position = positions(HOLE), .ParentUID = "P"}),
      // No ParentUID, Rotation or Curve: an outline.
      make_takeoff({.UID = "bare", .BidConditionUID = "slab", .Position = positions(SQUARE)}),
  };
  const auto result = qvv::process_takeoffs_to_meshes(bid_conditions(), takeoffs);
  ASSERT_EQ(result.meshes.size(), 3u);
  EXPECT_EQ(result.meshes[0].vertices.size(), 8u);
  EXPECT_EQ(result.meshes[1].vertices.size(), 16u);
  EXPECT_EQ(result.meshes[2].vertices.size(), 8u);
}

TEST(ProcessTakeoffsToMeshes, GreyModeLooksUpTheTypeNameOrTheTypeNumber) {
  BidConditions conditions = bid_conditions();
  conditions.insert_or_assign("unnamed_slab", ConditionRecord{.Type = 1, .Thickness = 1.0});
  const BidTakeoffs takeoffs = {
      takeoff_on("A", "slab", SQUARE),
      takeoff_on("B", "unnamed_slab", SQUARE),
      takeoff_on("L", "wall"),
  };
  // Unknown mode texts and a missing option are the grey mode.
  for (const MeshBuildOptions& options : {MeshBuildOptions{}, MeshBuildOptions{"Solid Grayscale"},
                                          MeshBuildOptions{""}, MeshBuildOptions{"solid"}}) {
    const auto result = qvv::process_takeoffs_to_meshes(conditions, takeoffs, options);
    ASSERT_EQ(result.mesh_colors.size(), 3u) << options.color_mode;
    // Greys of the used types Slabs, Unknown, Walls in name order.
    EXPECT_EQ(result.mesh_colors.at("mesh_0"), (ResolvedColor{"#4c4c4c", 1.0}));
    // The grey map files the unnamed condition under "Unknown", the look-up asks for "Type_1".
    EXPECT_EQ(result.mesh_colors.at("mesh_1"), (ResolvedColor{"#808080", 1.0}));
    EXPECT_EQ(result.mesh_colors.at("mesh_2"), (ResolvedColor{"#b2b2b2", 1.0}));
  }
}

qvv::MeshData mesh_of(std::vector<qvv::Vertex> vertices, std::vector<qvv::Face> faces = {{0, 0, 0}}) {
  return qvv::MeshData{std::move(vertices), std::move(faces), {}, {}};
}

TEST(CalculateMeshesBounds, PadsTheDrawableMeshesVertices) {
  EXPECT_EQ(qvv::calculate_meshes_bounds({mesh_of({{-2, 4, 1}}), mesh_of({{6, -3, 5}})}),
            (Bounds{-102, 106, -103, 104, -9, 15}));
  // Meshes without faces add nothing.
  EXPECT_EQ(qvv::calculate_meshes_bounds({mesh_of({{-2, 4, 1}, {6, -3, 5}}), mesh_of({{5000, 0, 0}}, {})}),
            (Bounds{-102, 106, -103, 104, -9, 15}));
  EXPECT_EQ(qvv::calculate_meshes_bounds({}), (Bounds{-1000, 1000, -1000, 1000, -10, 10}));
  EXPECT_EQ(qvv::calculate_meshes_bounds({mesh_of({}, {})}), (Bounds{-1000, 1000, -1000, 1000, -10, 10}));
}

TEST(ProcessTakeoffsToMeshes, BoundsEncloseTheBuiltMeshes) {
  const auto result = qvv::process_takeoffs_to_meshes(bid_conditions(), {takeoff_on("C", "post", {10, 20})});
  // A square post of width 1 at plan (10, 20), 3 high: x is mirrored.
  EXPECT_EQ(result.bounds, (Bounds{-10.5 - 100, -9.5 + 100, 19.5 - 100, 20.5 + 100, -10, 13}));
}

}  // namespace
