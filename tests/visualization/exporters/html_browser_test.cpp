// The exported page in a real browser: Debian's headless Chromium, driven by playwright-core from
// the locked npm project beside this file, loads the page from file:// with the page's plotly.js
// address served from the npm copy of that very file and every other request refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/test_env.hpp"
#include "quarvel_visualizer/visualization/exporters/html_exporter.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/plotly_renderer.hpp"
#include "visualization/exporters/export_folder.hpp"
#include "visualization/exporters/html_fixture.hpp"
#include "visualization/renderers/plotly_page.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace fs = std::filesystem;

namespace {

nlohmann::json check_in_browser(const fs::path& page, const std::string& flags = "") {
  const fs::path script = qv_test::source_dir() / "tests/visualization/exporters/html_browser/run_check.sh";
  const auto result = qv_test::run_command(qv_test::shell_quote(script.string()) + " " +
                                           qv_test::shell_quote(page.string()) + flags);
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  if (result.exit_code != 0) return nullptr;
  return nlohmann::json::parse(result.output);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(HtmlPageInChromium, DrawsEveryTraceInTheConditionColoursOnWhite) {
  qv_test::ExportFolder dir;
  const auto bid = qv_test::hostile_names_bid();
  const fs::path page = dir / "bid.html";
  ASSERT_TRUE(qvv::export_as_html(bid.conditions, bid.takeoffs, page.string(), {.color_mode = "Solid"}));
  const auto written = qv_test::read_plotly_page(qv_test::read_file(page));

  const nlohmann::json seen = check_in_browser(page);
  ASSERT_FALSE(seen.is_null());
  RecordProperty("seen_in_browser", seen.dump());
  // The npm copy is the very file the page pins.
  EXPECT_EQ(seen["src"], qvv::PLOTLY_CDN_URL);
  EXPECT_EQ(seen["integrity"], qvv::PLOTLY_INTEGRITY);
  EXPECT_EQ(seen["localIntegrity"], qvv::PLOTLY_INTEGRITY);

  EXPECT_EQ(seen["consoleErrors"], nlohmann::json::array());
  EXPECT_EQ(seen["pageErrors"], nlohmann::json::array());
  EXPECT_EQ(seen["aborted"], nlohmann::json::array());
  EXPECT_EQ(seen["served"], 1);
  // Three solids, their three outlines, three type headers and five conditions in the legend.
  EXPECT_EQ(written.data.size(), 14u);
  EXPECT_EQ(seen["dataLength"], written.data.size());
  for (const char* colour : {"#ff0000", "#00c000", "#0000ff"}) {
    EXPECT_GT(seen["counts"][colour].get<int>(), 100) << colour << " " << seen.dump();
  }
  EXPECT_GT(seen["whiteFraction"].get<double>(), 0.5) << seen.dump();
}

TEST(HtmlPageInChromium, RefusesAPlotlyWhoseDigestDiffersFromThePin) {
  qv_test::ExportFolder dir;
  const auto bid = qv_test::hostile_names_bid();
  const fs::path page = dir / "bid.html";
  ASSERT_TRUE(qvv::export_as_html(bid.conditions, bid.takeoffs, page.string()));
  // The digest of an empty file stands in for any other file's.
  qv_test::write_file(page, replaced(qv_test::read_file(page), qvv::PLOTLY_INTEGRITY,
                                     "sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="));

  const nlohmann::json seen = check_in_browser(page, " --expect-refused");
  ASSERT_FALSE(seen.is_null());
  EXPECT_EQ(seen["served"], 1);
  EXPECT_EQ(seen["plotlyDefined"], false);
  EXPECT_TRUE(seen["dataLength"].is_null());
  ASSERT_FALSE(seen["consoleErrors"].empty());
  EXPECT_NE(seen["consoleErrors"][0].get<std::string>().find("integrity"), std::string::npos) << seen.dump();
}

}  // namespace
