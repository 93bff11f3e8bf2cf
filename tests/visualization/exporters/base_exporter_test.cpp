/*
 * Drives the shared export pipeline through a subclass that records what reaches the write step
 * instead of writing it. export_ groups the takeoffs, pairs outlines with their holes and picks
 * materials; the tests then compare the recorded copy, the captured log and the state left in the
 * exporter. Other tests call the grouping, naming and mesh-building steps directly, without a
 * whole export. An exporter object serves one export, so the tests make a fresh one for each
 * export_ call unless reuse is the thing they check.
 */
#include "quarvel_visualizer/visualization/exporters/base_exporter.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "quarvel_visualizer/support/logging.hpp"
#include "visualization/meshing/record_builders.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace qs = quarvel_visualizer::support;
using quarvel_visualizer::domain::BidConditions;
using quarvel_visualizer::domain::BidTakeoffs;
using quarvel_visualizer::domain::ConditionRecord;
using quarvel_visualizer::domain::TakeoffRecord;
using qv_test::make_takeoff;
using qv_test::positions;
using qv_test::takeoff_on;

namespace {

// Captured lines read as level, space, this logger name, colon and message, so a renamed logger
// breaks every expected line built from it.
constexpr const char* kLogger = "quarvel_visualizer.visualization.exporters.base_exporter";
// Flat x, y pairs: the four corners of a 100 by 100 square, with the first corner not repeated at
// the end.
const std::vector<double> SQUARE = {0, 0, 100, 0, 100, 100, 0, 100};

}  // namespace

namespace quarvel_visualizer::visualization {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// ExportMaterial; in the anonymous namespace below it would not be found.
void PrintTo(const ExportMaterial& m, std::ostream* os) {
  *os << "{" << m.material_name << ", " << m.original_name << ", " << m.hex_color << "}";
}
}  // namespace quarvel_visualizer::visualization

namespace {

// A format that writes nothing but remembers what the pipeline handed it.
class RecordingExporter : public qvv::BaseExporter {
 public:
  using BaseExporter::_generate_mesh_for_takeoff;
  using BaseExporter::_prepare_hierarchical_export;

  // Holds copied strings instead of pointers, because the exporter has emptied its hole map by the
  // time export_ returns and a test can look.
  struct Call {
    std::vector<std::string> group_keys;
    std::vector<std::vector<std::string>> group_uids;
    std::vector<qvv::ExportMaterial> materials;
    // Outline UID with the UIDs of its holes; a vector of pairs, so that the order of the
    // exporter's map is compared too.
    std::vector<std::pair<std::string, std::vector<std::string>>> holes;
    std::string color_mode;
  };
  // One entry for each time the pipeline reached the write step; empty means it stopped earlier.
  std::vector<Call> calls;
  // Makes the write step throw, as a format would when its output cannot be written.
  bool fail = false;

 protected:
  void _write_output(const std::string&, qvv::TakeoffsByGroup& takeoffs_by_group,
                     qvv::MaterialsInfo& materials_info, const BidConditions&,
                     std::string_view color_mode) override {
    Call call;
    for (const auto& [key, pairs] : takeoffs_by_group) {
      call.group_keys.push_back(key);
      auto& uids = call.group_uids.emplace_back();
      for (const auto& pair : pairs) uids.push_back(pair.takeoff->UID);
    }
    // Only the values and their order are kept, so the tests line materials up with groups by
    // index.
    for (const auto& [key, material] : materials_info) call.materials.push_back(material);
    // The hole map is a member of the base class, not an argument, and is filled only while the
    // export runs, so it has to be copied here.
    for (const auto& [outline, holes] : area_holes_map) {
      auto& entry = call.holes.emplace_back(outline, std::vector<std::string>{});
      for (const TakeoffRecord* hole : holes) entry.second.push_back(hole->UID);
    }
    call.color_mode = std::string(color_mode);
    calls.push_back(std::move(call));
    // Thrown after the call is stored, so a failed attempt still counts in calls; the reuse test
    // depends on that.
    if (fail) throw std::runtime_error("disk on fire");
  }
};

// A and B share the type name "Slab", so they merge when grouping is per type and stay apart when
// it is per condition. C has neither name nor colour and shows the fallbacks "Condition_C" and
// "#000000". X has Type 3, which no mesh is built for. ColorFill carries red in its lowest byte:
// 0x0000FF comes out as "#ff0000".
BidConditions conditions() {
  return {
      {"A", ConditionRecord{.Type = 1, .Name = "Slab A", .CdnTypeName = "Slab", .ColorFill = 0x0000FF}},
      {"B", ConditionRecord{.Type = 1, .Name = "Slab B", .CdnTypeName = "Slab", .ColorFill = 0x00FF00}},
      {"L", ConditionRecord{.Type = 0, .Name = "Wall", .CdnTypeName = "Walls"}},
      {"C", ConditionRecord{.Type = 2, .CdnTypeName = "Posts"}},
      {"X", ConditionRecord{.Type = 3}},
  };
}

// Every area gets the same square, because holes are paired by ParentUID and not by geometry; the
// tests that use this look only at grouping.
TakeoffRecord area(std::string uid, std::string condition, std::optional<std::string> parent) {
  return {.UID = std::move(uid),
          .BidConditionUID = std::move(condition),
          .Position = positions(SQUARE),
          .ParentUID = std::move(parent)};
}

TEST(BaseExporter, NothingExportableWarnsAndWritesNothing) {
  // In turn: no takeoffs at all, a takeoff whose condition is not in the bid, and one whose
  // condition has a Type that is not exported.
  const BidTakeoffs cases[] = {{}, {takeoff_on("M", "missing")}, {takeoff_on("T3", "X")}};
  for (const BidTakeoffs& takeoffs : cases) {
    // Made anew for each case, so the exact comparison below sees the lines of one run only.
    qs::LogCapture capture;
    RecordingExporter exporter;
    EXPECT_FALSE(exporter.export_(conditions(), takeoffs, "/unused"));
    EXPECT_TRUE(exporter.calls.empty());
    // The cleanup line is expected here too: it is logged even when the export gives up before
    // writing.
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  std::string("WARNING ") + kLogger + ": No exportable elements found for exporter",
                  std::string("DEBUG ") + kLogger + ": BaseExporter cleanup complete"}));
  }
}

TEST(BaseExporter, HandsLinearAndCountsFirstThenOutlinesWithTheirHoles) {
  // Parents "0", "" and none all mark an ordinary area. H1 belongs to condition B but is a hole of
  // O in condition A, so holes are paired across conditions.
  const BidTakeoffs takeoffs = {
      make_takeoff(area("O", "A", "0")),
      make_takeoff(area("H1", "B", "O")),
      takeoff_on("L1", "L"),
      make_takeoff(area("H2", "A", "O")),
      takeoff_on("C1", "C", {5, 5}),
      make_takeoff(area("I", "A", "H1")),  // an island in a hole
      make_takeoff(area("P", "B", "")),
      make_takeoff(area("Q", "B", std::nullopt)),
      make_takeoff(area("R", "B", "gone")),  // its parent is not exported: an ordinary area
  };
  qs::LogCapture capture;
  RecordingExporter exporter;
  ASSERT_TRUE(exporter.export_(conditions(), takeoffs, "/unused", "Solid"));
  ASSERT_EQ(exporter.calls.size(), 1u);
  const auto& call = exporter.calls[0];
  // O is first in the input, yet L and C lead: walls and counts are grouped before areas. Within
  // each part the groups follow the first takeoff seen, so A (from O) is before B (from P).
  EXPECT_EQ(call.group_keys, (std::vector<std::string>{"L", "C", "A", "B"}));
  EXPECT_EQ(call.group_uids, (std::vector<std::vector<std::string>>{{"L1"}, {"C1"}, {"O"}, {"P", "Q", "R"}}));
  EXPECT_EQ(call.holes, (std::vector<std::pair<std::string, std::vector<std::string>>>{{"O", {"H1", "H2"}},
                                                                                       {"H1", {"I"}}}));
  const auto lines = capture.lines();
  // The 7 areas split into the parents O, P, Q and R and the children H1, H2 and I.
  EXPECT_NE(
      std::find(lines.begin(), lines.end(),
                std::string("DEBUG ") + kLogger + ": Area takeoffs: 7 total, 4 parents, 3 children filtered"),
      lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::string("WARNING ") + kLogger +
                          ": Area takeoff I left out of the export: its parent area H1 is itself a hole"),
            lines.end());
  // Compared from the end, so lines logged earlier in the export do not matter. The 4 materials
  // are one for each of the groups L, C, A and B.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{std::string("INFO ") + kLogger + ": Export completed: /unused",
                                      std::string("DEBUG ") + kLogger + ": Export color mode: Solid",
                                      std::string("INFO ") + kLogger + ": Exported 4 materials",
                                      std::string("DEBUG ") + kLogger + ": BaseExporter cleanup complete"}));
  // The map holds plain pointers to takeoff records, so it must not keep them after the export;
  // the mesh generator is dropped in the same cleanup.
  EXPECT_TRUE(exporter.area_holes_map.empty());
  EXPECT_FALSE(exporter.mesh_generator.has_value());
}

// "Solid" and "QUARVEL" give each condition its own group, keyed by its UID; the other modes tried
// here group by type name, so A and B fall together under "Slab".
TEST(BaseExporter, TheColourModeChoosesMaterialsPerConditionOrPerType) {
  const BidTakeoffs takeoffs = {make_takeoff(area("A1", "A", "0")), make_takeoff(area("B1", "B", "0")),
                                takeoff_on("C1", "C", {1, 1})};
  struct Case {
    std::string mode;
    std::vector<std::string> keys;
    // Left empty where only the grouping matters; the loop then skips the comparison.
    std::vector<qvv::ExportMaterial> materials;
  };
  const Case cases[] = {
      {"Solid",
       {"C", "A", "B"},
       {{"Posts_Condition_C_C", "Condition_C", "#000000"},
        {"Slab_Slab_A_A", "Slab A", "#ff0000"},
        {"Slab_Slab_B_B", "Slab B", "#00ff00"}}},
      {"QUARVEL", {"C", "A", "B"}, {}},
      {"Solid Grayscale", {"Posts", "Slab"}, {}},
      {"solid", {"Posts", "Slab"}, {}},  // not "Solid": letter case matters
      {"", {"Posts", "Slab"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    RecordingExporter exporter;
    ASSERT_TRUE(exporter.export_(conditions(), takeoffs, "/unused", c.mode));
    EXPECT_EQ(exporter.calls.at(0).group_keys, c.keys);
    // The mode reaches the writer exactly as given, even one that is not recognised, such as
    // "solid".
    EXPECT_EQ(exporter.calls.at(0).color_mode, c.mode);
    if (!c.materials.empty()) {
      EXPECT_EQ(exporter.calls.at(0).materials, c.materials);
    }
  }
  // Without a mode the export groups per type: A1 and B1 come from two conditions but share the
  // second group.
  RecordingExporter grey;
  ASSERT_TRUE(grey.export_(conditions(), takeoffs, "/unused"));
  EXPECT_EQ(grey.calls.at(0).group_uids, (std::vector<std::vector<std::string>>{{"C1"}, {"A1", "B1"}}));
  // A material made per type is named by the type alone, without the condition name and UID part
  // that "Solid" adds.
  EXPECT_EQ(grey.calls.at(0).materials[1].material_name, "Slab");
  EXPECT_EQ(grey.calls.at(0).materials[1].original_name, "Slab");
}

TEST(BaseExporter, AFailureIsLoggedAndTheObjectServesOneExportOnly) {
  // Kept in a variable, so it can be compared with a freshly built copy after the failed export.
  const BidConditions bid = conditions();
  const BidTakeoffs takeoffs = {takeoff_on("L1", "L")};
  qs::LogCapture capture;
  RecordingExporter exporter;
  exporter.fail = true;
  // The exception does not leave export_; the caller sees only false and the log.
  EXPECT_FALSE(exporter.export_(bid, takeoffs, "/unused"));
  const auto errors = capture.records();
  const auto failure = std::find_if(errors.begin(), errors.end(),
                                    [](const qs::LogRecord& r) { return r.level == qs::LogLevel::ERROR; });
  ASSERT_NE(failure, errors.end());
  EXPECT_EQ(failure->message, "Error during export");
  // The cause is kept apart from the message, in the record's exception text, so the message stays
  // the same for every failure.
  EXPECT_NE(failure->exception_text.find("disk on fire"), std::string::npos);
  EXPECT_EQ(capture.lines().back(), std::string("DEBUG ") + kLogger + ": BaseExporter cleanup complete");
  EXPECT_EQ(bid, conditions());  // the caller's records are only read

  // The writer would now succeed, yet the second export still gives false and calls stays at 1:
  // the used object is refused before the write step.
  exporter.fail = false;
  capture.clear();
  EXPECT_FALSE(exporter.export_(bid, takeoffs, "/unused"));
  EXPECT_EQ(exporter.calls.size(), 1u);
  EXPECT_EQ(capture.messages(qs::LogLevel::ERROR), (std::vector<std::string>{"Error during export"}));
}

TEST(BaseExporter, SanitisesMaterialNames) {
  // Quotes and commas are dropped, and a name left empty becomes "Unknown". Spaces, brackets,
  // dots, slashes and control characters each become one underscore, so "\r\n" gives two and the
  // name stays on one line of a text format. A name that starts with a digit gets "Mat_" in front,
  // and digits beyond ASCII count as well. Other letters beyond ASCII are kept.
  const std::pair<std::string, std::string> cases[] = {
      {"", "Unknown"},
      {"\"',\"", "Unknown"},
      {" ", "_"},
      {"3D Walls", "Mat_3D_Walls"},
      {"Walls (A)", "Walls__A_"},
      {"Walls [A]", "Walls__A_"},
      {"a.b/c:d", "a_b_c_d"},
      {"x\\y;z*?<>|{}", "x_y_z_______"},
      {"Door=1", "Door=1"},
      {"Öl-Tank", "Öl-Tank"},
      {"²nd", "Mat_²nd"},
      {"٣ floors", "Mat_٣_floors"},  // an Arabic-Indic digit
      {"½ wall", "½_wall"},          // numeric, but not a digit
      {"a\r\nv 0 0 0", "a__v_0_0_0"},
      {"tab\there\x7f", "tab_here_"},
      {"_-#&+!`", "_-#&+!`"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(qvv::BaseExporter::_sanitize_material_name(name), expected) << name;
}

TEST(BaseExporter, NamesConditionMaterialsFromTypeNameAndUid) {
  // The name is type, condition name and the first eight characters of the UID. The first two UIDs
  // both shorten to 7F00AA11, so there only the name tells the materials apart. A missing name
  // becomes "Condition_" plus the whole UID, while an empty one stays empty and leaves two
  // underscores together. A missing type becomes "Unknown".
  const BidConditions bid = {
      {"7F00AA11BB", ConditionRecord{.Type = 0, .CdnTypeName = "Slab"}},
      {"7F00AA11CC", ConditionRecord{.Type = 0, .Name = "", .CdnTypeName = "Slab"}},
      {"1A2B3C4D-0000", ConditionRecord{.Type = 0, .Name = "Wall 8in Block", .CdnTypeName = "Walls"}},
      {"ÄÖÜ", ConditionRecord{.Type = 0, .Name = "Short", .CdnTypeName = "2nd Floor"}},
      {"ÜÜÜÜÜÜÜÜÜÜ", ConditionRecord{.Type = 0, .Name = "Long"}},
  };
  BidTakeoffs takeoffs;
  // One takeoff per condition, in the order of the bid, so each condition gets a group.
  for (const auto& [uid, condition] : bid) takeoffs.push_back(takeoff_on("T-" + uid, uid));
  // Only one UID has an entry; conditions absent from the map fall back to "#808080".
  qvv::ColorMap colors;
  colors.insert_or_assign("1A2B3C4D-0000", qvv::ColorEntry{"#ff0000", 0.5});  // the opacity is lost
  RecordingExporter exporter;
  // Calls the grouping step directly, so the test can pass its own colour map instead of the one
  // export_ would make.
  const auto groups = exporter._prepare_hierarchical_export(takeoffs, bid, colors);
  std::vector<qvv::ExportMaterial> materials;
  for (const auto& [key, material] : groups.materials_info) materials.push_back(material);
  // The order is that of the bid as listed, not sorted by UID: 7F00AA11BB is before 1A2B3C4D-0000.
  EXPECT_EQ(materials, (std::vector<qvv::ExportMaterial>{
                           {"Slab_Condition_7F00AA11BB_7F00AA11", "Condition_7F00AA11BB", "#808080"},
                           {"Slab__7F00AA11", "", "#808080"},
                           {"Walls_Wall_8in_Block_1A2B3C4D", "Wall 8in Block", "#ff0000"},
                           {"Mat_2nd_Floor_Short_ÄÖÜ", "Short", "#808080"},
                           {"Unknown_Long_ÜÜÜÜÜÜÜÜ", "Long", "#808080"},  // eight characters, not bytes
                       }));
}

// The solid a takeoff becomes: its type and the dimensions it was made with.
std::string describe(const std::optional<qvv::MeshData>& mesh) {
  // Stands for a takeoff that yields no mesh.
  if (!mesh) return "none";
  std::string text = mesh->metadata.at("type").as<std::string>();
  // Read in this fixed order with absent keys skipped, so the text does not depend on how the
  // metadata is ordered and shows which dimensions a solid carries.
  for (const char* key : {"height", "thickness", "width", "depth", "diameter", "has_slope", "segments"}) {
    if (const auto* value = mesh->metadata.get(key))
      text += std::string(" ") + key + "=" + qs::text_form(*value);
  }
  return text;
}

TEST(BaseExporter, BuildsEachTakeoffByTheExportsOwnRules) {
  // The name is printed when a case fails; the expected text is what describe makes of the mesh.
  struct Case {
    const char* name;
    ConditionRecord condition;
    std::vector<double> position;
    // Curve 0 together with six position numbers makes an arc; no value, or 1, leaves the wall
    // straight.
    std::optional<std::int64_t> curve;
    std::string expected;
  };
  const std::vector<double> wall = {0, 0, 100, 0};
  const std::vector<double> arc = {0, 0, 100, 0, 50, 20};
  // A missing dimension, or one below 1, becomes 1.0: thickness 0.5 and height -3 both do. A wall
  // needs four numbers and a count two; numbers beyond the needed ones are ignored, so an area of
  // seven has three points and drops the 99. A missing depth takes the width, 24 by 24 in the case
  // here, and an unknown shape becomes a box. The slope flag needs a run that is not zero.
  const Case cases[] = {
      {"no Type is linear", {}, wall, {}, "linear height=1.0 thickness=1.0 has_slope=False"},
      {"Type 3", {.Type = 3}, wall, {}, "none"},
      {"no position", {.Type = 0}, {}, {}, "none"},
      {"wall of 3 numbers", {.Type = 0}, {0, 0, 100}, {}, "none"},
      {"limits",
       {.Type = 0, .Thickness = 0.5, .Height = -3.0},
       wall,
       {},
       "linear height=1.0 thickness=1.0 has_slope=False"},
      {"height kept",
       {.Type = 0, .Height = 96.0},
       wall,
       {},
       "linear height=96.0 thickness=1.0 has_slope=False"},
      {"rise without run",
       {.Type = 0, .Rise = 12.0, .Run = 0.0},
       wall,
       {},
       "linear height=1.0 thickness=1.0 has_slope=False"},
      {"rise and run",
       {.Type = 0, .Rise = 12.0, .Run = 48.0},
       wall,
       {},
       "linear height=1.0 thickness=1.0 has_slope=True"},
      {"curve 0, six numbers",
       {.Type = 0},
       arc,
       0,
       "curved height=1.0 thickness=1.0 has_slope=False segments=24"},
      {"curve 0, five numbers",
       {.Type = 0},
       {0, 0, 100, 0, 50},
       0,
       "linear height=1.0 thickness=1.0 has_slope=False"},
      {"curve 1 is straight", {.Type = 0}, arc, 1, "linear height=1.0 thickness=1.0 has_slope=False"},
      {"area of 4 numbers", {.Type = 1}, {0, 0, 1, 1}, {}, "none"},
      {"area of 7 numbers",
       {.Type = 1, .Thickness = 0.0},
       {0, 0, 10, 0, 10, 10, 99},
       {},
       "area thickness=1.0 has_slope=False"},
      {"count of 1 number", {.Type = 2}, {5}, {}, "none"},
      {"box by default", {.Type = 2}, {5, 5, 9, 9, 9}, {}, "count height=1.0 width=1.0 depth=1.0"},
      {"depth from the width",
       {.Type = 2, .Width = 24.0, .Shape = 3},
       {5, 5},
       {},
       "count height=1.0 width=24.0 depth=24.0"},
      {"small width", {.Type = 2, .Width = 0.5}, {5, 5}, {}, "count height=1.0 width=1.0 depth=1.0"},
      {"odd shape",
       {.Type = 2, .Width = 4.0, .Depth = 2.0, .Shape = 7},
       {5, 5},
       {},
       "count height=1.0 width=4.0 depth=2.0"},
      {"cylinder",
       {.Type = 2, .Width = 4.0, .Shape = 1},
       {5, 5},
       {},
       "cylinder height=1.0 diameter=4.0 segments=24"},
      {"triangle", {.Type = 2, .Width = 4.0, .Shape = 2}, {5, 5}, {}, "polygon_prism_3 height=1.0 width=4.0"},
      {"ellipse",
       {.Type = 2, .Width = 4.0, .Depth = 2.0, .Shape = 13},
       {5, 5},
       {},
       "elliptical_cylinder height=1.0 width=4.0 depth=2.0 segments=24"},
      {"hexagon", {.Type = 2, .Width = 4.0, .Shape = 14}, {5, 5}, {}, "polygon_prism_6 height=1.0 width=4.0"},
      {"octagon", {.Type = 2, .Width = 4.0, .Shape = 15}, {5, 5}, {}, "polygon_prism_8 height=1.0 width=4.0"},
  };
  // One object can serve all cases, because the limit of one export applies to export_ and not to
  // building a single mesh.
  RecordingExporter exporter;
  for (const auto& c : cases) {
    const TakeoffRecord takeoff{.UID = "T", .Position = positions(c.position), .Curve = c.curve};
    EXPECT_EQ(describe(exporter._generate_mesh_for_takeoff(takeoff, c.condition)), c.expected) << c.name;
  }
}

TEST(BaseExporter, AnOutlineTakesItsValidHolesAndANonFiniteSolidIsLeftOut) {
  RecordingExporter exporter;
  const ConditionRecord slab{.Type = 1};
  const TakeoffRecord outline{.UID = "O", .Position = positions({0, 0, 100, 0, 100, 100, 0, 100})};
  const TakeoffRecord hole{.UID = "H", .Position = positions({10, 10, 20, 10, 20, 20, 10, 20})};
  const TakeoffRecord short_hole{.UID = "S", .Position = positions({1, 1, 2, 2})};
  // Builds the mesh again at each call, so it sees whatever the hole map holds at that moment.
  const auto vertices = [&] { return exporter._generate_mesh_for_takeoff(outline, slab)->vertices.size(); };
  // Four corners, once for the top and once for the bottom.
  EXPECT_EQ(vertices(), 8u);
  // Two points enclose nothing, so this hole is skipped and the outline is built as if it had
  // none.
  exporter.area_holes_map.insert_or_assign("O", std::vector<const TakeoffRecord*>{&short_hole});
  EXPECT_EQ(vertices(), 8u);
  // The short hole does not spoil its neighbour: the valid one adds its four corners at top and
  // bottom, 8 + 8 = 16.
  exporter.area_holes_map.insert_or_assign("O", std::vector<const TakeoffRecord*>{&short_hole, &hole});
  EXPECT_EQ(vertices(), 16u);

  qs::LogCapture capture;
  // The infinity is in the input itself, so the message blames the Position.
  const TakeoffRecord broken{.UID = "N",
                             .Position = positions({0, 0, std::numeric_limits<double>::infinity(), 0})};
  EXPECT_FALSE(exporter._generate_mesh_for_takeoff(broken, ConditionRecord{.Type = 0}).has_value());
  // Here every input number is finite, but 1e300 / 1e-300 is beyond the range of a double, so only
  // the finished solid shows the problem and the message differs.
  const TakeoffRecord steep{.UID = "S", .Position = positions({0, 0, 1e300, 0, 1e300, 1e300})};
  EXPECT_FALSE(
      exporter._generate_mesh_for_takeoff(steep, ConditionRecord{.Type = 1, .Rise = 1e300, .Run = 1e-300})
          .has_value());
  // The two spaces after "condition" are expected: this takeoff has no condition UID to print
  // between them.
  EXPECT_EQ(
      capture.messages(qs::LogLevel::WARNING),
      (std::vector<std::string>{
          "Takeoff N of condition  left out of the export: its Position holds a number that is not finite",
          "Takeoff S left out of the export: its solid has a coordinate that is not a finite number"}));
}

}  // namespace
