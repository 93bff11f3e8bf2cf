// Every export of takeoffs with unusual data, drawn as the 3D view draws them: holes that share a
// UID, numbers that are not finite or too large to compute with, and huge but finite solids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <regex>
#include <sstream>

#include "common/test_env.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/exporters/dxf_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/fbx_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/html_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/obj_exporter.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/plotly_renderer.hpp"
#include "visualization/exporters/export_fixture.hpp"
#include "visualization/exporters/export_folder.hpp"
#include "visualization/renderers/plotly_page.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace qs = quarvel_visualizer::support;
namespace fs = std::filesystem;
using quarvel_visualizer::domain::BidConditions;
using quarvel_visualizer::domain::BidTakeoffs;
using quarvel_visualizer::domain::ConditionRecord;

namespace {

// NaN compares unequal even to itself, so the tests feed it in as input and then judge messages
// and files, not the number.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row per exporter, so that a test loops over the formats and names the failing one through
// SCOPED_TRACE. The extension carries its dot, since it is appended straight to a bare file name.
struct Format {
  const char* name;
  const char* extension;
  const char* drawing;  // what the format's warnings call it
  // Hides the different option arguments of the exporters behind one signature. A true result
  // means the file was written; when nothing is left to draw the call throws NothingLeftToDraw.
  std::function<bool(const BidConditions&, const BidTakeoffs&, const std::string&)> entry;
};

const Format kFormats[] = {
    {"OBJ", ".obj", "export",
     [](const auto& c, const auto& t, const auto& p) { return qvv::export_as_obj(c, t, p, {"Solid"}); }},
    {"FBX", ".fbx", "export",
     [](const auto& c, const auto& t, const auto& p) { return qvv::export_as_fbx(c, t, p, {"Solid"}); }},
    {"DXF", ".dxf", "export",
     [](const auto& c, const auto& t, const auto& p) { return qvv::export_as_dxf(c, t, p, {"Solid"}); }},
    {"HTML", ".html", "figure",
     [](const auto& c, const auto& t, const auto& p) {
       return qvv::export_as_html(c, t, p, {.color_mode = "Solid"});
     }},
};

// What a file holds of the drawing: all of it but what differs between two exports of the same
// takeoffs (the FBX file's creation time, the page's plot id).
std::string drawing_in(const Format& format, const fs::path& file) {
  const std::string text = qv_test::read_file(file);
  // The name is a C string, so it is wrapped in std::string to compare characters and not
  // pointers.
  if (std::string(format.name) == "HTML") {
    const qv_test::PlotlyPage page = qv_test::read_plotly_page(text);
    return page.data.dump() + page.layout.dump();
  }
  if (std::string(format.name) != "FBX") return text;
  // Static, so the pattern is compiled once. The first alternative stops before the carriage
  // return and the second matches numeric fields indented by two tabs: "\t\tHour: 14" is cut out
  // while its line end stays, which leaves two exports made at different moments equal.
  static const std::regex clock_lines(
      "; Creation time: [^\r]*|\t\t(Year|Month|Day|Hour|Minute|Second|Millisecond): \\d+");
  return std::regex_replace(text, clock_lines, "");
}

// The drawing of `bid` in `format`, written into the folder `name` of `dir` (the file names are
// the same in each, since an OBJ file names its material file).
std::string exported_drawing(const Format& format, const qv_test::ExportBid& bid,
                             const qv_test::ExportFolder& dir, const std::string& name) {
  // Succeeds when the folder is already there, which happens whenever a test exports again under
  // the same name, as the "with" folder does for each bad takeoff.
  fs::create_directories(dir / name);
  const fs::path path = dir / name / (std::string("bid") + format.extension);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed export is recorded
  // here and the function goes on.
  EXPECT_TRUE(format.entry(bid.conditions, bid.takeoffs, path.string())) << format.name << " " << name;
  // A missing file gives an empty string, so the comparison in the caller fails with a readable
  // message and no attempt is made to read the file.
  return fs::exists(path) ? drawing_in(format, path) : "";
}

// A 400 by 300 outline with two holes inside it. The outline's UID is the letter O, which the
// holes name as their parent; its own parent is the digit "0", the mark of a takeoff without a
// parent.
qv_test::ExportBid slab_with_two_holes(const std::string& first_hole_uid,
                                       const std::string& second_hole_uid) {
  qv_test::ExportBid bid;
  bid.conditions.insert_or_assign("C-SLAB",
                                  ConditionRecord{.Type = 1, .Thickness = 4.0, .CdnTypeName = "Slabs"});
  const auto area = [](std::string uid, std::vector<double> position, std::string parent) {
    return qv_test::make_takeoff({.UID = std::move(uid),
                                  .BidConditionUID = "C-SLAB",
                                  .Position = qv_test::positions(std::move(position)),
                                  .ParentUID = std::move(parent)});
  };
  // The holes differ in place and size (50 by 50 and 60 by 70), so cutting one of them twice and
  // the other not at all would change the drawing.
  bid.takeoffs = {area("O", {0, 0, 400, 0, 400, 300, 0, 300}, "0"),
                  area(first_hole_uid, {50, 50, 100, 50, 100, 100, 50, 100}, "O"),
                  area(second_hole_uid, {200, 50, 260, 50, 260, 120, 200, 120}, "O")};
  return bid;
}

// The drawing with distinct UIDs is the reference: sharing a UID must neither lose a hole nor cut
// one twice. The comparison would also fail if a hole's UID were written into the compared text.
TEST(UnusualTakeoffExports, TwoHolesThatShareAUidAreEachCutOnceAsWithTwoUids) {
  qv_test::ExportFolder dir;
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::string distinct = exported_drawing(format, slab_with_two_holes("H1", "H2"), dir, "distinct");
    EXPECT_EQ(exported_drawing(format, slab_with_two_holes("H", "H"), dir, "shared"), distinct);
  }
}

// A takeoff that no drawing can make a solid of, added to the small bid.
struct BadTakeoff {
  const char* name;
  // A plain function pointer, which the captureless lambdas of the table convert to. It builds a
  // new bid at each call, so a test may remove takeoffs from its copy without touching other rows.
  qv_test::ExportBid (*bid_with_it)();
  const char* warning;  // with "%s" for what the format calls its drawing
};

// Position holds the start, the end and a third point of the arc as x, y pairs, and optionally a
// seventh number, the radius. The bad takeoff goes in last, which lets a test reach it with
// back().
qv_test::ExportBid bid_with_arc(std::vector<double> position) {
  qv_test::ExportBid bid = qv_test::small_export_bid();
  bid.takeoffs.push_back(qv_test::make_takeoff({.UID = "T-BAD",
                                                .BidConditionUID = "C-ARCW-0004",
                                                .Position = qv_test::positions(std::move(position)),
                                                .Rotation = 0.0,
                                                .Curve = 0,
                                                .ParentUID = "0"}));
  return bid;
}

// Two kinds of failure with their own wording: a NaN is refused as not finite, while 1e200 is a
// valid double whose use overflows. The bracketed text of the latter is the system's message for
// ERANGE. Each warning has exactly one "%s", which with_drawing depends on.
const BadTakeoff kBadTakeoffs[] = {
    {"an arc wall with a NaN coordinate",
     [] {
       return bid_with_arc({400, 400, kNaN, 400, 500, 450});
     },
     "Takeoff T-BAD of condition C-ARCW-0004 left out of the %s: its Position holds a number that is not "
     "finite"},
    {"an arc wall with a coordinate of 1e200",
     [] {
       // Finite in itself, but a squared length of this size would be 1e400, beyond the largest
       // double of about 1.8e308.
       return bid_with_arc({1e200, 400, 600, 400, 500, 450});
     },
     "Takeoff T-BAD of condition C-ARCW-0004 left out of the %s: its numbers are too large to compute with "
     "(Numerical result out of range)"},
    {"an arc wall with a NaN radius",
     [] {
       // The six coordinates are good here, so the check for finite numbers has to reach the
       // seventh as well.
       return bid_with_arc({400, 400, 600, 400, 500, 450, kNaN});
     },
     "Takeoff T-BAD of condition C-ARCW-0004 left out of the %s: its Position holds a number that is not "
     "finite"},
    {"an arc wall with a radius of 1e200",
     [] {
       return bid_with_arc({400, 400, 600, 400, 500, 450, 1e200});
     },
     "Takeoff T-BAD of condition C-ARCW-0004 left out of the %s: its numbers are too large to compute with "
     "(Numerical result out of range)"},
    {"a hole with a NaN coordinate (its outline keeps its other hole)",
     [] {
       // The parent is the fixture's slab and not "0", so here the slab must still be drawn as if
       // this hole had not been given.
       qv_test::ExportBid bid = qv_test::small_export_bid();
       bid.takeoffs.push_back(
           qv_test::make_takeoff({.UID = "T-BAD",
                                  .BidConditionUID = "C-SLAB-0001",
                                  .Position = qv_test::positions({250, 100, kNaN, 100, 300, 200, 250, 200}),
                                  .ParentUID = "T-SLAB"}));
       return bid;
     },
     "Takeoff T-BAD of condition C-SLAB-0001 left out of the %s: its Position holds a number that is not "
     "finite"},
};

// Picks the warnings that mention the UID, in the order they were logged, so that the fixture's
// own warning about its island does not disturb an exact comparison.
std::vector<std::string> warnings_naming(const qs::LogCapture& capture, const std::string& uid) {
  std::vector<std::string> warnings;
  for (const std::string& message : capture.messages(qs::LogLevel::WARNING)) {
    if (message.find(uid) != std::string::npos) warnings.push_back(message);
  }
  return warnings;
}

// Fills in the format's word, so "left out of the %s" becomes "left out of the figure" for HTML. A
// text without "%s" would make replace throw std::out_of_range, since find then gives npos.
std::string with_drawing(const char* warning, const Format& format) {
  std::string text = warning;
  return text.replace(text.find("%s"), 2, format.drawing);
}

TEST(UnusualTakeoffExports, ATakeoffTheViewCannotDrawIsLeftOutWithAWarningAndTheRestIsExported) {
  qv_test::ExportFolder dir;
  for (const Format& format : kFormats) {
    // The lambda is called on the spot so that its log capture ends before the loop starts
    // captures of its own. One reference drawing per format serves all the bad takeoffs.
    const std::string without = [&] {
      const qs::LogCapture quiet;  // the fixture's island is left out with a warning of its own
      return exported_drawing(format, qv_test::small_export_bid(), dir, "without");
    }();
    for (const BadTakeoff& bad : kBadTakeoffs) {
      SCOPED_TRACE(std::string(format.name) + ", " + bad.name);
      // Has to exist before the export below, whose messages the later checks read; a new one per
      // row keeps the rows apart.
      const qs::LogCapture capture;
      EXPECT_EQ(exported_drawing(format, bad.bid_with_it(), dir, "with"), without);
      // Comparing the whole list also catches a takeoff that is reported twice.
      EXPECT_EQ(warnings_naming(capture, "T-BAD"),
                (std::vector<std::string>{with_drawing(bad.warning, format)}));
      EXPECT_EQ(capture.messages(qs::LogLevel::ERROR), std::vector<std::string>{});
    }
  }
}

TEST(UnusualTakeoffExports, WhenEveryTakeoffIsLeftOutNothingIsWrittenAndTheCallerHearsOfNoData) {
  qv_test::ExportFolder dir;
  for (const Format& format : kFormats) {
    for (const BadTakeoff& bad : kBadTakeoffs) {
      SCOPED_TRACE(std::string(format.name) + ", " + bad.name);
      qv_test::ExportBid bid = bad.bid_with_it();
      if (bid.takeoffs.back()->ParentUID != "0") continue;  // a hole: its outline is still drawn
      // Keeps the bad takeoff alone while the conditions stay complete, so the lack of anything to
      // draw comes from the takeoff and not from a missing condition.
      std::erase_if(bid.takeoffs, [](const auto& t) { return t->UID != "T-BAD"; });
      ASSERT_EQ(bid.takeoffs.size(), 1u);
      const qs::LogCapture capture;
      const fs::path path = dir / (std::string("nothing") + format.extension);
      // The caller learns of the empty result by exception, not by a false return value.
      EXPECT_THROW(format.entry(bid.conditions, bid.takeoffs, path.string()), qvv::NothingLeftToDraw);
      EXPECT_FALSE(fs::exists(path));
      EXPECT_EQ(warnings_naming(capture, "T-BAD"),
                (std::vector<std::string>{with_drawing(bad.warning, format)}));
      // The order counts: the summary must come last, after the warning that names the takeoff.
      // The check for an empty list keeps back() from being called on nothing, because the EXPECT
      // before it does not stop the test.
      const std::vector<std::string> warnings = capture.messages(qs::LogLevel::WARNING);
      EXPECT_EQ(warnings.empty() ? "" : warnings.back(), format.name == std::string("HTML")
                                                             ? "No exportable elements found for HTML export"
                                                             : "No exportable elements found for exporter");
    }
  }
  // Looks at the whole folder, so a side file such as an OBJ material file would be noticed too,
  // not just the main path.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(UnusualTakeoffExports, APageForTheBrowserOfNothingLeftToDrawLeavesNoTemporaryFile) {
  // The page is written while its traces are made, so its temporary file exists before the
  // takeoffs are known to give nothing.
  qv_test::ExportFolder dir;
  // The pointer from getenv may not survive the setenv below, so the value is copied first; later
  // the pointer is used just to tell an unset variable from a set one. TMPDIR is where POSIX
  // programs look for the temporary folder, and pointing it at an empty one makes any leftover
  // visible.
  const char* previous = std::getenv("TMPDIR");
  const std::string kept = previous ? previous : "";
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  std::vector<fs::path> opened;
  // Records the page instead of starting a browser. The lambda refers to a local vector, so it
  // must be taken out again before the test ends.
  qvv::set_browser_opener([&](const fs::path& path) { opened.push_back(path); });
  qv_test::ExportBid bid = kBadTakeoffs[0].bid_with_it();
  std::erase_if(bid.takeoffs, [](const auto& t) { return t->UID != "T-BAD"; });
  {
    const qs::LogCapture quiet;
    EXPECT_THROW(qvv::visualize_with_plotly(bid.conditions, bid.takeoffs), qvv::NothingLeftToDraw);
  }
  qvv::set_browser_opener(nullptr);
  if (previous) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(opened, std::vector<fs::path>{});
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The normals of an FBX file, three numbers each.
std::vector<double> fbx_normals(const std::string& text) {
  // Each "Normals: *" marker is followed by a list that starts after "a: " (three characters) and
  // runs to the carriage return: "a: 0,0,1\r" adds 0, 0 and 1. Searching on from at + 1 moves past
  // the marker just handled.
  std::vector<double> normals;
  const std::string marker = "Normals: *";
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    const std::size_t list = text.find("a: ", at) + 3;
    std::istringstream numbers(text.substr(list, text.find('\r', list) - list));
    for (std::string number; std::getline(numbers, number, ',');) normals.push_back(std::stod(number));
  }
  return normals;
}

// Sides of 1e200 are representable, but a plain cross product of two of them is 1e400, which is
// infinity, and would give useless normals.
TEST(UnusualTakeoffExports, HugeButFiniteSolidsGiveFiniteNumbersAndUnitNormals) {
  qv_test::ExportBid bid;
  bid.conditions = {
      {"C-SLAB", ConditionRecord{.Type = 1, .Thickness = 4.0, .CdnTypeName = "Slabs"}},
      {"C-WALL", ConditionRecord{.Type = 0, .Thickness = 8.0, .Height = 96.0, .CdnTypeName = "Walls"}},
      {"C-POST",
       ConditionRecord{.Type = 2, .Height = 10.0, .Width = 12.0, .CdnTypeName = "Posts", .Shape = 1}},
  };
  // Near 1e200 neighbouring doubles lie about 1e184 apart, so the 12 wide post collapses: adding 6
  // to its centre changes nothing. That is where sides without a direction come from.
  bid.takeoffs = {qv_test::takeoff_on("T-SLAB", "C-SLAB", {0, 0, 1e200, 0, 1e200, 1e200, 0, 1e200}),
                  qv_test::takeoff_on("T-WALL", "C-WALL", {-1e200, 0, 1e200, 1e200}),
                  qv_test::takeoff_on("T-POST", "C-POST", {1e200, -1e200})};
  qv_test::ExportFolder dir;  // which finds no "nan" or "inf" in any file
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    EXPECT_FALSE(exported_drawing(format, bid, dir, "huge").empty());
  }
  const std::vector<double> normals = fbx_normals(qv_test::read_file(dir / "huge" / "bid.fbx"));
  // Without this stop, a marker that no longer matches the file would let the loop below pass
  // without checking anything.
  ASSERT_FALSE(normals.empty());
  for (std::size_t i = 0; i + 2 < normals.size(); i += 3) {
    const double length = std::hypot(normals[i], normals[i + 1], normals[i + 2]);
    // A side that the doubles cannot tell from a point has no direction: a zero normal.
    EXPECT_TRUE(length == 0.0 || std::abs(length - 1.0) < 1e-5) << "normal " << i / 3 << ": " << length;
  }
}

}  // namespace
