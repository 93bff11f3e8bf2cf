// A bid's takeoffs into the figure: the drawing order, the holes joined to their outlines, the
// areas drawn nowhere, the legend data of each colour mode and the progress lines; the layout.
#include <gtest/gtest.h>

#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/figure_builder.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/layout_manager.hpp"
#include "visualization/meshing/record_builders.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace qs = quarvel_visualizer::support;
using quarvel_visualizer::domain::BidConditions;
using quarvel_visualizer::domain::BidTakeoffs;

namespace {

// One condition for each way of drawing: type 0 is a wall along a line, type 1 a flat area, type 2
// a counted item. Type names are set so that the legend keys can be told from the condition names.
const BidConditions kConditions = {
    {"C-WALL", {.Type = 0, .Thickness = 8.0, .Height = 96.0, .Name = "Wall", .CdnTypeName = "Walls"}},
    {"C-SLAB", {.Type = 1, .Thickness = 4.0, .Name = "Slab", .CdnTypeName = "Slabs"}},
    {"C-POST", {.Type = 2, .Height = 10.0, .Width = 12.0, .Name = "Post", .CdnTypeName = "Posts"}},
};

// Makes a 100 by 100 square whose left edge is at x, so its area is 10000. A parent of "0" marks
// an outline of its own; another UID makes the square a hole in that area.
quarvel_visualizer::domain::TakeoffPtr area(std::string uid, double x, std::string parent = "0") {
  auto takeoff = qv_test::takeoff_on(std::move(uid), "C-SLAB", {x, 0, x + 100, 0, x + 100, 100, x, 100});
  takeoff->ParentUID = std::move(parent);
  return takeoff;
}

// Reads the names in the order the traces were added, which is the drawing order the tests
// compare. get throws if a name is not a string.
std::vector<std::string> mesh_names(const qvv::Figure& fig) {
  std::vector<std::string> names;
  for (const auto& trace : fig["data"]) names.push_back(trace["name"].get<std::string>());
  return names;
}

// The takeoffs are listed out of drawing order on purpose. Holes are merged into the trace of
// T-OUT, which leaves two area traces, T-OUT and T-ORPHAN, ahead of the wall and the post.
// T-UNKNOWN has no condition and is dropped without a trace or a warning. The area in the name is
// that of the outline alone, 100 times 100, with the holes not taken off.
TEST(FigureTakeoffs, AreasThenWallsThenCountsWithHolesInTheirOutlines) {
  const BidTakeoffs takeoffs = {
      qv_test::takeoff_on("T-POST", "C-POST", {0, 500}),
      qv_test::takeoff_on("T-WALL", "C-WALL", {0, 400, 300, 400}),
      area("T-HOLE-1", 20, "T-OUT"),
      area("T-ISLE", 30, "T-HOLE-1"),  // inside a hole: drawn nowhere
      area("T-OUT", 0),
      area("T-HOLE-2", 60, "T-OUT"),
      area("T-ORPHAN", 300, "T-GONE"),  // its outline is not in the bid: drawn alone
      qv_test::takeoff_on("T-UNKNOWN", "C-NONE"),
  };
  // The capture has to exist before the run whose messages it collects. Its exact lists are
  // compared before the second run below, since that run happens while the capture is still alive.
  qs::LogCapture capture;
  qvv::Figure fig = qvv::make_figure();
  const auto result = qvv::process_takeoffs(fig, kConditions, takeoffs, true);
  EXPECT_EQ(mesh_names(fig),
            (std::vector<std::string>{"Slab (Area: 10000.00ft², Slabs)", "Slab (Area: 10000.00ft², Slabs)",
                                      "Wall (Walls)", "Post (Posts)"}));
  // The outline with its two holes: three rings of bottom and top points.
  EXPECT_EQ(fig["data"][0]["x"].size(), 24u);
  // One outline per drawn mesh. They come back in the result and are not in the figure's data,
  // which holds just the four meshes.
  EXPECT_EQ(result.all_outline_traces.size(), 4u);
  EXPECT_EQ(capture.messages(qs::LogLevel::WARNING),
            std::vector<std::string>{
                "Area takeoff T-ISLE left out of the figure: its parent area T-HOLE-1 is itself a hole"});
  // The counts are of things to draw and not of records: the five area takeoffs that have a
  // condition come down to two, because the holes belong to T-OUT and T-ISLE is left out.
  EXPECT_EQ(capture.messages(qs::LogLevel::DEBUG),
            (std::vector<std::string>{"Processing 2 elements of type 1", "Processing 1 elements of type 0",
                                      "Processing 1 elements of type 2"}));
  // legend_data is a variant that holds one map type or the other. No mode was passed, so the grey
  // map is expected, and the assertion guards the pointer before it is used.
  const auto* grey = std::get_if<qvv::ColorMap>(&result.legend_data);
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->keys(), (std::vector<std::string>{"Posts", "Slabs", "Walls"}));

  qvv::Figure no_outlines = qvv::make_figure();
  EXPECT_TRUE(qvv::process_takeoffs(no_outlines, kConditions, takeoffs, false).all_outline_traces.empty());
  EXPECT_EQ(no_outlines["data"].size(), 4u);
}

// The mode alone decides which map the result holds, even when no takeoff has a known condition
// and the map is empty. For the hierarchy, entries counts type names while the log line counts
// conditions; a single wall makes both 1.
TEST(FigureTakeoffs, ColourModesGiveTheirLegendData) {
  const BidTakeoffs takeoffs = {qv_test::takeoff_on("T-WALL", "C-WALL", {0, 0, 10, 0})};
  const BidTakeoffs unknown = {qv_test::takeoff_on("T-X", "C-NONE")};
  struct Case {
    const char* mode;
    const BidTakeoffs* takeoffs;
    bool hierarchical;
    std::size_t entries;
    const char* info;
  };
  const Case cases[] = {
      {"Solid Grayscale", &takeoffs, false, 1, "Using CdnType coloring with 1 material types"},
      {"solid", &takeoffs, false, 1, "Using CdnType coloring with 1 material types"},
      {"Solid", &takeoffs, true, 1, "Using hierarchical coloring with 1 unique conditions"},
      {"QUARVEL", &unknown, true, 0, "Using hierarchical coloring with 0 unique conditions"},
      {"Solid Grayscale", &unknown, false, 0, "Using CdnType coloring with 0 material types"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so that the first INFO message is the colouring line of this
    // run and not of an earlier one.
    qs::LogCapture capture;
    qvv::Figure fig = qvv::make_figure();
    const auto result = qvv::process_takeoffs(fig, kConditions, *c.takeoffs, true, c.mode);
    EXPECT_EQ(std::holds_alternative<qvv::HierarchyMap>(result.legend_data), c.hierarchical) << c.mode;
    // Both map types have a size, so one generic lambda covers whichever the variant holds.
    std::visit([&](const auto& map) { EXPECT_EQ(map.size(), c.entries) << c.mode; }, result.legend_data);
    EXPECT_EQ(capture.messages(qs::LogLevel::INFO).at(0), c.info) << c.mode;
  }
}

// A line appears at each full hundred and there is no closing line: 250 takeoffs report at 100
// (40%) and 200 (80%), and the last 50 go unreported.
TEST(FigureTakeoffs, ProgressIsLoggedEveryHundredTakeoffs) {
  const std::pair<std::size_t, std::vector<std::string>> cases[] = {
      {99, {}},
      {100, {"Processed 100/100 elements (100.0%)"}},
      {250, {"Processed 100/250 elements (40.0%)", "Processed 200/250 elements (80.0%)"}},
  };
  for (const auto& [count, lines] : cases) {
    BidTakeoffs takeoffs;
    // Takeoffs too short to draw are counted all the same.
    for (std::size_t n = 0; n < count; ++n)
      takeoffs.push_back(qv_test::takeoff_on("T-" + std::to_string(n), "C-POST", {}));
    qs::LogCapture capture;
    qvv::Figure fig = qvv::make_figure();
    qvv::process_takeoffs(fig, kConditions, takeoffs, true);
    auto info = capture.messages(qs::LogLevel::INFO);
    // The colouring line is logged before the progress lines, also when nothing is drawn, so there
    // is a first element to erase.
    info.erase(info.begin());  // the colouring line
    EXPECT_EQ(info, lines) << count;
  }
}

}  // namespace

namespace {

// The figure is filled beforehand with a trace, a legend setting and a hover mode, to show that
// the layout is merged into what is there and does not replace it.
TEST(FigureLayout, OneUpdateThatASecondCallLeavesAsItIs) {
  qvv::Figure fig = qvv::make_figure();
  fig["data"].push_back({{"type", "mesh3d"}});
  fig["layout"]["legend"] = {{"bgcolor", "pink"}};
  fig["layout"]["hovermode"] = "x";
  qvv::configure_figure_layout(fig, "Bid");
  const qvv::Figure once = fig;
  qvv::configure_figure_layout(fig, "Bid");
  // Comparing the dumped text makes the order of the keys count as well as their values.
  EXPECT_EQ(fig.dump(), once.dump());
  EXPECT_EQ(fig["data"], qvv::Figure::parse(R"([{"type":"mesh3d"}])"));
  // Keys not named keep their value and place; the legend's settings join its title.
  EXPECT_EQ(fig["layout"].begin().key(), "legend");
  EXPECT_EQ(fig["layout"]["hovermode"], "x");
  EXPECT_EQ(fig["layout"]["legend"]["bgcolor"], "pink");
  EXPECT_EQ(fig["layout"]["legend"]["title"]["text"], "Material Types");
  EXPECT_EQ(fig["layout"]["legend"]["itemwidth"], 30);
}

}  // namespace
