/*
 * Checks how a bid's conditions and takeoffs become the colours of a plotly figure and the rows of
 * its legend. Each mapping test builds conditions inline, names the used ones through takeoffs_of
 * and calls get_color_mapping in one of its modes. Grey mode returns a colour per type name and no
 * hierarchy; "Solid" and "QUARVEL" return a colour per condition UID together with the legend
 * hierarchy. The two ends of that path are checked on their own: the grey scale that types draw
 * from, and the step that turns a stored colour entry into a colour text and an opacity.
 */
#include "quarvel_visualizer/visualization/renderers/plotly/processors/color_processor.hpp"

#include <gtest/gtest.h>
#include <fmt/core.h>

#include "visualization/meshing/record_builders.hpp"

namespace qvv = quarvel_visualizer::visualization;
using quarvel_visualizer::domain::BidConditions;
using quarvel_visualizer::domain::BidTakeoffs;
using quarvel_visualizer::domain::ConditionRecord;
using qv_test::takeoff_on;
using qvv::ColorEntry;
using qvv::LegendEntry;
using qvv::ResolvedColor;

namespace {

// One takeoff per condition UID, in the order given.
BidTakeoffs takeoffs_of(std::initializer_list<std::string> condition_uids) {
  BidTakeoffs takeoffs;
  // The counter gives each takeoff its own UID, so a condition listed twice yields two takeoffs
  // (T0 and T1) on one condition rather than a duplicate record.
  int i = 0;
  for (const auto& uid : condition_uids) takeoffs.push_back(takeoff_on(fmt::format("T{}", i++), uid));
  return takeoffs;
}

// Each channel is the grey level times 255, cut down and not rounded: 0.3 gives 76.5 and so 4c,
// 0.5 gives 127.5 and so 7f, 0.7 gives 178.5 and so b2. With 13 greys the twelfth is nominally 170
// but is expected as a9 (169), so the order of the floating-point steps matters too. A single grey
// takes the dark end, and a count of zero or less gives an empty list.
TEST(GenerateGrayscaleColors, EvenlySpacedGreysFromThirtyToSeventyPercent) {
  const std::vector<std::pair<int, std::vector<std::string>>> rows = {
      {1, {"#4c4c4c"}},
      {2, {"#4c4c4c", "#b2b2b2"}},
      {3, {"#4c4c4c", "#7f7f7f", "#b2b2b2"}},
      {5, {"#4c4c4c", "#666666", "#7f7f7f", "#999999", "#b2b2b2"}},
      {13,
       {"#4c4c4c", "#555555", "#5d5d5d", "#666666", "#6e6e6e", "#777777", "#7f7f7f", "#888888", "#909090",
        "#999999", "#a1a1a1", "#a9a9a9", "#b2b2b2"}},
      {0, {}},
      {-3, {}},
  };
  for (const auto& [n, greys] : rows) EXPECT_EQ(qvv::generate_grayscale_colors(n), greys) << n;
}

// The lowest byte of the number is red, the next green, the third blue. 0x12345678 therefore reads
// 78, 56, 34 and drops the 12. A missing fill gives black, the same as 0, and -1 has all its bits
// set and gives white.
TEST(GetColorMapping, FillColourIsReadAsBlueGreenRed) {
  const std::vector<std::pair<std::optional<std::int64_t>, std::string>> rows = {
      {255, "#ff0000"},          {255 << 8, "#00ff00"},
      {255 << 16, "#0000ff"},    {0x12345678, "#785634"},  // the byte above blue is ignored
      {-1, "#ffffff"},           {0, "#000000"},
      {std::nullopt, "#000000"}, {0x00102030, "#302010"},
  };
  for (const auto& [fill, hex] : rows) {
    const BidConditions conditions{{"C", ConditionRecord{.ColorFill = fill}}};
    const auto [hierarchy, colors] = qvv::get_color_mapping(conditions, takeoffs_of({"C"}), "Solid");
    ASSERT_TRUE(hierarchy.has_value());
    EXPECT_EQ(colors.at("C"), (ColorEntry{hex, {}})) << hex;
    // The condition has no type name, so its legend row is filed under "Unknown".
    EXPECT_EQ(hierarchy->at("Unknown").at(0).color, hex);
  }
}

// The shape of the result depends on the mode even when there is nothing to colour. Grey mode
// leaves the hierarchy unset, while the two modes keyed by condition return one that is set but
// empty, so a caller can still tell the modes apart.
TEST(GetColorMapping, NoUsedConditionGivesEmptyMapsOfTheMode) {
  const BidConditions conditions{{"C", ConditionRecord{.Type = 1}}};
  // Two ways to have no used condition: no takeoffs at all, and a takeoff whose condition UID is
  // not among the conditions. The second is skipped without an exception.
  for (const BidTakeoffs& takeoffs : {BidTakeoffs{}, takeoffs_of({"missing"})}) {
    const auto grey = qvv::get_color_mapping(conditions, takeoffs);
    EXPECT_FALSE(grey.hierarchy_map.has_value());
    EXPECT_TRUE(grey.color_map.empty());
    for (const char* mode : {"Solid", "QUARVEL"}) {
      const auto by_uid = qvv::get_color_mapping(conditions, takeoffs, mode);
      ASSERT_TRUE(by_uid.hierarchy_map.has_value()) << mode;
      EXPECT_TRUE(by_uid.hierarchy_map->empty());
      EXPECT_TRUE(by_uid.color_map.empty());
    }
  }
}

// The greys are shared out among the types that takeoffs use. "Roof" has no takeoff and takes no
// grey, so three types remain and receive the three-step scale in name order, whatever order the
// takeoffs came in. Counting the unused type would shift the spacing of the others.
TEST(GetColorMapping, GreyModeColoursTheUsedTypesInNameOrder) {
  const BidConditions conditions{
      {"w", ConditionRecord{.CdnTypeName = "Walls"}},     {"d", ConditionRecord{.CdnTypeName = "Doors"}},
      {"f", ConditionRecord{.CdnTypeName = "Floors"}},    {"w2", ConditionRecord{.CdnTypeName = "Walls"}},
      {"unused", ConditionRecord{.CdnTypeName = "Roof"}},
  };
  const auto takeoffs = takeoffs_of({"w", "d", "w2", "f", "w", "nowhere"});
  // Unknown modes, lower case included, fall back to the grey mapping.
  for (const char* mode : {"Solid Grayscale", "solid", "", "quarvel"}) {
    const auto [hierarchy, colors] = qvv::get_color_mapping(conditions, takeoffs, mode);
    EXPECT_FALSE(hierarchy.has_value()) << mode;
    ASSERT_EQ(colors.keys(), (std::vector<std::string>{"Doors", "Floors", "Walls"})) << mode;
    EXPECT_EQ(colors.at("Doors"), (ColorEntry{"#4c4c4c", {}}));
    EXPECT_EQ(colors.at("Floors"), (ColorEntry{"#7f7f7f", {}}));
    EXPECT_EQ(colors.at("Walls"), (ColorEntry{"#b2b2b2", {}}));
  }
  // Without a type name the condition still gets a grey, under the key "Unknown". The mode is left
  // out here, which selects the grey mapping.
  const BidConditions untyped{{"a", ConditionRecord{}}};
  EXPECT_EQ(qvv::get_color_mapping(untyped, takeoffs_of({"a"})).color_map.keys(),
            std::vector<std::string>{"Unknown"});
}

// A missing pattern and pattern 1 both count as a solid fill and carry no opacity. Patterns 0 and
// 2 get 0.5, so 0 must not be treated like a missing value.
TEST(GetColorMapping, QuarvelDrawsPatternedFillsHalfSeeThroughAndSolidDoesNot) {
  const BidConditions conditions{
      {"none", ConditionRecord{.ColorFill = 255}},
      {"solid", ConditionRecord{.ColorFill = 255, .Pattern = 1}},
      {"p0", ConditionRecord{.ColorFill = 255, .Pattern = 0}},
      {"p2", ConditionRecord{.ColorFill = 255, .Pattern = 2}},
  };
  const auto takeoffs = takeoffs_of({"none", "solid", "p0", "p2", "p2"});
  const auto quarvel = qvv::get_color_mapping(conditions, takeoffs, "QUARVEL").color_map;
  ASSERT_EQ(quarvel.size(), 4u);
  EXPECT_EQ(quarvel.at("none"), (ColorEntry{"#ff0000", {}}));
  EXPECT_EQ(quarvel.at("solid"), (ColorEntry{"#ff0000", {}}));
  EXPECT_EQ(quarvel.at("p0"), (ColorEntry{"#ff0000", 0.5}));
  EXPECT_EQ(quarvel.at("p2"), (ColorEntry{"#ff0000", 0.5}));
  for (const auto& [uid, entry] : qvv::get_color_mapping(conditions, takeoffs, "Solid").color_map) {
    EXPECT_EQ(entry, (ColorEntry{"#ff0000", {}})) << uid;
  }
}

// Rows within a type sort by elevation first, then name, then colour: "Z" at 0 comes before "B" at
// 120, and #010000 before #ff0000. The last number of a row counts conditions and not takeoffs:
// "a0" has two takeoffs and "a0-hatched" one, yet their shared row says 2.
TEST(GetColorMapping, LegendGroupsConditionsByTypeNameElevationAndColour) {
  const BidConditions conditions{
      {"b120", ConditionRecord{.Name = "B", .ZValue = 120.0, .CdnTypeName = "Walls", .ColorFill = 1}},
      {"z0", ConditionRecord{.Name = "Z", .ZValue = 0.0, .CdnTypeName = "Walls", .ColorFill = 1}},
      {"a0", ConditionRecord{.Name = "A", .ZValue = 0.0, .CdnTypeName = "Walls", .ColorFill = 1}},
      // Same name, elevation and fill as "a0", but hatched: one legend row, two colours.
      {"a0-hatched",
       ConditionRecord{.Name = "A", .ZValue = 0.0, .CdnTypeName = "Walls", .ColorFill = 1, .Pattern = 3}},
      // Same name and elevation with another fill: a row of its own.
      {"a0-red", ConditionRecord{.Name = "A", .ZValue = 0.0, .CdnTypeName = "Walls", .ColorFill = 255}},
      // The same combination under another type never shares a row.
      {"doorA", ConditionRecord{.Name = "A", .ZValue = 0.0, .CdnTypeName = "Doors", .ColorFill = 1}},
      {"lower", ConditionRecord{.Name = "x", .CdnTypeName = "annex", .ColorFill = 1}},
      {"unused", ConditionRecord{.Name = "U", .CdnTypeName = "Walls"}},
  };
  const auto takeoffs = takeoffs_of({"b120", "z0", "a0", "a0-hatched", "a0-red", "doorA", "lower", "a0"});
  const auto [hierarchy, colors] = qvv::get_color_mapping(conditions, takeoffs, "QUARVEL");
  ASSERT_TRUE(hierarchy.has_value());
  // Upper-case names sort before lower-case ones.
  EXPECT_EQ(hierarchy->keys(), (std::vector<std::string>{"Doors", "Walls", "annex"}));
  const std::vector<LegendEntry> walls = {
      {"a0", "A", 0.0, "#010000", 2},
      {"a0-red", "A", 0.0, "#ff0000", 1},
      {"z0", "Z", 0.0, "#010000", 1},
      {"b120", "B", 120.0, "#010000", 1},
  };
  EXPECT_EQ(hierarchy->at("Walls"), walls);
  EXPECT_EQ(hierarchy->at("Doors"), (std::vector<LegendEntry>{{"doorA", "A", 0.0, "#010000", 1}}));
  // The colour map follows the legend's order, type by type and row by row, with both conditions
  // of a shared row next to each other.
  EXPECT_EQ(colors.keys(),
            (std::vector<std::string>{"doorA", "a0", "a0-hatched", "a0-red", "z0", "b120", "lower"}));
  EXPECT_EQ(colors.at("a0-hatched"), (ColorEntry{"#010000", 0.5}));
  EXPECT_EQ(colors.at("a0"), (ColorEntry{"#010000", {}}));
}

// Opacity is held within 0 to 1, and a missing or NaN opacity becomes 1, so 1.7 gives 1 and -2
// gives 0. An empty colour turns into the default grey only when the entry has no opacity.
TEST(NormalizeColorValue, GivesColourTextAndClampedOpacity) {
  const std::vector<std::pair<ColorEntry, ResolvedColor>> rows = {
      {{"#ABCDEF", {}}, {"#ABCDEF", 1.0}},  // case kept, not validated
      {{"", {}}, {"#808080", 1.0}},
      {{"#ff0000", 1.7}, {"#ff0000", 1.0}},
      {{"#00ff00", 0.25}, {"#00ff00", 0.25}},
      {{"#00ff00", -2.0}, {"#00ff00", 0.0}},
      {{"", 0.5}, {"", 0.5}},  // the colour-with-opacity form keeps even an empty colour
      {{"#123456", std::numeric_limits<double>::quiet_NaN()}, {"#123456", 1.0}},
  };
  for (const auto& [entry, want] : rows) EXPECT_EQ(qvv::normalize_color_value(entry), want) << entry.color;
  EXPECT_EQ(qvv::DEFAULT_COLOR, "#808080");
}

}  // namespace
