// The exported page read back: its structure, the three arguments of its Plotly.newPlot call, the
// escaping of hostile names, and the export's results and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/child_process.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/exporters/html_exporter.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/plotly_renderer.hpp"
#include "visualization/exporters/export_folder.hpp"
#include "visualization/exporters/export_report.hpp"
#include "visualization/exporters/html_fixture.hpp"
#include "visualization/renderers/plotly_page.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace qs = quarvel_visualizer::support;
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using Keys = std::vector<std::string>;

namespace {

// Exports the fixture bid to the path and parses what was written, so the tests see the file and
// not the exporter's own data. A gtest ASSERT needs a void function, so a failed export is only
// recorded here and the read still follows.
qv_test::PlotlyPage export_page(const fs::path& path, const qvv::HtmlExportOptions& options = {}) {
  const auto bid = qv_test::hostile_names_bid();
  EXPECT_TRUE(qvv::export_as_html(bid.conditions, bid.takeoffs, path.string(), options));
  return qv_test::read_plotly_page(qv_test::read_file(path));
}

// A trace without a "name" key, such as an outline, is listed as "-". That keeps one entry per
// trace, so positions in the result match positions in the data.
std::vector<std::string> names_of(const Json& data) {
  std::vector<std::string> names;
  for (const Json& trace : data) names.push_back(trace.value("name", std::string("-")));
  return names;
}

// The key lists are compared as vectors, so a missing, extra or moved key fails a test. A key
// added to a trace has to be added here at the same position.
const Keys kMeshKeys = {
    "x",        "y",           "z",    "i",         "j",       "k",          "color",
    "opacity",  "flatshading", "name", "hoverinfo", "visible", "customdata", "lightposition",
    "lighting", "type"};
// Outlines carry no "name"; they have "showlegend" instead, and names_of gives "-" for them.
const Keys kOutlineKeys = {"x", "y", "z", "mode", "line", "hoverinfo", "showlegend", "type"};
const Keys kFlatLegendKeys = {"x", "y", "z", "mode", "marker", "name", "visible", "type"};
// The flat legend's keys plus "legendgroup" and "showlegend", which tie a type's header and its
// conditions together.
const Keys kGroupedLegendKeys = {"x",    "y",           "z",          "mode",    "marker",
                                 "name", "legendgroup", "showlegend", "visible", "type"};

TEST(HtmlPage, IsPlainAsciiWithTheStructureOfAPlotlyPage) {
  qv_test::ExportFolder dir;
  const auto page = export_page(dir / "bid.html");
  const std::string html = qv_test::read_file(dir / "bid.html");
  // The cast matters where char is signed: a byte of 0x80 or more would be negative there, and so
  // below 0x80, and the check would pass for it.
  EXPECT_TRUE(
      std::all_of(html.begin(), html.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_EQ(page.masked,
            "<html>\n<head><meta charset=\"utf-8\" /></head>\n<body>\n<div>\n"
            "<script type=\"text/javascript\">window.PlotlyConfig = {MathJaxConfig: 'local'};</script>\n"
            "<script charset=\"utf-8\" src=\"https://cdn.plot.ly/plotly-3.2.0.min.js\" "
            "integrity=\"sha256-iZ2u/oU2wf/vDbl/ChcX93WgbBRSBvUO6N413hDz7xM=\" "
            "crossorigin=\"anonymous\"></script>\n"
            "<div id=\"<ID>\" class=\"plotly-graph-div\" style=\"height:100%; width:100%;\"></div>\n"
            "<script type=\"text/javascript\">\nwindow.PLOTLYENV = window.PLOTLYENV || {};\n"
            "if (document.getElementById(\"<ID>\")) {\nPlotly.newPlot(\"<ID>\", <JSON>, <JSON>, <JSON>);\n}\n"
            "</script>\n</div>\n</body>\n</html>\n");
  // A version-4 UUID, new for every page.
  EXPECT_EQ(page.div_id[14], '4');
  // Character 19 opens the fourth group of the UUID (8 + 1 + 4 + 1 + 4 + 1 = 19). Its top two bits
  // are the variant, binary 10, which leaves 8, 9, a or b.
  EXPECT_NE(std::string("89ab").find(page.div_id[19]), std::string::npos);
  EXPECT_NE(export_page(dir / "again.html").div_id, page.div_id);
}

TEST(HtmlPage, HostileNamesStayInsideTheirStrings) {
  qv_test::ExportFolder dir;
  const auto page = export_page(dir / "bid.html", {.color_mode = "Solid"});
  const std::string html = qv_test::read_file(dir / "bid.html");
  // Only the page's own elements are in the page as markup.
  const auto masked_markup = std::count(page.masked.begin(), page.masked.end(), '<') - 6;  // <ID>, <JSON>
  // In the masked text the id stands three times and the JSON arguments three times, which makes
  // the six "<" taken off above. What remains are the page's own tags, so one unescaped "<" from a
  // name would make the counts differ.
  EXPECT_EQ(std::count(html.begin(), html.end(), '<'), masked_markup);
  // The slab's type name holds this opener. Inside a script element, "<!--" followed by "<script"
  // makes an HTML parser pass over the next script end tag, so the opener must not appear raw.
  EXPECT_EQ(html.find("<!--"), std::string::npos);
  EXPECT_NE(html.find(R"(Slab \u003c\u002fscript\u003e\u003cscript\u003ealert(1)\u003c\u002fscript\u003e)"),
            std::string::npos);
  EXPECT_NE(html.find(R"(Wall \"8\\\" \u2028 next)"), std::string::npos);
  // U+1F6AA lies beyond four hex digits, so it becomes a surrogate pair: less 0x10000 it is
  // 0xF6AA, whose upper ten bits 0x3D give d83d and whose lower ten bits 0x2AA give deaa.
  EXPECT_NE(html.find(R"(Door \ud83d\udeaa)"), std::string::npos);
  // Read back, every name is the condition's own.
  const auto names = names_of(page.data);
  // In "Solid" mode a drawn condition is named twice: by its mesh, with details in brackets after
  // the name, and by its own legend entry behind an arrow.
  for (const std::string& name : {qv_test::kSlabName, qv_test::kWallName, qv_test::kDoorName}) {
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const auto& n) {
      return n.starts_with(name + " (");
    })) << name;
    EXPECT_TRUE(std::count(names.begin(), names.end(), "  \u21b3 " + name)) << name;
  }
  EXPECT_TRUE(std::count(names.begin(), names.end(), "<b>" + qv_test::kSlabType + "</b>"));
}

TEST(HtmlPage, TracesStandMeshesThenOutlinesThenLegendWithExactKeys) {
  qv_test::ExportFolder dir;
  const auto page = export_page(dir / "bid.html");
  // Three meshes, three outlines and three legend entries. The hole is part of the slab's mesh,
  // and the two conditions that draw nothing add no trace. The count is asserted because the loop
  // below indexes up to 8.
  ASSERT_EQ(page.data.size(), 9u);
  // Meshes stand as the fixture lists its conditions (slab, wall, door), although the wall's
  // takeoff comes first; the legend is sorted by type name. The area is the slab's outer outline,
  // 400 * 300 = 120000, without deducting the 100 by 100 hole.
  const std::vector<std::string> expected_names = {
      qv_test::kSlabName + " (Area: 120000.00ft\u00b2, " + qv_test::kSlabType + ")",
      qv_test::kWallName + " (Walls)",
      qv_test::kDoorName + " (Doors)",
      "-",
      "-",
      "-",
      "Doors",
      qv_test::kSlabType,
      "Walls"};
  EXPECT_EQ(names_of(page.data), expected_names);
  for (std::size_t t = 0; t < 3; ++t) {
    EXPECT_EQ(qv_test::keys_of(page.data[t]), kMeshKeys) << t;
    EXPECT_EQ(page.data[t]["type"], "mesh3d");
    EXPECT_EQ(page.data[t]["customdata"].size(), 1u);
    EXPECT_EQ(qv_test::keys_of(page.data[t + 3]), kOutlineKeys) << t;
    EXPECT_EQ(page.data[t + 3]["type"], "scatter3d");
    EXPECT_EQ(qv_test::keys_of(page.data[t + 6]), kFlatLegendKeys) << t;
  }
  EXPECT_EQ(page.data[0]["customdata"], Json::array({qv_test::kSlabType}));
  // The slab's outline runs round its outline and its hole: 16 edges of three entries each.
  EXPECT_EQ(page.data[3]["x"].size() % 3, 0u);
  // An edge is written as start, end, null. The null at index 2 is a gap, which stops plotly from
  // joining the end of one edge to the start of the next.
  EXPECT_TRUE(page.data[3]["x"][2].is_null());
  // Three equal channels, so a grey: with the default options the entry does not take the door's
  // own #0000ff, which the "Solid" mode shows.
  EXPECT_EQ(page.data[6]["marker"], Json::parse(R"({"size":10,"color":"#4c4c4c"})"));
}

TEST(HtmlPage, LegendsInEachColourMode) {
  struct Case {
    const char* color_mode;
    bool show_outlines;
    std::vector<std::string> legend_names;
  };
  const std::string arrow = "  \u21b3 ";
  // An unknown mode gives the same flat legend as "Solid Grayscale", one entry per type. "Solid"
  // and "QUARVEL" list the conditions under a bold type header, including "Nowhere" and "Paint",
  // which draw nothing. Types are sorted, and so are the conditions within each type.
  const Case cases[] = {
      {"Solid Grayscale", true, {"Doors", qv_test::kSlabType, "Walls"}},
      {"no such mode", false, {"Doors", qv_test::kSlabType, "Walls"}},
      {"Solid",
       true,
       {"<b>Doors</b>", arrow + qv_test::kDoorName, arrow + "Nowhere", "<b>" + qv_test::kSlabType + "</b>",
        arrow + "Paint", arrow + qv_test::kSlabName, "<b>Walls</b>", arrow + qv_test::kWallName}},
      {"QUARVEL",
       false,
       {"<b>Doors</b>", arrow + qv_test::kDoorName, arrow + "Nowhere", "<b>" + qv_test::kSlabType + "</b>",
        arrow + "Paint", arrow + qv_test::kSlabName, "<b>Walls</b>", arrow + qv_test::kWallName}},
  };
  qv_test::ExportFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color_mode);
    const auto page =
        export_page(dir / "bid.html", {.show_outlines = c.show_outlines, .color_mode = c.color_mode});
    // The legend follows the three meshes and, when they are shown, the three outlines. "Solid"
    // with outlines thus has 6 + 8 = 14 traces.
    const std::size_t legend_start = c.show_outlines ? 6 : 3;
    // Must stop the test on a mismatch, since the iterator range below would be invalid if there
    // were fewer traces than legend_start.
    ASSERT_EQ(page.data.size(), legend_start + c.legend_names.size());
    const Json legend(page.data.begin() + static_cast<std::ptrdiff_t>(legend_start), page.data.end());
    EXPECT_EQ(names_of(legend), c.legend_names);
    if (c.legend_names.front().starts_with("<b>")) {
      EXPECT_EQ(qv_test::keys_of(legend[0]), kGroupedLegendKeys);
      // The raw string needs its own delimiter j because the colour ends in a bracket and a quote,
      // which would close a plain raw string early.
      EXPECT_EQ(legend[0]["marker"],
                Json::parse(R"j({"size":12,"color":"rgba(100,100,100,0.3)","symbol":"square"})j"));
      EXPECT_EQ(legend[0]["legendgroup"], "Doors");
      EXPECT_EQ(qv_test::keys_of(legend[1]), kGroupedLegendKeys);
      EXPECT_EQ(legend[1]["marker"], Json::parse(R"({"size":8,"color":"#0000ff"})"));
      // The legend marker and the door's mesh share one colour. ColorFill holds blue in its high
      // byte, so the fixture's 0xFF0000 comes out as #0000ff.
      EXPECT_EQ(page.data[2]["color"], "#0000ff");
    } else {
      EXPECT_EQ(qv_test::keys_of(legend[0]), kFlatLegendKeys);
    }
    // A single null coordinate gives plotly an entry to list in the legend but no point to draw in
    // the scene.
    for (const Json& entry : legend) EXPECT_EQ(entry["x"], Json::array({nullptr}));
  }
}

TEST(HtmlPage, LayoutAndConfigurationAsPlotlyTakesThem) {
  qv_test::ExportFolder dir;
  const auto page =
      export_page(dir / "bid.html", {.title = "P - A + B", .project_name = "Tower A/B: Phase 1"});
  EXPECT_EQ(qv_test::keys_of(page.layout), (Keys{"scene", "title", "legend", "template", "paper_bgcolor",
                                                 "plot_bgcolor", "margin", "autosize", "uirevision"}));
  EXPECT_EQ(page.layout["title"], Json::parse(R"({"text":"P - A + B"})"));
  EXPECT_EQ(
      page.layout["legend"],
      Json::parse(R"j({"title":{"text":"Material Types"},"yanchor":"top","y":0.99,"xanchor":"right","x":0.99,
                            "bordercolor":"rgba(0,0,0,0)","borderwidth":0,"itemsizing":"constant","itemwidth":30})j"));
  EXPECT_EQ(page.layout["margin"], Json::parse(R"({"l":0,"r":0,"t":50,"b":0,"pad":0})"));
  EXPECT_EQ(qv_test::keys_of(page.layout["scene"]),
            (Keys{"xaxis", "yaxis", "zaxis", "bgcolor", "aspectmode", "dragmode", "camera"}));
  const Json axis = Json::parse(R"j({"showgrid":true,"gridcolor":"rgba(220,220,220,0.5)","zeroline":false,
                                     "showticklabels":false,"title":{"text":""}})j");
  for (const char* name : {"xaxis", "yaxis", "zaxis"}) EXPECT_EQ(page.layout["scene"][name], axis) << name;
  EXPECT_EQ(page.layout["scene"]["camera"], Json::parse(R"({"projection":{"type":"perspective"}})"));
  EXPECT_EQ(qv_test::keys_of(page.layout["template"]), Keys{"layout"});
  // The page takes its size from a div of 100% by 100% together with "autosize", so the template
  // must not bring in a fixed width or height.
  EXPECT_FALSE(page.layout["template"]["layout"].contains("width"));
  EXPECT_FALSE(page.layout["template"]["layout"].contains("height"));

  // The image's file name is the project name with "/" and ":" turned into "_", while the title
  // checked above keeps its text as given.
  EXPECT_EQ(page.config, Json::parse(R"({"displayModeBar":true,"displaylogo":false,"scrollZoom":true,
      "responsive":true,"fillFrame":true,"frameMargins":0,"sendData":true,"showSendToCloud":false,
      "modeBarButtonsToRemove":["sendDataToCloud","select2d","lasso2d"],
      "toImageButtonOptions":{"format":"png","filename":"Tower A_B_ Phase 1","height":1200,"width":1600,"scale":3}})"));
}

// Parsed values cannot show this, because nlohmann's comparison takes 1 and 1.0 as equal. The test
// therefore searches the raw text of the page.
TEST(HtmlPage, NumbersKeepTheirIntegerOrRealForm) {
  qv_test::ExportFolder dir;
  export_page(dir / "bid.html");
  const std::string html = qv_test::read_file(dir / "bid.html");
  // The commas at the ends are part of the check: "size":10, does not match 10.0, as "size":10
  // alone would.
  for (const char* text :
       {R"("opacity":1.0,)", R"("lightposition":{"x":0,"y":0,"z":0})",
        R"("lighting":{"ambient":1.0,"diffuse":0.0,"specular":0.0,"roughness":1.0,"fresnel":0.0})",
        R"("line":{"color":"black","width":2})", R"("marker":{"size":10,)", R"("y":0.99,)", R"("x":0.99,)",
        R"("frameMargins":0,)", R"("i":[)", R"("flatshading":false,)"}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
}

TEST(HtmlPage, DownloadNameComesFromTheProjectName) {
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "quarvel_visualization"},
      {"", "quarvel_visualization"},
      {"Tower A/B: Phase 1", "Tower A_B_ Phase 1"},
      {R"(a\b"c*d?e<f>g|h.i j)", "a_b_c_d_e_f_g_h.i j"},
  };
  for (const auto& [project_name, expected] : cases) {
    EXPECT_EQ(qvv::export_filename(project_name), expected) << project_name.value_or("(none)");
  }
}

TEST(HtmlExport, WithoutExportableTakeoffsWarnsAndWritesNothing) {
  using quarvel_visualizer::domain::ConditionRecord;
  const quarvel_visualizer::domain::BidConditions conditions = {
      {"C-ODD", ConditionRecord{.Type = 3, .Name = "Odd"}}};
  struct Case {
    const char* name;
    quarvel_visualizer::domain::BidTakeoffs takeoffs;
  };
  const Case cases[] = {
      {"no takeoffs", {}},
      {"unknown condition", {qv_test::takeoff_on("T-1", "C-NONE")}},
      {"condition of type 3", {qv_test::takeoff_on("T-1", "C-ODD")}},
      {"no condition uid", {qv_test::takeoff_on("T-1", "")}},
  };
  qv_test::ExportFolder dir;
  for (const Case& c : cases) {
    // A new capture for each case, so that the comparison with exactly one warning does not count
    // those of earlier cases.
    qs::LogCapture capture;
    EXPECT_FALSE(qvv::export_as_html(conditions, c.takeoffs, (dir / "page.html").string())) << c.name;
    EXPECT_EQ(capture.messages(qs::LogLevel::WARNING),
              std::vector<std::string>{"No exportable elements found for HTML export"})
        << c.name;
    EXPECT_TRUE(fs::is_empty(dir.path())) << c.name;
  }
}

TEST(HtmlExport, SuccessIsLoggedWithThePath) {
  qv_test::ExportFolder dir;
  const auto bid = qv_test::hostile_names_bid();
  qs::LogCapture capture;
  const std::string path = (dir / "bid.html").string();
  ASSERT_TRUE(qvv::export_as_html(bid.conditions, bid.takeoffs, path));
  const auto info = capture.messages(qs::LogLevel::INFO);
  EXPECT_EQ(info.back(), "HTML export completed: " + path);
  EXPECT_NE(std::find(info.begin(), info.end(), "Saving Plotly visualization to " + path), info.end());
  EXPECT_EQ(std::count(info.begin(), info.end(), "Opening Plotly visualization in browser"), 0);
  const auto page = qv_test::read_plotly_page(qv_test::read_file(path));
  EXPECT_EQ(page.layout["title"]["text"], "3D Visualization");
  // With the options left at their defaults the name is "Project", not the "quarvel_visualization"
  // that export_filename gives for a missing name.
  EXPECT_EQ(page.config["toImageButtonOptions"]["filename"], "Project");
  EXPECT_EQ(fs::directory_iterator(dir.path())->path(), fs::path(path));  // no temporary left
}

TEST(HtmlExport, AFailedWriteLeavesNoPageAndAnEarlierOneUnchanged) {
  struct Case {
    const char* name;
    std::string target;  // under the folder
    qv_test::ChildLimits limits;
    const char* reason;
  };
  // The reasons are the operating system's own error texts. The full-disk case works through a
  // file size limit of 4096 bytes, so the fixture's page has to stay longer than that for the
  // write to fail.
  const Case cases[] = {
      {"missing folder", "missing/bid.html", {}, "No such file or directory"},
      {"folder at the path", "taken", {}, "Is a directory"},
      {"full disk", "bid.html", qv_test::ChildLimits::file_size_at_most(4096), "File too large"},
      {"empty path", "", {}, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv_test::ExportFolder dir;
    fs::create_directory(dir / "taken");
    qv_test::write_file(dir / "bid.html", "earlier page");
    // An empty target is passed on as it is; joined to the folder, it would name the folder itself
    // and test another failure.
    const std::string target = c.target.empty() ? "" : (dir / c.target).string();
    // The export runs in a child process so that the case's limits do not bind the test program.
    // The report is text: the result on the first line, then the logged error with its reason.
    const std::string report = qv_test::export_report_in_child(
        [&] {
          const auto bid = qv_test::hostile_names_bid();
          return qvv::export_as_html(bid.conditions, bid.takeoffs, target);
        },
        c.limits);
    EXPECT_TRUE(report.starts_with("false\nError exporting to HTML\n")) << report;
    EXPECT_NE(report.find(c.reason), std::string::npos) << report;
    EXPECT_EQ(qv_test::read_file(dir / "bid.html"), "earlier page");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    // Directory iteration has no fixed order, hence the sort. The exact list also shows that no
    // temporary file stayed behind and that the "missing" folder was not created.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bid.html", "taken"}));
    EXPECT_TRUE(fs::is_empty(dir / "taken"));
  }
}

TEST(PlotlyFigure, WithoutAPathWritesATemporaryPageAndOpensItsAbsolutePath) {
  std::vector<fs::path> opened;
  // The opener outlives this call and holds a reference to the local vector, so it must be cleared
  // again before the test ends.
  qvv::set_browser_opener([&](const fs::path& path) { opened.push_back(path); });
  const auto bid = qv_test::hostile_names_bid();
  qs::LogCapture capture;
  qvv::visualize_with_plotly(bid.conditions, bid.takeoffs);
  qvv::set_browser_opener(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  const fs::path page = opened[0];
  EXPECT_TRUE(page.is_absolute());
  EXPECT_EQ(page.parent_path(), fs::temp_directory_path());
  EXPECT_TRUE(page.filename().string().starts_with("tmp"));
  EXPECT_EQ(page.extension(), ".html");
  EXPECT_NO_THROW(qv_test::read_plotly_page(qv_test::read_file(page)));
  // The project's data in the shared temporary folder: only its owner may read it.
  const auto mode = static_cast<unsigned>(fs::status(page).permissions());
  // 0600 is read and write for the owner and nothing for group or others.
  EXPECT_EQ(mode, 0600u) << "its mode is 0" << std::oct << mode;
  const auto debug = capture.messages(qs::LogLevel::DEBUG);
  EXPECT_NE(std::find(debug.begin(), debug.end(),
                      "Using temporary file for Plotly visualization: " + page.string()),
            debug.end());
  // The page lies in the system's temporary folder and not in an ExportFolder, so the test removes
  // it itself.
  fs::remove(page);
}

TEST(PlotlyFigure, OpensARelativePathWithItsSpecialCharactersAsAnAbsolutePath) {
  qv_test::ExportFolder dir;
  const fs::path previous = fs::current_path();
  // The working directory belongs to the whole process. It is put back below, before dir goes out
  // of scope and before later tests run.
  fs::current_path(dir.path());
  std::vector<fs::path> opened;
  qvv::set_browser_opener([&](const fs::path& path) { opened.push_back(path); });
  const auto bid = qv_test::hostile_names_bid();
  // In a URL, "#" would start a fragment, "?" a query, and "%20" would be read as a space. The
  // opener must receive them unchanged, as parts of a file name.
  qvv::visualize_with_plotly(bid.conditions, bid.takeoffs, {.output_path = "a #1?%20.html"});
  // Clearing the opener also prepares the last check, which needs a call with none set.
  qvv::set_browser_opener(nullptr);
  fs::current_path(previous);
  EXPECT_EQ(opened, std::vector<fs::path>{dir / "a #1?%20.html"});
  // Without an opener a page to open is a wiring fault, after the page is written.
  EXPECT_THROW(
      qvv::visualize_with_plotly(bid.conditions, bid.takeoffs, {.output_path = (dir / "b.html").string()}),
      std::logic_error);
  EXPECT_TRUE(fs::exists(dir / "b.html"));
}

TEST(PlotlyFigure, WithoutDataOnlyWarns) {
  const auto bid = qv_test::hostile_names_bid();
  const quarvel_visualizer::domain::BidConditions no_conditions;
  // Conditions without takeoffs and takeoffs without conditions both count as no data.
  for (const bool empty_conditions : {true, false}) {
    qs::LogCapture capture;
    qvv::visualize_with_plotly(empty_conditions ? no_conditions : bid.conditions,
                               empty_conditions ? bid.takeoffs : quarvel_visualizer::domain::BidTakeoffs{},
                               {.auto_open = false});
    // Compares the complete log, not just the warnings, so a further message of any captured
    // level, such as one about a temporary file, would fail the test.
    EXPECT_EQ(
        capture.lines(),
        std::vector<std::string>{"WARNING quarvel_visualizer.visualization.renderers.plotly.plotly_renderer: "
                                 "No data provided for Plotly visualization"});
  }
}

}  // namespace
