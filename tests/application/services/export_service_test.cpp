/*
 * Checks how an export gets its file name, dialog title and figure title, then how whole exports
 * run on a small loaded bid. The naming tests build strategies by hand, without an export
 * function. The service tests share a fixture that fills the model in memory, then ask the service
 * for a strategy, for the data of the save dialog or for a real export into a temporary folder.
 * Requested pages pass a filter that drops unknown pages and those without visible takeoffs; what
 * is left decides names, page count and the "no_data" answer. Written files are read back or
 * counted.
 */
#include "quarvel_visualizer/application/services/export_service.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "common/test_env.hpp"
#include "domain/fakes.hpp"
#include "domain/hierarchy_fixtures.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/json_config_repository.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/support/unicode.hpp"
#include "quarvel_visualizer/visualization/exporters/obj_exporter.hpp"
#include "visualization/exporters/export_folder.hpp"
#include "visualization/renderers/plotly_page.hpp"

namespace qa = quarvel_visualizer::application;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
namespace qvv = quarvel_visualizer::visualization;
using namespace qv_domain_test;
using Strings = std::vector<std::string>;

namespace {

// A strategy of the table, for the naming rules.
qa::ExportStrategy strategy(const std::string& name = "OBJ", const std::string& extension = "obj") {
  // The third argument may be null here because building names and titles runs without it.
  return qa::ExportStrategy(name, extension, nullptr);
}

// Counts the bytes that do not continue a UTF-8 character, which are those whose top two bits are
// not 10. "Ö" is C3 96: C3 masks to C0 and counts, 96 masks to 80 and does not, so the result is
// 1. The text has to be valid UTF-8 for the count to mean characters.
std::size_t code_points(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST(ExportStrategy, ProposesDefaultFileNames) {
  struct Case {
    const char* name;
    std::string project;
    Strings pages;
    std::string expected;
    // Set only where a cut name of one-byte characters fills the limit exactly. Cuts in wider
    // characters may stop a byte or two earlier, so those cases rely on the expected text alone.
    bool shortened = false;  // then exactly 255 characters long
  };
  // With one byte a letter the sums are plain: 85 letters of this project, "...", " - ", the 160
  // of the page and ".obj" give 85 + 3 + 3 + 160 + 4 = 255.
  const std::string p100(100, 'p');
  const std::string page160(160, 'a');
  std::string umlauts;
  for (int i = 0; i < 30; ++i) umlauts += "Ö";
  // Two and three bytes a character: short enough in characters, too long in bytes.
  std::string arabic;
  for (int i = 0; i < 5000; ++i) arabic += "ب";
  // Takes whole characters by taking an even number of bytes, which works because the text holds
  // nothing but two-byte characters.
  const auto first_arabic = [&](std::size_t characters) { return arabic.substr(0, 2 * characters); };
  std::string han;
  for (int i = 0; i < 100; ++i) han += "漢";
  // The limit is 255 bytes, ending included, and the project gives way first. Beside a page of 234
  // letters, 255 - 234 - 4 for ".obj" - 6 for "... - " leaves 11 project letters, which is enough.
  // Beside 235 only 10 would remain, so the project goes and the page stands alone. A single page
  // longer than 251 bytes is then cut itself, while several pages too long together become a
  // count, as in "Export_5_pages.obj".
  const Case cases[] = {
      {"one page", "P", {"A"}, "P - A.obj"},
      {"two pages", "P", {"A", "B"}, "P - A + B.obj"},
      {"three pages", "P", {"A", "B", "C"}, "P - A + B + 1 more.obj"},
      {"five pages", "P", {"A", "B", "C", "D", "E"}, "P - A + B + 3 more.obj"},
      {"no bid", "", {"A"}, " - A.obj"},
      {"cleaned names",
       "Job: 1/2",
       {"Level 1: East/West", "a\\b\"c*d?e<f>g|h"},
       "Job_ 1_2 - Level 1_ East_West + a_b_c_d_e_f_g_h.obj"},
      {"project cut to 85", p100, {page160}, std::string(85, 'p') + "... - " + page160 + ".obj", true},
      {"exactly 255", std::string(247, 'p'), {"A"}, std::string(247, 'p') + " - A.obj"},
      {"256", std::string(248, 'p'), {"A"}, std::string(244, 'p') + "... - A.obj", true},
      {"11 characters stay",
       std::string(20, 'p'),
       {std::string(234, 'a')},
       std::string(11, 'p') + "... - " + std::string(234, 'a') + ".obj",
       true},
      {"10 are too few: the page alone",
       std::string(20, 'p'),
       {std::string(235, 'a')},
       std::string(235, 'a') + ".obj"},
      {"control characters",
       "Job\t1\n",
       {"Level\n1", "a\r\nb\x7f\x01" "c"},
       "Job_1_ - Level_1 + a__b__c.obj"},
      {"a long page is cut to the bytes a file name may have",
       "P",
       {std::string(300, 'a')},
       std::string(251, 'a') + ".obj"},
      {"long pages give a count",
       "P",
       {std::string(200, 'a'), std::string(200, 'b'), "c", "d", "e"},
       "Export_5_pages.obj"},
      {"characters, not bytes",
       "P",
       {umlauts + umlauts + umlauts + umlauts},
       "P - " + umlauts + umlauts + umlauts + umlauts + ".obj"},
      // 255 characters would keep five "Ö", 260 bytes.
      {"cut between characters",
       std::string(80, 'p') + umlauts,
       {page160},
       std::string(80, 'p') + "ÖÖ... - " + page160 + ".obj"},
      // 238 characters of the project would do, but they are 476 bytes.
      {"a long project in bytes", arabic, {"Level 1"}, first_arabic(119) + "... - Level 1.obj"},
      {"within 255 characters, beyond 255 bytes",
       first_arabic(200),
       {"A"},
       first_arabic(122) + "... - A.obj"},
      {"the page alone, cut in bytes", "P", {first_arabic(300)}, first_arabic(125) + ".obj"},
      {"cut between characters of three bytes", "P", {han}, han.substr(0, 3 * 83) + ".obj"},
      {"too few characters stay in bytes", first_arabic(20), {first_arabic(115)}, first_arabic(115) + ".obj"},
  };
  const qa::ExportStrategy obj = strategy();
  qv_test::TempDir dir;
  for (const auto& c : cases) {
    // Cleaning swaps each forbidden or control character for one underscore, so "a\r\nb" becomes
    // "a__b" and keeps its length.
    const std::string name = obj.prepare_filename(c.project, c.pages);
    EXPECT_EQ(name, c.expected) << c.name;
    if (c.shortened) {
      EXPECT_EQ(code_points(name), 255u) << c.name;
    }
    // The file system takes the name, and the material file's name beside it.
    EXPECT_LE(name.size(), 255u) << c.name;
    // A cut inside a character would leave half of it at the end, which the size check alone would
    // not notice.
    EXPECT_EQ(qs::first_invalid_utf8(name), std::nullopt) << c.name;
    for (const std::string& file : {name, qvv::mtl_path_for(name).string()}) {
      // Really creating the file tests the name against the platform's own rules. A slash left in
      // the name would also show up, since it would point into a folder that does not exist.
      const int fd = ::open((dir / file).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      EXPECT_GE(fd, 0) << c.name << ": " << std::strerror(errno);
      // EXPECT_GE lets the test go on after a failure, so a failed open must not reach close.
      if (fd >= 0) ::close(fd);
    }
  }
}

TEST(ExportStrategy, TitlesTheSaveDialogAndGivesNoFigureTitle) {
  const qa::ExportStrategy dxf = strategy("DXF", "dxf");
  EXPECT_EQ(dxf.get_dialog_title(1), "Export page as DXF");
  EXPECT_EQ(dxf.get_dialog_title(2), "Export 2 pages as DXF");
  // Only a count of exactly one gives the singular without a number; zero takes the plural form.
  EXPECT_EQ(dxf.get_dialog_title(0), "Export 0 pages as DXF");
  // An empty optional, not an empty text, tells that the format has no figure title.
  EXPECT_EQ(dxf.prepare_title("P", {"A"}), std::nullopt);
}

TEST(ExportStrategy, TitlesTheFigureAfterTheProjectAndItsPages) {
  const qa::HTMLExportStrategy html("HTML", "html", nullptr);
  // The first two pages are named and the others counted, so five pages end in "+ 3 more". Unlike
  // a file name, the title keeps ":" and "/" as they are.
  const std::pair<Strings, std::string> cases[] = {
      {{"A: 1/2"}, "P - A: 1/2"},
      {{"A", "B"}, "P - A + B"},
      {{"A", "B", "C"}, "P - A + B + 1 more"},
      {{"A", "B", "C", "D", "E"}, "P - A + B + 3 more"},
  };
  for (const auto& [pages, title] : cases) EXPECT_EQ(html.prepare_title("P", pages), title) << title;
  EXPECT_EQ(html.prepare_filename("P", {"A", "B", "C"}), "P - A + B + 1 more.html");
  EXPECT_EQ(html.get_dialog_title(1), "Export page as HTML");
}

// A loaded bid "Tower: Phase 1/2" with pages "1" (two visible takeoffs), "2" (one), "3" (one),
// "4" (only takeoffs of a hidden layer) and "5" (one takeoff whose position holds a NaN, which
// every drawing leaves out).
struct ExportServiceTest : ::testing::Test {
  // Members are built in this order and destroyed in reverse. The later ones are made from the
  // earlier ones, so the folder, which holds the settings file, has to stay first and the service
  // last.
  qv_test::ExportFolder dir;
  std::shared_ptr<FakeProjectRepository> repository = std::make_shared<FakeProjectRepository>();
  qd::QuarvelAggregate model{std::make_shared<qd::FileManager>(repository)};
  qd::ProjectDataService project_data{model, &qs::get_logger("test.ExportService")};
  qa::StatisticsQueryService stats{project_data};
  qd::ConfigAggregate config{std::make_shared<qi::JsonConfigRepository>(dir / "config.json")};
  qa::ExportService service{stats, project_data};

  // GoogleTest runs this on a new fixture before each test, so settings and files of one test do
  // not reach the next.
  void SetUp() override {
    qd::BidLoadDto read;
    qd::ConditionRecord post;
    post.Type = 2;
    post.CdnTypeName = "Posts";
    qd::ConditionRecord hidden = post;
    // The layer flag is the one difference from the visible condition, so a page that drops out
    // for it does so for no other reason.
    hidden.LayerVisible = false;
    *read.bid_conditions = {{"C-post", post}, {"C-hidden", hidden}};
    double x = 0;
    for (const auto& [uid, page, condition] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"t1", "1", "C-post"},
                                                                        {"t2", "1", "C-post"},
                                                                        {"t3", "2", "C-post"},
                                                                        {"t4", "3", "C-post"},
                                                                        {"t5", "4", "C-hidden"},
                                                                        {"t6", "5", "C-post"}}) {
      auto record = takeoff(uid, page, condition);
      const double y = uid == "t6" ? std::numeric_limits<double>::quiet_NaN() : 0.0;
      // The sum moves x on by 100 for each takeoff, from 100 for t1 to 600 for t6, so no two posts
      // share a place.
      record->Position = std::make_shared<const std::vector<double>>(std::vector<double>{x += 100.0, y});
      read.bid_takeoffs->push_back(record);
    }
    read.bid_pages = {{"1", "Level 1: East/West"}, {"2", "B"}, {"3", "C"}, {"4", "Hidden"}, {"5", "Broken"}};
    // Needs both the page names and the finished takeoff list, so it comes after the loop.
    read.pages = qd::build_pages_from_bid_data(read.bid_pages, *read.bid_takeoffs);
    auto summary = bid("B1", {page_entry("1")});
    // The colon and the slash make a cleaned file name differ from the title, which keeps them.
    summary->name = "Tower: Phase 1/2";
    model.hierarchy_manager.set_hierarchy(merged({file_entry("a.mdb", {}, {summary})}));
    model.bid_conditions = read.bid_conditions;
    model.bid_takeoffs = read.bid_takeoffs;
    model.current_bid_uid = "B1";
    // The lookup searches the hierarchy set above; before that call it would have no bid "B1" to
    // find.
    model.current_bid_info = model.hierarchy_manager.find_bid_info("B1");
    model.page_selection.set_pages(read.pages);
  }
};

TEST_F(ExportServiceTest, HasOneStrategyPerFileFormat) {
  for (const auto& [key, name] :
       std::vector<std::pair<std::string, std::string>>{{"obj", "OBJ"}, {"dxf", "DXF"}, {"fbx", "FBX"}}) {
    // The key is the lower-case extension and must match exactly: "OBJ" finds nothing, as does a
    // format that does not exist.
    const qa::ExportStrategy* strategy = service.get_strategy(key);
    ASSERT_NE(strategy, nullptr) << key;
    EXPECT_EQ(strategy->name, name);
    EXPECT_EQ(strategy->extension, key);
    // The file formats take the colour mode only, whatever the outline setting.
    EXPECT_EQ(strategy->get_kwargs(config), (qa::ExportKwargs{.color_mode = "Solid Grayscale"}));
  }
  EXPECT_EQ(service.get_strategy("OBJ"), nullptr);
  EXPECT_EQ(service.get_strategy("stl"), nullptr);
}

TEST_F(ExportServiceTest, TheHtmlPageTakesTheOutlineSettingTitleAndProjectName) {
  const qa::ExportStrategy* html = service.get_strategy("html");
  ASSERT_NE(html, nullptr);
  EXPECT_EQ(html->name, "HTML");
  EXPECT_EQ(html->extension, "html");
  config.set_color_mode("Solid");
  config.set_show_outlines(false);
  EXPECT_EQ(html->get_kwargs(config), (qa::ExportKwargs{.color_mode = "Solid", .show_outlines = false}));

  const std::string path = (dir / "out.html").string();
  // Pages are asked for as 1, 3, 2, and that order is kept: the title names page 3, "C", second
  // and leaves page 2 to the count.
  const qa::ExportResultDto result = service.export_(model, config, {{"1", "3", "2"}, "html", path});
  EXPECT_EQ(result, (qa::ExportResultDto{true, 3, "HTML", std::nullopt}));
  const auto page = qv_test::read_plotly_page(qv_test::read_file(path));
  EXPECT_EQ(page.layout["title"]["text"], "Tower: Phase 1/2 - Level 1: East/West + C + 1 more");
  EXPECT_EQ(page.config["toImageButtonOptions"]["filename"], "Tower_ Phase 1_2");
  Strings types;
  // Legend traces carry a "mode", meshes do not and fall back to their "type". The fallback is
  // worked out for each trace, so each one needs a "type".
  for (const auto& trace : page.data) types.push_back(trace.value("mode", trace["type"].get<std::string>()));
  // Four posts, no outlines, the legend of the colour mode: a type header and its condition.
  EXPECT_EQ(types, (Strings{"mesh3d", "mesh3d", "mesh3d", "mesh3d", "markers", "markers"}));
  EXPECT_EQ(page.data[4]["name"], "<b>Posts</b>");

  // The folder "no" is not there, so writing fails. The result still names the format but counts
  // no page, though one was asked for.
  const qa::ExportResultDto failed =
      service.export_(model, config, {{"1"}, "html", (dir / "no" / "x.html").string()});
  EXPECT_EQ(failed, (qa::ExportResultDto{false, 0, "HTML", "Export function returned False"}));
}

TEST_F(ExportServiceTest, GivesTheSaveDialogItsTitleNameAndPages) {
  // Page 4 has hidden takeoffs only and "X" does not exist; both drop out silently, and the rest
  // keep the order of the request.
  const qa::ExportDialogInfo info = service.get_export_dialog_info(model, {"4", "1", "X", "3", "2"}, "obj");
  ASSERT_TRUE(info.success);
  EXPECT_EQ(info.error, std::nullopt);
  EXPECT_EQ(info.dialog_title, "Export 3 pages as OBJ");
  EXPECT_EQ(info.default_filename, "Tower_ Phase 1_2 - Level 1_ East_West + C + 1 more.obj");
  EXPECT_EQ(info.format_name, "OBJ");
  EXPECT_EQ(info.extension, "obj");
  EXPECT_EQ(info.valid_pages, (Strings{"1", "3", "2"}));
  // Two takeoffs on page 1 and one each on pages 3 and 2.
  EXPECT_EQ(info.takeoffs.size(), 4u);
  EXPECT_EQ(info.page_names, (Strings{"Level 1: East/West", "C", "B"}));
  EXPECT_EQ(info.project_name, "Tower: Phase 1/2");

  // The format is looked up before the pages are judged, so its name is known even when there is
  // nothing to export.
  const qa::ExportDialogInfo hidden = service.get_export_dialog_info(model, {"4"}, "dxf");
  EXPECT_FALSE(hidden.success);
  EXPECT_EQ(hidden.error, "no_data");
  EXPECT_EQ(hidden.format_name, "DXF");
  // Here the format name stays empty, whereas an export with the same key reports "Unknown".
  const qa::ExportDialogInfo unknown = service.get_export_dialog_info(model, {"1"}, "stl");
  EXPECT_FALSE(unknown.success);
  EXPECT_EQ(unknown.error, "Unknown export format: stl");
  EXPECT_EQ(unknown.format_name, std::nullopt);
}

TEST_F(ExportServiceTest, ExportsThroughTheFormatsEntryFunctionAndReportsEveryOutcome) {
  config.set_color_mode("Solid");
  const qs::LogCapture capture;
  struct Case {
    const char* name;
    qa::ExportRequestDto request;
    qa::ExportResultDto expected;
  };
  // The page count covers exported pages, not requested ones: pages 1 and 4 as DXF give 1, because
  // page 4 is hidden. Page 5 passes as visible, but its NaN position leaves nothing to draw, so it
  // also ends in "no_data".
  const Case cases[] = {
      {"written", {{"1", "2"}, "obj", (dir / "out.obj").string()}, {true, 2, "OBJ", std::nullopt}},
      {"fbx", {{"3"}, "fbx", (dir / "out.fbx").string()}, {true, 1, "FBX", std::nullopt}},
      {"dxf", {{"1", "4"}, "dxf", (dir / "out.dxf").string()}, {true, 1, "DXF", std::nullopt}},
      {"unknown format",
       {{"1"}, "stl", (dir / "out.stl").string()},
       {false, 0, "Unknown", "Unknown export format: stl"}},
      {"hidden pages only", {{"4"}, "obj", (dir / "none.obj").string()}, {false, 0, "OBJ", "no_data"}},
      {"no pages", {{}, "fbx", (dir / "none.fbx").string()}, {false, 0, "FBX", "no_data"}},
      {"every takeoff left out", {{"5"}, "dxf", (dir / "none.dxf").string()}, {false, 0, "DXF", "no_data"}},
      {"every takeoff left out of the page",
       {{"5"}, "html", (dir / "none.html").string()},
       {false, 0, "HTML", "no_data"}},
      {"not writable",
       {{"1"}, "dxf", (dir / "missing" / "out.dxf").string()},
       {false, 0, "DXF", "Export function returned False"}},
  };
  // All cases write into the same folder, which lets the count at the end show what the failed
  // ones left behind.
  for (const auto& c : cases) {
    EXPECT_EQ(service.export_(model, config, c.request), c.expected) << c.name;
  }
  EXPECT_NE(qv_test::read_file(dir / "out.mtl").find("# Color Mode: Solid\n"), std::string::npos);
  // Counts the entries at the top of the folder. A file left by a failed export, or a "missing"
  // folder created on the way, would raise the number above 5.
  EXPECT_EQ(
      std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
      5);  // config.json, out.obj, out.mtl, out.fbx, out.dxf
}

}  // namespace
