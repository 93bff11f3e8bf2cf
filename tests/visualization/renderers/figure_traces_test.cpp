// One takeoff into the figure: the extents, the areas, the solids each kind and shape gives, the
// colour and name it is drawn with, and the slope the hover name reports.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/boundary_extractor.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/mesh_factory.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/takeoff_processor.hpp"
#include "visualization/meshing/record_builders.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace qs = quarvel_visualizer::support;
using quarvel_visualizer::domain::BidConditions;
using quarvel_visualizer::domain::ConditionRecord;
using Json = nlohmann::ordered_json;
using Numbers = std::vector<double>;

namespace {

// Extents hold the x, y and z values a takeoff spans, with x negated. A position too short for its
// kind gives empty extents: under 4 numbers for a line, 6 for an area, 2 for a count. A last
// number without a partner is dropped, so 7 numbers give three points.
TEST(TakeoffExtents, PointsAndSpanOfEachKind) {
  using Extract = qvv::TakeoffExtents (*)(std::span<const double>, const ConditionRecord&, double);
  // The three extractors share one signature, so a function pointer lets a single table cover them
  // all.
  struct Case {
    const char* what;
    Extract extract;
    Numbers position;
    ConditionRecord condition;
    double z_offset;
    qvv::TakeoffExtents expected;
  };
  // The z span starts at the offset. A height or thickness that is missing, zero or negative
  // counts as 1, and so does a count height of 0.5: from -24 it reaches -23. A count uses its
  // first point alone, whatever follows. Negating an x of 0 gives -0.0, which compares equal to
  // 0.0.
  const Case cases[] = {
      {"linear, empty", qvv::extract_linear_boundaries, {}, {.Height = 96.0}, 0, {}},
      {"linear, 3 numbers", qvv::extract_linear_boundaries, {1, 2, 3}, {.Height = 96.0}, 0, {}},
      {"linear, 4",
       qvv::extract_linear_boundaries,
       {10, 20, 30, 40},
       {.Height = 96.0},
       0,
       {{-10, -30}, {20, 40}, {0, 96}}},
      {"linear, 5",
       qvv::extract_linear_boundaries,
       {10, 20, 30, 40, 50},
       {.Height = 96.0},
       0,
       {{-10, -30}, {20, 40}, {0, 96}}},
      {"linear, 7",
       qvv::extract_linear_boundaries,
       {1, 2, 3, 4, 5, 6, 7},
       {.Height = -12.0},
       0,
       {{-1, -3, -5}, {2, 4, 6}, {0, 1}}},
      {"area, 5 numbers", qvv::extract_area_boundaries, {1, 2, 3, 4, 5}, {.Thickness = 4.0}, 0, {}},
      {"area, 6",
       qvv::extract_area_boundaries,
       {5, -7, 1, 1, 2, 2},
       {.Thickness = 4.0},
       -24,
       {{-5, -1, -2}, {-7, 1, 2}, {-24, -20}}},
      {"area, thickness 0",
       qvv::extract_area_boundaries,
       {0, 0, 1, 0, 1, 1},
       {.Thickness = 0.0},
       3,
       {{-0.0, -1, -1}, {0, 0, 1}, {3, 4}}},
      {"area, no thickness",
       qvv::extract_area_boundaries,
       {0, 0, 1, 0, 1, 1},
       {},
       3,
       {{-0.0, -1, -1}, {0, 0, 1}, {3, 4}}},
      {"count, 1 number", qvv::extract_count_boundaries, {5}, {.Height = 10.0}, 0, {}},
      {"count, 6",
       qvv::extract_count_boundaries,
       {5, 6, 7, 8, 9, 10},
       {.Height = 0.5},
       -24,
       {{-5}, {6}, {-24, -23}}},
      {"count, no height", qvv::extract_count_boundaries, {5, 6}, {}, 0, {{-5}, {6}, {0, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.extract(c.position, c.condition, c.z_offset), c.expected) << c.what;
  }
}

// The plan area does not depend on the direction of the points, and a repeated closing point adds
// nothing. Along the slope the area grows by the slope's length over its run: 3 to 4 has length 5,
// so 12 becomes 12 * 5 / 4 = 15. Signs cancel out, and a missing rise or a run of 0 leaves the
// flat area, which also avoids a division by zero.
TEST(FigureAreas, PlanAreaAndAreaAlongTheSlope) {
  const std::vector<qvv::PlanPoint> rectangle = {{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  const std::vector<qvv::PlanPoint> reversed(rectangle.rbegin(), rectangle.rend());
  const std::vector<qvv::PlanPoint> closed = {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}};
  const std::vector<qvv::PlanPoint> collinear = {{0, 0}, {1, 1}, {2, 2}};
  EXPECT_EQ(qvv::calculate_poly_area(rectangle), 12.0);
  EXPECT_EQ(qvv::calculate_poly_area(reversed), 12.0);
  EXPECT_EQ(qvv::calculate_poly_area(closed), 12.0);
  EXPECT_EQ(qvv::calculate_poly_area({}), 0.0);
  EXPECT_EQ(qvv::calculate_poly_area(collinear), 0.0);
  const std::tuple<double, std::optional<double>, std::optional<double>, double> slopes[] = {
      {12.0, 3.0, 4.0, 15.0},
      {10.0, -3.0, -4.0, 12.5},
      {12.0, 3.0, 0.0, 12.0},
      {12.0, std::nullopt, 4.0, 12.0},
      {12.0, 0.0, 4.0, 12.0}};
  for (const auto& [flat, rise, run, sloped] : slopes) {
    EXPECT_EQ(qvv::calculate_sloped_area(flat, rise, run), sloped)
        << rise.value_or(-99) << "/" << run.value_or(-99);
  }
}

// The mesh trace's z range and its vertex count: enough to tell the solids apart.
struct Solid {
  std::size_t vertices = 0;
  double bottom = 0;
  double top = 0;
  // Number of outline traces that came with the mesh; the outlines are not part of the vertex
  // count.
  std::size_t outlines = 0;
  // Lets EXPECT_EQ compare solids, also inside an optional, where "no mesh" equals only another
  // empty optional.
  friend bool operator==(const Solid&, const Solid&) = default;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Solid.
// Without it a failure would print raw bytes.
void PrintTo(const Solid& s, std::ostream* os) {
  *os << s.vertices << " vertices, z " << s.bottom << ".." << s.top << ", " << s.outlines << " outlines";
}

// Returns nothing when there is no mesh, so the tables can expect "not drawn" as a value.
std::optional<Solid> solid_of(const qvv::MeshTraces& traces) {
  if (!traces.mesh) return std::nullopt;
  const Json& z = (*traces.mesh)["z"];
  // The limits start far outside the coordinates used here, so the first vertex replaces both.
  Solid solid{.vertices = z.size(), .bottom = 1e9, .top = -1e9, .outlines = traces.outlines.size()};
  for (const Json& v : z) {
    solid.bottom = std::min(solid.bottom, v.get<double>());
    solid.top = std::max(solid.top, v.get<double>());
  }
  return solid;
}

// The base height passed in is 2, so the z ranges start there. A prism has its points twice,
// bottom and top: a triangle gives 6 vertices, a straight wall 8.
TEST(FigureMeshWrappers, EachKindAndShapeGivesItsSolid) {
  enum Kind { Linear, Area, Count };
  struct Case {
    const char* what;
    Kind kind;
    Numbers position;
    ConditionRecord condition;
    std::optional<std::int64_t> curve;
    std::optional<Solid> expected;
  };
  // An area keeps a thickness of 0.5 and is not drawn at zero, below zero or without one, while a
  // wall of height 0 is raised to 1 and spans 2 to 3. This differs from the extents, where an area
  // of thickness 0 still spans 1. A wall becomes an arc when its curve is neither missing nor -1
  // and there are 6 numbers for the third point; with 5 numbers it falls back to a straight wall.
  const Case cases[] = {
      {"area of thickness 0.5 stays 0.5",
       Area,
       {0, 0, 10, 0, 10, 10},
       {.Thickness = 0.5},
       {},
       Solid{6, 2, 2.5, 1}},
      {"area without thickness", Area, {0, 0, 10, 0, 10, 10}, {}, {}, std::nullopt},
      {"area of thickness 0", Area, {0, 0, 10, 0, 10, 10}, {.Thickness = 0.0}, {}, std::nullopt},
      {"area of thickness -1", Area, {0, 0, 10, 0, 10, 10}, {.Thickness = -1.0}, {}, std::nullopt},
      {"area of 5 numbers", Area, {0, 0, 10, 0, 10}, {.Thickness = 1.0}, {}, std::nullopt},
      {"area of 7 numbers", Area, {0, 0, 10, 0, 10, 10, 99}, {.Thickness = 1.0}, {}, Solid{6, 2, 3, 1}},
      {"wall 0.25 thick, 0 high",
       Linear,
       {0, 0, 10, 0},
       {.Thickness = 0.25, .Height = 0.0},
       -1,
       Solid{8, 2, 3, 1}},
      {"arc of 6 numbers", Linear, {0, 0, 10, 0, 5, 3}, {.Thickness = 1.0, .Height = 2.0}, 0, std::nullopt},
      {"curve -1 of 6 numbers: straight",
       Linear,
       {0, 0, 10, 0, 5, 3},
       {.Height = 2.0},
       -1,
       Solid{8, 2, 4, 1}},
      {"no curve of 6 numbers: straight",
       Linear,
       {0, 0, 10, 0, 5, 3},
       {.Height = 2.0},
       {},
       Solid{8, 2, 4, 1}},
      {"curve 2 of 5 numbers: straight", Linear, {0, 0, 10, 0, 5}, {.Height = 2.0}, 2, Solid{8, 2, 4, 1}},
      {"wall of 3 numbers", Linear, {0, 0, 10}, {.Height = 2.0}, 2, std::nullopt},
      {"count of 1 number", Count, {5}, {.Height = 2.0}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto takeoff = qv_test::takeoff_on("T", "C", c.position);
    // The linear wrapper reads the curve from the takeoff record, whereas the points are passed to
    // it separately.
    takeoff->Curve = c.curve;
    qvv::MeshTraces traces;
    switch (c.kind) {
      case Linear:
        traces =
            qvv::create_linear_mesh_wrapper(*takeoff, c.condition, c.position, 2.0, "#ff0000", 1.0, "N", "T");
        break;
      case Area:
        traces = qvv::create_area_mesh_wrapper(c.position, c.condition, 2.0, "#ff0000", 1.0, "N", "T", 0.0);
        break;
      case Count:
        traces = qvv::create_count_mesh_wrapper(c.position, c.condition, 2.0, "#ff0000", 1.0, "N", "T", 0.0);
        break;
    }
    // The case is picked out by its label, which must keep starting with "arc". Its expected value
    // is not compared; the arc is recognised by having a mesh and 12 outline traces.
    if (std::string(c.what).starts_with("arc")) {
      ASSERT_TRUE(traces.mesh);
      EXPECT_EQ(traces.outlines.size(), 12u);
    } else {
      EXPECT_EQ(solid_of(traces), c.expected);
    }
  }
}

TEST(FigureMeshWrappers, CountShapesFollowTheViewNotTheExports) {
  // The x extent of each solid: a square box is Width wide whatever its Depth, shape 3 is Width by Depth.
  struct Case {
    // No shape, and a number without a drawing of its own such as 99, both give the square box.
    std::optional<std::int64_t> shape;
    // A 0 here, or in the extent below, means that the value is not checked for this shape.
    std::size_t vertices;
    // The extent is measured along y. With a width of 20 and a depth of 6, the square box spans 20
    // and shape 3 spans 6, which shows which of the two was used.
    double y_extent;
  };
  const Case cases[] = {{std::nullopt, 8, 20},
                        {0, 8, 20},
                        {4, 8, 20},
                        {99, 8, 20},
                        {3, 8, 6},
                        {13, 0, 6},
                        {1, 0, 20},
                        {2, 0, 0},
                        {14, 0, 0},
                        {15, 0, 0}};
  for (const Case& c : cases) {
    const ConditionRecord condition{.Height = 10.0, .Width = 20.0, .Depth = 6.0, .Shape = c.shape};
    const auto traces =
        qvv::create_count_mesh_wrapper(Numbers{100, 100}, condition, 0, "#fff", 1, "N", "T", 0);
    ASSERT_TRUE(traces.mesh) << c.shape.value_or(-1);
    if (c.vertices) {
      EXPECT_EQ((*traces.mesh)["y"].size(), c.vertices) << c.shape.value_or(-1);
    }
    if (c.y_extent) {
      double low = 1e9, high = -1e9;
      for (const Json& y : (*traces.mesh)["y"]) {
        low = std::min(low, y.get<double>());
        high = std::max(high, y.get<double>());
      }
      // Compared with a tolerance, because adding offsets to a centre at 100 and subtracting again
      // can leave rounding errors.
      EXPECT_NEAR(high - low, c.y_extent, 1e-9) << c.shape.value_or(-1);
    }
  }
}

// The angle is passed in radians and shown in degrees, so pi / 2 reads 90.0°. The flat area is 40
// * 30 = 1200, and a slope of 6 to 12 multiplies it by the root of 1.25, which gives 1341.64. An
// arc's name carries the slope but no areas.
TEST(FigureMeshWrappers, SlopedSolidsNameTheirSlopeAndLogIt) {
  const ConditionRecord sloped{.Thickness = 4.0, .Height = 96.0, .Rise = 6.0, .Run = 12.0, .Name = "Ramp"};
  const Numbers outline = {0, 0, 40, 0, 40, 30, 0, 30};
  qs::LogCapture capture;
  const auto area =
      qvv::create_area_mesh_wrapper(outline, sloped, 0, "#fff", 1, "Ramp", "Slabs", std::numbers::pi / 2);
  EXPECT_EQ((*area.mesh)["name"],
            "Ramp (Slope 6.0:12.0 @ 90.0°, Sloped: 1341.64ft², Flat: 1200.00ft², Slabs)");
  auto takeoff = qv_test::takeoff_on("T-ARC", "C", {0, 0, 100, 0, 50, 30});
  takeoff->Curve = 0;
  const auto arc =
      qvv::create_linear_mesh_wrapper(*takeoff, sloped, *takeoff->Position, 0, "#fff", 1, "Arc", "Walls");
  EXPECT_EQ((*arc.mesh)["name"], "Arc (Slope 6.0:12.0, Walls)");
  // The points come from the argument and not from the takeoff's own six numbers. Three numbers
  // are too few for a wall, so there is no mesh, yet the slope line is logged: the logging comes
  // before the length check.
  const auto wall =
      qvv::create_linear_mesh_wrapper(*takeoff, sloped, Numbers{0, 0, 10}, 0, "#fff", 1, "Short", "W");
  EXPECT_FALSE(wall.mesh);
  EXPECT_EQ(capture.messages(qs::LogLevel::INFO),
            (std::vector<std::string>{"Creating sloped area Ramp with slope 6.0:12.0",
                                      "Processing sloped wall Arc with slope 6.0:12.0",
                                      "Processing sloped wall Short with slope 6.0:12.0"}));
}

// The last argument chooses the key: true looks up the takeoff's condition UID, false or nothing
// the type name, with "Type_" and the type number standing in for a missing name. An unknown key
// gives the default grey without an opacity. The entry comes back as stored; opacity is clamped
// only when the takeoff is drawn.
TEST(TakeoffTraces, ColourEntryAsStoredAndNameFallbacks) {
  qvv::ColorMap by_uid = {{"C-1", {"#ff0000", 0.5}}};
  qvv::ColorMap by_type = {{"Doors", {"#111111", std::nullopt}}, {"Type_2", {"#222222", std::nullopt}}};
  const ConditionRecord doors{.Type = 2, .CdnTypeName = "Doors"};
  const ConditionRecord untyped{.Type = 2};
  const auto takeoff = qv_test::takeoff_on("T", "C-1");
  const auto other = qv_test::takeoff_on("T", "C-2");
  EXPECT_EQ(qvv::_get_color_for_takeoff(*takeoff, doors, by_uid, true), (qvv::ColorEntry{"#ff0000", 0.5}));
  EXPECT_EQ(qvv::_get_color_for_takeoff(*other, doors, by_uid, true),
            (qvv::ColorEntry{"#808080", std::nullopt}));
  EXPECT_EQ(qvv::_get_color_for_takeoff(*takeoff, doors, by_type, false),
            (qvv::ColorEntry{"#111111", std::nullopt}));
  EXPECT_EQ(qvv::_get_color_for_takeoff(*takeoff, untyped, by_type),
            (qvv::ColorEntry{"#222222", std::nullopt}));

  // Drawn: the entry's colour and its opacity held within 0..1; a condition without name or type.
  const BidConditions conditions = {{"C-1", {.Type = 2, .Height = 10.0}}};
  qvv::Figure fig = qvv::make_figure();
  const auto count = qv_test::takeoff_on("4711", "C-1", {5, 5});
  for (const auto& [entry, opacity] :
       {std::pair{qvv::ColorEntry{"#ff0000", 0.5}, 0.5}, {{"#ff0000", 1.7}, 1.0}}) {
    const qvv::ColorMap colors = {{"C-1", entry}};
    qvv::process_single_takeoff(fig, *count, conditions, colors, true, 2, true);
    // Each pass adds another trace to the same figure, so the newest one is at the back.
    EXPECT_EQ(fig["data"].back()["opacity"], opacity);
    EXPECT_EQ(fig["data"].back()["color"], "#ff0000");
    EXPECT_EQ(fig["data"].back()["name"], "Element 4711 (Type_2)");
  }
}

// Three outcomes are kept apart. A takeoff with a null or empty position has no extents at all,
// one of an unknown type has extents that are present but empty, and neither adds a trace. A
// drawable wall gives both extents and a trace.
TEST(TakeoffTraces, SingleTakeoffsDrawnOrNot) {
  const BidConditions conditions = {
      {"C-WALL", {.Type = 0, .Height = 10.0, .Rise = 6.0, .Run = 12.0, .Name = "W"}},
      {"C-ODD", {.Type = 7, .Name = "Odd"}},
  };
  qs::LogCapture capture;
  qvv::Figure fig = qvv::make_figure();
  auto no_position = qv_test::takeoff_on("T-1", "C-WALL");
  no_position->Position = nullptr;
  EXPECT_FALSE(qvv::process_single_takeoff(fig, *no_position, conditions, {}, true, 0).extents);
  EXPECT_FALSE(
      qvv::process_single_takeoff(fig, *qv_test::takeoff_on("T-2", "C-WALL", {}), conditions, {}, true, 0)
          .extents);
  EXPECT_TRUE(capture.records().empty());  // no slope line either
  // Type 7 has no drawing. The takeoff is passed over without an exception, unlike one whose
  // condition is missing.
  const auto odd =
      qvv::process_single_takeoff(fig, *qv_test::takeoff_on("T-3", "C-ODD"), conditions, {}, true, 0);
  EXPECT_EQ(odd.extents, qvv::TakeoffExtents{});
  EXPECT_TRUE(fig["data"].empty());

  const auto wall = qv_test::takeoff_on("T-4", "C-WALL", {0, 0, 10, 0});
  const auto with_outline = qvv::process_single_takeoff(fig, *wall, conditions, {}, true, 0);
  // Turning the outlines off changes only the returned list; the mesh is still added, which is why
  // the figure ends up with two traces.
  const auto without_outline = qvv::process_single_takeoff(fig, *wall, conditions, {}, false, 0);
  EXPECT_EQ(with_outline.outlines.size(), 1u);
  EXPECT_TRUE(without_outline.outlines.empty());
  EXPECT_EQ(fig["data"].size(), 2u);
  EXPECT_EQ(fig["data"][0]["name"], "W (Slope, Type_0)");
  EXPECT_EQ(with_outline.extents, (qvv::TakeoffExtents{{-0.0, -10}, {0, 0}, {0, 10}}));
  EXPECT_EQ(capture.messages(qs::LogLevel::INFO)[0], "Processing sloped element W with slope 6.0:12.0");
  // An unknown condition UID throws here. process_takeoffs leaves such takeoffs out of its run,
  // but a direct caller has to make sure that the condition exists.
  EXPECT_THROW(
      qvv::process_single_takeoff(fig, *qv_test::takeoff_on("T-5", "C-NONE"), conditions, {}, true, 0),
      std::out_of_range);
}

// Builds the item form that process_area_with_holes takes. The item is const once made, so a test
// that needs another condition has to pass it here.
qvv::AreaTakeoffItemPtr area_item(std::string uid, Numbers numbers, std::string condition = "C-SLAB") {
  return std::make_shared<const qvv::AreaTakeoffItem>(
      qvv::AreaTakeoffItem{.uid = std::move(uid),
                           .condition_uid = std::move(condition),
                           .position = qv_test::positions(std::move(numbers))});
}

// The first item of a group is the outline and gives the name, area and condition; the rest are
// holes. A hole needs three points: seven numbers make a triangle with the odd one dropped, four
// numbers are left out and the slab is still drawn.
TEST(TakeoffTraces, AreaWithHolesIsOneSlabNamedByItsOutlineArea) {
  const BidConditions conditions = {{"C-SLAB", {.Type = 1, .Thickness = 4.0, .Rise = 1.0, .Run = 0.0}},
                                    {"C-THIN", {.Type = 1, .Thickness = 0.0}}};
  const auto outline = area_item("T-OUT", {0, 0, 40, 0, 40, 30, 0, 30});
  const std::vector<qvv::AreaTakeoffItemPtr> group = {
      outline, area_item("T-HOLE", {10, 10, 20, 10, 20, 20, 10}),  // 7 numbers: three points
      area_item("T-TINY", {1, 1, 2, 2})};                          // 4 numbers: left out
  qs::LogCapture capture;
  qvv::Figure fig = qvv::make_figure();
  const auto drawn = qvv::process_area_with_holes(fig, group, conditions, {}, true);
  ASSERT_EQ(fig["data"].size(), 1u);
  // The outline's own area, the hole not taken off; no slope with a run of 0.
  EXPECT_EQ(fig["data"][0]["name"], "Element T-OUT (Area: 1200.00ft², Type_1)");
  // Outline and triangle hole: 4 + 3 points, top and bottom.
  EXPECT_EQ(fig["data"][0]["x"].size(), 14u);
  EXPECT_EQ(drawn.outlines.size(), 1u);
  EXPECT_EQ(drawn.extents->z_values, (Numbers{0, 4}));
  // A run of 0 counts as no slope, so there is no slope line in the log either, and the hole that
  // was left out is not reported.
  EXPECT_TRUE(capture.records().empty());

  const std::vector<qvv::AreaTakeoffItemPtr> thin = {area_item("T-THIN", {0, 0, 1, 0, 1, 1}, "C-THIN")};
  const std::vector<qvv::AreaTakeoffItemPtr> short_outline = {area_item("T-SHORT", {0, 0, 1, 0, 1})};
  // A slab without thickness and an outline of 5 numbers are both not drawn, but their extents are
  // still set. Only an empty group returns none, so set extents do not prove that something was
  // drawn.
  for (const auto* g : {&thin, &short_outline}) {
    const auto result = qvv::process_area_with_holes(fig, *g, conditions, {}, true);
    EXPECT_TRUE(result.extents);
    EXPECT_TRUE(result.outlines.empty());
  }
  EXPECT_FALSE(qvv::process_area_with_holes(fig, {}, conditions, {}, true).extents);
  // Still the single slab from the first call: none of the three groups since then added a trace.
  EXPECT_EQ(fig["data"].size(), 1u);
}

// The 4 by 3 outline is 12 flat and 15 along a slope of 3 to 4. No direction is set on the item,
// and the name shows 0.0°.
TEST(TakeoffTraces, SlopedGroupLogsAndNamesItsSlope) {
  const BidConditions conditions = {
      {"C-RAMP", {.Type = 1, .Thickness = 4.0, .Rise = 3.0, .Run = 4.0, .Name = "Ramp"}}};
  qs::LogCapture capture;
  qvv::Figure fig = qvv::make_figure();
  qvv::process_area_with_holes(fig, {area_item("T-R", {0, 0, 4, 0, 4, 3, 0, 3}, "C-RAMP")}, conditions, {},
                               false);
  EXPECT_EQ(fig["data"][0]["name"], "Ramp (Slope 3.0:4.0 @ 0.0°, Sloped: 15.00ft², Flat: 12.00ft², Type_1)");
  // A group logs its own wording, even with no holes in it, and this is the only INFO line: the
  // "Creating sloped area" message of create_area_mesh_wrapper does not appear on this path.
  EXPECT_EQ(capture.messages(qs::LogLevel::INFO),
            std::vector<std::string>{"Processing sloped area with holes Ramp with slope 3.0:4.0"});
}

}  // namespace
