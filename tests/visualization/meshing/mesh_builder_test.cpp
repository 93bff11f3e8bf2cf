/*
 * Runs small hand-made bids through process_takeoffs_to_meshes and checks which meshes come out,
 * in which order and colour, with which bounds and warnings. Takeoffs refer by BidConditionUID to
 * a shared set of conditions, which some tests extend. Solids are told apart by their type entry
 * or vertex count, not by their coordinates. The arranging of areas into outlines and holes and
 * the bounds are also tested by direct calls. A LogCapture has to exist before the call whose
 * messages it is to hold.
 */
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>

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

// Plan corners as a flat list of x, y pairs, the layout of a Position. Four corners make a slab of
// 8 vertices, one set for each cap; HOLE lies inside SQUARE and adds 8 more, so 8 or 16 vertices
// tell whether it was cut.
const std::vector<double> SQUARE = {0, 0, 100, 0, 100, 100, 0, 100};
const std::vector<double> HOLE = {10, 10, 30, 10, 30, 30, 10, 30};

std::vector<std::string> types_of(const qvv::MeshBuildResult& result) {
  std::vector<std::string> types;
  for (const auto& mesh : result.meshes) types.push_back(mesh.metadata.at("type").as<std::string>());
  return types;
}

// The bid every builder test draws: one condition of each kind, each with its own colour.
BidConditions bid_conditions() {
  // ColorFill holds red in its low byte, then green, then blue: 255 comes out as #ff0000, 255 << 8
  // as #00ff00 and 255 << 16 as #0000ff. The slab's Pattern makes it half transparent in QUARVEL
  // mode. The post has no Shape or Width and becomes a square box of width 1. Type 7 is a kind
  // without a solid.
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

// A takeoff whose condition is not in the bid is dropped, so two such takeoffs give the same
// result as none at all. The bounds then fall back to a fixed box.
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

// The input order is count, wall, slab and the output order is area, linear, count: the kind
// decides. L2 has three numbers where a wall needs four, so it yields no mesh.
TEST(ProcessTakeoffsToMeshes, AreasComeFirstThenWallsThenCountsAndIndicesSkipDroppedMeshes) {
  const BidTakeoffs takeoffs = {
      takeoff_on("C1", "post", {5, 5}), takeoff_on("L1", "wall", {0, 0, 50, 0}),
      takeoff_on("A1", "slab", SQUARE), takeoff_on("L2", "wall", {1, 2, 3}),  // too short for a wall
      takeoff_on("X", "odd", {1, 2}),                                         // a type without a solid
  };
  qs::LogCapture capture;
  const auto result = qvv::process_takeoffs_to_meshes(bid_conditions(), takeoffs, {.color_mode = "Solid"});
  EXPECT_EQ(types_of(result), (std::vector<std::string>{"area", "linear", "count"}));
  // The number in a key is the mesh's place in result.meshes. Numbering the takeoffs instead would
  // count the failed L2, make the post mesh_3 and detach its colour from its mesh.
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

  // The container is const but holds pointers, so the record itself can still be changed. With
  // both takeoffs now areas, H becomes a hole of A and its count mesh disappears.
  takeoffs[0]->BidConditionUID = "slab";
  result = qvv::process_takeoffs_to_meshes(bid_conditions(), takeoffs, {.color_mode = "QUARVEL"});
  ASSERT_EQ(result.meshes.size(), 1u);
  EXPECT_EQ(result.meshes[0].vertices.size(), 2u * (4 + 4));
  EXPECT_EQ(result.mesh_colors.at("mesh_0"), (ResolvedColor{"#00ff00", 0.5}));  // patterned slab
}

// A parent UID that matches none of the takeoffs does not make an area a hole. The orphan and the
// bare area give 8 vertices each, while P stays an outline and takes in PH, 8 + 8 = 16. The meshes
// keep the order of their outlines in the input.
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

// The greys are shared out over the condition types in use, so a type's grey depends on what else
// is drawn; Posts has no takeoff here and takes no share. Mode texts are matched by case, which is
// why "solid" ends up grey.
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
    // Three types get #4c4c4c, #7f7f7f and #b2b2b2. The #808080 expected for mesh_1 is one step
    // off the middle grey, so it shows the fallback colour and not the "Unknown" entry of the map.
    ASSERT_EQ(result.mesh_colors.size(), 3u) << options.color_mode;
    // Greys of the used types Slabs, Unknown, Walls in name order.
    EXPECT_EQ(result.mesh_colors.at("mesh_0"), (ResolvedColor{"#4c4c4c", 1.0}));
    // The grey map files the unnamed condition under "Unknown", the look-up asks for "Type_1".
    EXPECT_EQ(result.mesh_colors.at("mesh_1"), (ResolvedColor{"#808080", 1.0}));
    EXPECT_EQ(result.mesh_colors.at("mesh_2"), (ResolvedColor{"#b2b2b2", 1.0}));
  }
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

struct LeftOutCase {
  const char* name;
  quarvel_visualizer::domain::TakeoffPtr takeoff;
  std::vector<std::size_t> mesh_vertices;  // of the meshes built besides the walls L0 and L1
  std::string warning;
};

// A bad takeoff costs its own mesh and nothing else. Only the numbers its kind uses are checked: a
// Height of NaN rules out a wall but not a slab, which is made from its Thickness. Finite numbers
// can still fail in the computation: 1e200 squared is 1e400, beyond the largest double of about
// 1.8e308.
TEST(ProcessTakeoffsToMeshes, ATakeoffWhoseNumbersCannotMakeASolidIsLeftOutWithOneWarning) {
  BidConditions conditions = bid_conditions();
  conditions.insert_or_assign("nan_wall", ConditionRecord{.Type = 0, .Height = NaN});
  conditions.insert_or_assign("deep_slab", ConditionRecord{.Type = 1, .Thickness = INF});
  conditions.insert_or_assign("sunk_post", ConditionRecord{.Type = 2, .ZValue = -INF});
  // Numbers the solid is not made from do not count.
  conditions.insert_or_assign("odd_slab", ConditionRecord{.Type = 1, .Thickness = 2.0, .Height = NaN});
  // The bracketed text in the last row is glibc's wording for ERANGE; a C library that words it
  // differently needs another expected string.
  const LeftOutCase cases[] = {
      {"arc with its control point not a number",
       make_takeoff({.UID = "arc",
                     .BidConditionUID = "wall",
                     .Position = positions({0, 0, 50, 0, 25, NaN}),
                     .Curve = 0}),
       {},
       "Takeoff arc of condition wall left out of the scene: its Position holds a number that is not finite"},
      {"wall end at infinity",
       takeoff_on("far", "wall", {0, 0, INF, 0}),
       {},
       "Takeoff far of condition wall left out of the scene: its Position holds a number that is not finite"},
      {"area corner at minus infinity",
       takeoff_on("slab1", "slab", {0, 0, 100, 0, 100, -INF, 0, 100}),
       {},
       "Takeoff slab1 of condition slab left out of the scene: its Position holds a number that is not "
       "finite"},
      {"count turned by no number",
       make_takeoff({.UID = "c", .BidConditionUID = "post", .Position = positions({5, 5}), .Rotation = NaN}),
       {},
       "Takeoff c of condition post left out of the scene: its Rotation holds a number that is not finite"},
      {"wall of a condition without a height",
       takeoff_on("w", "nan_wall"),
       {},
       "Takeoff w of condition nan_wall left out of the scene: its Height holds a number that is not finite"},
      {"slab of an endless thickness",
       takeoff_on("d", "deep_slab", SQUARE),
       {},
       "Takeoff d of condition deep_slab left out of the scene: its Thickness holds a number that is not "
       "finite"},
      {"post at minus infinity",
       takeoff_on("p", "sunk_post", {1, 1}),
       {},
       "Takeoff p of condition sunk_post left out of the scene: its ZValue holds a number that is not "
       "finite"},
      {"slab with an unused height that is not a number", takeoff_on("o", "odd_slab", SQUARE), {8}, ""},
      {"arc too large to square",
       make_takeoff({.UID = "huge",
                     .BidConditionUID = "wall",
                     .Position = positions({0, 0, 1e200, 0, 5e199, 1e199}),
                     .Curve = 0}),
       {},
       "Takeoff huge of condition wall left out of the scene: its numbers are too large to compute with "
       "(Numerical result out of range)"},
  };
  for (const LeftOutCase& c : cases) {
    SCOPED_TRACE(c.name);
    qs::LogCapture capture;
    // The takeoff stands between two good walls: a failure that ended the work early would lose
    // L1, and one that threw away earlier results would lose L0.
    const auto result = qvv::process_takeoffs_to_meshes(
        conditions, {takeoff_on("L0", "wall"), c.takeoff, takeoff_on("L1", "wall")});
    std::vector<std::size_t> vertices;
    for (const auto& mesh : result.meshes) vertices.push_back(mesh.vertices.size());
    // The walls on either side are still built, after any area, and take the indices in turn.
    std::vector<std::size_t> expected = c.mesh_vertices;
    expected.insert(expected.end(), {8, 8});
    EXPECT_EQ(vertices, expected);
    EXPECT_EQ(result.mesh_colors.size(), result.meshes.size());
    const std::vector<std::string> warnings = capture.messages(qs::LogLevel::WARNING);
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty());
    } else {
      EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    }
  }
}

// H1 has three corners, enough for a ring, so its NaN is what keeps it out. Had it been cut too,
// the slab would have 2 * (4 + 3 + 4) = 22 vertices instead of 16.
TEST(ProcessTakeoffsToMeshes, AHoleWithANumberThatIsNotFiniteIsLeftOutOfItsOutline) {
  const BidTakeoffs takeoffs = {
      make_takeoff({.UID = "A", .BidConditionUID = "slab", .Position = positions(SQUARE), .ParentUID = "0"}),
      make_takeoff({.UID = "H1",
                    .BidConditionUID = "slab",
                    .Position = positions({10, 10, NaN, 10, 30, 30}),
                    .ParentUID = "A"}),
      make_takeoff({.UID = "H2", .BidConditionUID = "slab", .Position = positions(HOLE), .ParentUID = "A"}),
  };
  qs::LogCapture capture;
  const auto result = qvv::process_takeoffs_to_meshes(bid_conditions(), takeoffs);
  ASSERT_EQ(result.meshes.size(), 1u);
  EXPECT_EQ(result.meshes[0].vertices.size(), 2u * (4 + 4));  // the outline with the good hole
  EXPECT_EQ(capture.messages(qs::LogLevel::WARNING),
            std::vector<std::string>{"Takeoff H1 of condition slab left out of the scene: its Position holds "
                                     "a number that is not finite"});
}

// In mesh_vertices, 16 is an outline with one hole and 8 an outline alone; dropped areas add
// nothing.
struct ArrangementCase {
  const char* name;
  std::vector<std::array<std::string, 2>> areas;  // UID and parent UID, over the same square
  std::vector<std::string> filtered;
  std::vector<std::string> dropped;  // UID and parent, "X<P"
  std::vector<std::size_t> mesh_vertices;
};

// An area whose parent is among the takeoffs is a hole, and a hole cannot be the outline of
// another area. In the first row P is cut out of Q, while X names P, finds a hole and is dropped.
// In a cycle A and B each have a parent that is present, so neither is an outline and both go; an
// area naming itself ends the same way.
TEST(ArrangeAreaTakeoffs, AreasWhoseParentIsAHoleAreDroppedAndSaidSo) {
  const ArrangementCase cases[] = {
      {"island in a courtyard", {{"Q", "0"}, {"P", "Q"}, {"X", "P"}}, {"Q"}, {"X<P"}, {16}},
      {"island listed first", {{"X", "P"}, {"P", "Q"}, {"Q", "0"}}, {"Q"}, {"X<P"}, {16}},
      {"island on an island", {{"Q", "0"}, {"P", "Q"}, {"X", "P"}, {"Y", "X"}}, {"Q"}, {"X<P", "Y<X"}, {16}},
      {"areas naming each other", {{"A", "B"}, {"B", "A"}, {"C", "0"}}, {"C"}, {"A<B", "B<A"}, {8}},
      {"an area naming itself", {{"A", "A"}}, {}, {"A<A"}, {}},
      {"a hole and an outline", {{"H", "A"}, {"A", "0"}}, {"A"}, {}, {16}},
  };
  for (const ArrangementCase& c : cases) {
    SCOPED_TRACE(c.name);
    BidTakeoffs takeoffs;
    std::vector<std::string> warnings;
    for (const auto& [uid, parent] : c.areas)
      takeoffs.push_back(make_takeoff({.UID = uid,
                                       .BidConditionUID = "slab",
                                       .Position = positions(parent == "0" ? SQUARE : HOLE),
                                       .ParentUID = parent}));
    const qvv::AreaArrangement arrangement = qvv::arrange_area_takeoffs(takeoffs);
    std::vector<std::string> filtered, dropped;
    for (const auto& takeoff : arrangement.filtered_area_takeoffs) filtered.push_back(takeoff->UID);
    for (const auto& area : arrangement.dropped) {
      dropped.push_back(area.takeoff->UID + "<" + area.parent_uid);
      warnings.push_back("Area takeoff " + area.takeoff->UID + " left out of the scene: its parent area " +
                         area.parent_uid + " is itself a hole");
    }
    EXPECT_EQ(filtered, c.filtered);
    EXPECT_EQ(dropped, c.dropped);

    // The scene leaves out the same takeoffs, with one warning for each.
    qs::LogCapture capture;
    const auto result = qvv::process_takeoffs_to_meshes(bid_conditions(), takeoffs);
    std::vector<std::size_t> vertices;
    for (const auto& mesh : result.meshes) vertices.push_back(mesh.vertices.size());
    EXPECT_EQ(vertices, c.mesh_vertices);
    EXPECT_EQ(capture.messages(qs::LogLevel::WARNING), warnings);
  }
}

// The default face joins vertex 0 to itself and encloses nothing, but it is needed: a mesh without
// faces is ignored by the bounds.
qvv::MeshData mesh_of(std::vector<qvv::Vertex> vertices, std::vector<qvv::Face> faces = {{0, 0, 0}}) {
  return qvv::MeshData{std::move(vertices), std::move(faces), {}, {}};
}

// Bounds list minimum and maximum of x, y and z in turn, padded by 100 in x and y and by 10 in z:
// x from -2 to 6 becomes -102 to 106, z from 1 to 5 becomes -9 to 15. If the faceless mesh at x
// 5000 counted, the x maximum would be 5100.
TEST(CalculateMeshesBounds, PadsTheDrawableMeshesVertices) {
  EXPECT_EQ(qvv::calculate_meshes_bounds({mesh_of({{-2, 4, 1}}), mesh_of({{6, -3, 5}})}),
            (Bounds{-102, 106, -103, 104, -9, 15}));
  // Meshes without faces add nothing.
  EXPECT_EQ(qvv::calculate_meshes_bounds({mesh_of({{-2, 4, 1}, {6, -3, 5}}), mesh_of({{5000, 0, 0}}, {})}),
            (Bounds{-102, 106, -103, 104, -9, 15}));
  EXPECT_EQ(qvv::calculate_meshes_bounds({}), (Bounds{-1000, 1000, -1000, 1000, -10, 10}));
  EXPECT_EQ(qvv::calculate_meshes_bounds({mesh_of({}, {})}), (Bounds{-1000, 1000, -1000, 1000, -10, 10}));
}

// Mirroring puts the post at x -10.5 to -9.5, which the padding widens to -110.5 to 90.5. Its z
// from 0 to 3 becomes -10 to 13.
TEST(ProcessTakeoffsToMeshes, BoundsEncloseTheBuiltMeshes) {
  const auto result = qvv::process_takeoffs_to_meshes(bid_conditions(), {takeoff_on("C", "post", {10, 20})});
  // A square post of width 1 at plan (10, 20), 3 high: x is mirrored.
  EXPECT_EQ(result.bounds, (Bounds{-10.5 - 100, -9.5 + 100, 19.5 - 100, 20.5 + 100, -10, 13}));
}

}  // namespace
