/*
 * Checks how MeshFactory turns a takeoff and its condition into a generator call: which shape it
 * picks, which defaults and lower limits it applies, and when it gives no mesh. Tables of rows
 * hold the inputs beside the mesh that a direct generator call with the expected arguments
 * returns, and expect_same_mesh compares the two in full. Single takeoffs are tabled by kind, as
 * walls, areas and counts. Groups of an outline with its holes have a table of their own, and
 * logging is checked for unknown types and for groups.
 */
#include "quarvel_visualizer/visualization/meshing/mesh_factory.hpp"

#include <gtest/gtest.h>

#include <numbers>

#include "quarvel_visualizer/support/logging.hpp"
#include "visualization/meshing/mesh_checks.hpp"
#include "visualization/meshing/record_builders.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace qs = quarvel_visualizer::support;
using quarvel_visualizer::domain::BidConditions;
using quarvel_visualizer::domain::ConditionRecord;
using quarvel_visualizer::domain::TakeoffRecord;
using qv_test::expect_same_mesh;
using qv_test::positions;
using qvv::AreaTakeoffItem;
using qvv::MeshGenerator;

namespace {

// Position is set even for an empty list, so a record with no Position at all has to be written
// out by hand.
TakeoffRecord takeoff(std::vector<double> numbers, std::optional<std::int64_t> curve = std::nullopt,
                      std::optional<double> rotation = std::nullopt) {
  return TakeoffRecord{.UID = "T",
                       .BidConditionUID = "C",
                       .Position = positions(std::move(numbers)),
                       .Rotation = rotation,
                       .Curve = curve};
}

struct DispatchRow {
  std::string name;
  TakeoffRecord takeoff;
  ConditionRecord condition;
  std::optional<qvv::MeshData> expected;  // the one generator call the factory must make
};

// The rows call the generator directly, so they pin down the arguments the factory passes and not
// the geometry. A change inside the generator moves both sides alike and does not show up here.
const MeshGenerator g;
constexpr auto none = std::nullopt;

// After the plan points come height, thickness and ZValue. A missing or negative height or
// thickness becomes 1, and so does a height of 0 or 0.5. A Curve of 0 or 2 makes an arc only when
// there are at least six numbers; a Curve of -1 or none, or five numbers, falls back to the
// straight wall. Rise and Run are passed only as a pair, and a zero in either drops both.
std::vector<DispatchRow> wall_rows() {
  const ConditionRecord wall{.Type = 0, .Thickness = 6.0, .Height = 2.5, .ZValue = 12.0};
  return {
      {"no Type is linear", takeoff({1, 2, 30, 40}), ConditionRecord{.Height = 8.0},
       g.generate_linear_mesh(1, 2, 30, 40, 8, 1, 0)},
      {"a straight wall uses its first two points", takeoff({1, 2, 30, 40, 50, 60, 70, 80}, -1), wall,
       g.generate_linear_mesh(1, 2, 30, 40, 2.5, 6, 12)},
      {"an arc of five numbers is straight", takeoff({1, 2, 30, 40, 50}, 0), wall,
       g.generate_linear_mesh(1, 2, 30, 40, 2.5, 6, 12)},
      {"an arc of six numbers", takeoff({0, 0, 100, 0, 50, 30}, 2), wall,
       g.generate_curved_mesh(0, 0, 100, 0, 50, 30, 2.5, 6, 12)},
      {"an arc hands on its whole position", takeoff({0, 0, 100, 0, 7, 8, 20, 99}, 0), wall,
       g.generate_curved_mesh(0, 0, 100, 0, 7, 8, 2.5, 6, 12, none, none, none,
                              std::vector<double>{0, 0, 100, 0, 7, 8, 20, 99})},
      {"three numbers make no wall", takeoff({1, 2, 3}), wall, none},
      {"height below 1 is 1", takeoff({0, 0, 10, 0}), ConditionRecord{.Thickness = 2.0, .Height = 0.5},
       g.generate_linear_mesh(0, 0, 10, 0, 1, 2, 0)},
      {"height 0 is 1, no thickness is 1", takeoff({0, 0, 10, 0}), ConditionRecord{.Height = 0.0},
       g.generate_linear_mesh(0, 0, 10, 0, 1, 1, 0)},
      {"negative height is 1", takeoff({0, 0, 10, 0}), ConditionRecord{.Thickness = -3.0, .Height = -2.0},
       g.generate_linear_mesh(0, 0, 10, 0, 1, 1, 0)},
      {"rise and run both set", takeoff({0, 0, 10, 0}), ConditionRecord{.Rise = 2.0, .Run = 12.0},
       g.generate_linear_mesh(0, 0, 10, 0, 1, 1, 0, 2.0, 12.0)},
      {"a zero rise passes no slope", takeoff({0, 0, 10, 0}), ConditionRecord{.Rise = 0.0, .Run = 12.0},
       g.generate_linear_mesh(0, 0, 10, 0, 1, 1, 0)},
      {"a zero run passes no slope", takeoff({0, 0, 10, 0}), ConditionRecord{.Rise = 2.0, .Run = 0.0},
       g.generate_linear_mesh(0, 0, 10, 0, 1, 1, 0)},
      {"an arc takes the slope too", takeoff({0, 0, 100, 0, 50, 30}, 0),
       ConditionRecord{.Rise = 1.0, .Run = 4.0},
       g.generate_curved_mesh(0, 0, 100, 0, 50, 30, 1, 1, 0, none, 1.0, 4.0)},
  };
}

// Unlike a wall's sizes, a slab's thickness has no lower limit of 1: 0.5 stays 0.5, and zero,
// negative or missing gives no mesh. Numbers pair up into corners, so the seventh number, 99, is
// dropped and three corners remain, the fewest that make an area.
std::vector<DispatchRow> area_rows() {
  const std::vector<qvv::PlanPoint> triangle = {{0, 0}, {10, 0}, {0, 10}};
  return {
      {"no thickness", takeoff({0, 0, 10, 0, 0, 10}), ConditionRecord{.Type = 1}, none},
      {"zero thickness", takeoff({0, 0, 10, 0, 0, 10}), ConditionRecord{.Type = 1, .Thickness = 0.0}, none},
      {"negative thickness", takeoff({0, 0, 10, 0, 0, 10}), ConditionRecord{.Type = 1, .Thickness = -1.0},
       none},
      {"thin slab is not raised to 1", takeoff({0, 0, 10, 0, 0, 10, 99}, none, 0.4),
       ConditionRecord{.Type = 1, .Thickness = 0.5, .Rise = 1.0, .Run = 12.0, .ZValue = 3.0},
       g.generate_area_mesh(triangle, 0.5, 3.0, none, 1.0, 12.0, 0.4)},
      {"four numbers", takeoff({0, 0, 10, 0}), ConditionRecord{.Type = 1, .Thickness = 2.0}, none},
  };
}

// Only the first two numbers of the Position place a count; the rest are ignored. Width, Height
// and Depth are raised to at least 1, so 0.2, 0.1 and -4 all become 1, while a missing ZValue is
// 0. Prisms take no Depth, and their last argument is fixed by the shape, pi/6 for three sides, 0
// for six and pi/8 for eight, apart from the takeoff's own rotation of 0.3.
std::vector<DispatchRow> count_rows() {
  const ConditionRecord dims{.Type = 2, .Height = 3.0, .Width = 4.0, .Depth = 2.0, .ZValue = 5.0};
  auto shaped = [&](std::optional<std::int64_t> shape) {
    ConditionRecord c = dims;
    c.Shape = shape;
    return c;
  };
  const TakeoffRecord at = takeoff({10, 20, 30, 40, 50, 60}, none, 0.3);
  std::vector<DispatchRow> rows = {
      {"one number", takeoff({10}), dims, none},
      {"cylinder", at, shaped(1), g.generate_cylinder_mesh(10, 20, 4, 3, 5, 0.3)},
      {"triangular prism", at, shaped(2),
       g.generate_polygon_prism_mesh(10, 20, 4, 3, 3, 5, 0.3, std::numbers::pi / 6)},
      {"rectangular box", at, shaped(3), g.generate_count_mesh(10, 20, 4, 2, 3, 5, 0.3)},
      {"elliptic cylinder", at, shaped(13), g.generate_elliptical_cylinder_mesh(10, 20, 4, 2, 3, 5, 0.3)},
      {"hexagonal prism", at, shaped(14), g.generate_polygon_prism_mesh(10, 20, 4, 3, 6, 5, 0.3, 0.0)},
      {"octagonal prism", at, shaped(15),
       g.generate_polygon_prism_mesh(10, 20, 4, 3, 8, 5, 0.3, std::numbers::pi / 8)},
      {"tiny sizes are 1", takeoff({1, 2}),
       ConditionRecord{.Type = 2, .Height = 0.1, .Width = 0.2, .Depth = -4.0, .Shape = 3},
       g.generate_count_mesh(1, 2, 1, 1, 1, 0, 0)},
  };
  // Absent and unlisted shapes share one fallback, a box whose width serves for both sides: 4 by
  // 4, although Depth is 2.
  for (std::optional<std::int64_t> shape :
       {std::optional<std::int64_t>(0), std::optional<std::int64_t>(), std::optional<std::int64_t>(4),
        std::optional<std::int64_t>(12)}) {
    rows.push_back({"square box of shape " + (shape ? std::to_string(*shape) : "absent"), at, shaped(shape),
                    g.generate_count_mesh(10, 20, 4, 4, 3, 5, 0.3)});
  }
  return rows;
}

TEST(MeshFactory, SingleTakeoffMakesExactlyTheMatchingGeneratorCall) {
  const qvv::MeshFactory factory;
  for (const auto& rows : {wall_rows(), area_rows(), count_rows()}) {
    for (const DispatchRow& row : rows) {
      expect_same_mesh(factory.create_single_takeoff_mesh(row.takeoff, row.condition), row.expected,
                       row.name);
    }
  }
}

// The position is looked at before the type, so an empty or missing one returns quietly. A single
// number is enough to reach the warning. The capture keeps adding up, so it must be checked for
// silence before the third call.
TEST(MeshFactory, UnknownTypeIsWarnedOnlyWhenThereIsAPosition) {
  const qvv::MeshFactory factory;
  qs::LogCapture capture;
  const ConditionRecord type5{.Type = 5};
  EXPECT_FALSE(factory.create_single_takeoff_mesh(takeoff({}), type5));
  EXPECT_FALSE(factory.create_single_takeoff_mesh(TakeoffRecord{.UID = "T", .BidConditionUID = "C"}, type5));
  EXPECT_TRUE(capture.handler().records().empty());
  EXPECT_FALSE(factory.create_single_takeoff_mesh(takeoff({1}), type5));
  EXPECT_EQ(capture.handler().lines(),
            std::vector<std::string>{"WARNING quarvel_visualizer.visualization.meshing.mesh_factory: "
                                     "Unknown condition type: 5"});
}

// Holes made here carry the parent "0" as well: in a group the first item is the outline and the
// ones after it are holes, whatever their parent_uid says.
qvv::AreaTakeoffItemPtr area_item(std::string uid, std::vector<double> numbers, double rotation = 0.0,
                                  std::string condition_uid = "C") {
  return std::make_shared<const AreaTakeoffItem>(AreaTakeoffItem{.uid = std::move(uid),
                                                                 .parent_uid = "0",
                                                                 .condition_uid = std::move(condition_uid),
                                                                 .position = positions(std::move(numbers)),
                                                                 .rotation = rotation});
}

// Only the outline's condition and rotation count. H2 is cut although its own condition "thin" has
// no thickness, and its rotation of 9.0 is ignored in favour of 0.3. H1 has just two corners and
// is skipped without spoiling the group, whereas an outline that short gives no mesh.
TEST(MeshFactory, AreaGroupCutsItsUsableHolesWithTheOutlinesCondition) {
  const qvv::MeshFactory factory;
  const BidConditions conditions{
      {"C", ConditionRecord{.Type = 1, .Thickness = 4.0, .Rise = 1.0, .Run = 12.0, .ZValue = 2.0}},
      {"thin", ConditionRecord{.Type = 1, .Thickness = 0.0}},
      {"empty", ConditionRecord{}},
  };
  const std::vector<double> outline = {0, 0, 100, 0, 100, 100, 0, 100};
  const std::vector<qvv::PlanPoint> outline_pts = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const std::vector<qvv::PlanRing> one_hole = {{{10, 10}, {30, 10}, {30, 30}, {10, 30}}};

  struct GroupRow {
    std::string name;
    std::vector<qvv::AreaTakeoffItemPtr> group;
    std::optional<qvv::MeshData> expected;
  };
  const GroupRow rows[] = {
      {"empty group", {}, none},
      {"outline alone passes no holes",
       {area_item("A", outline, 0.3)},
       g.generate_area_mesh(outline_pts, 4.0, 2.0, none, 1.0, 12.0, 0.3)},
      {"short holes are skipped, the outline's rotation is passed",
       {area_item("A", outline, 0.3), area_item("H1", {1, 1, 2, 2}, 9.0),
        area_item("H2", {10, 10, 30, 10, 30, 30, 10, 30}, 9.0, "thin")},
       g.generate_area_mesh(outline_pts, 4.0, 2.0, one_hole, 1.0, 12.0, 0.3)},
      {"unknown condition", {area_item("A", outline, 0.0, "missing")}, none},
      {"empty condition", {area_item("A", outline, 0.0, "empty")}, none},
      {"thin condition", {area_item("A", outline, 0.0, "thin")}, none},
      {"outline of four numbers", {area_item("A", {0, 0, 1, 1})}, none},
      {"outline without position",
       {std::make_shared<const AreaTakeoffItem>(AreaTakeoffItem{.uid = "A", .condition_uid = "C"})},
       none},
  };
  // Started after the table is built, so it holds what the factory logs and not what the direct
  // generator calls might; even an unknown condition has to pass silently.
  qs::LogCapture capture;
  for (const GroupRow& row : rows) {
    expect_same_mesh(factory.create_area_with_holes_mesh(row.group, conditions), row.expected, row.name);
  }
  EXPECT_TRUE(capture.handler().records().empty());
}

}  // namespace
