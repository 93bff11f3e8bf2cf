// Every export format's bytes for a small version of the benchmarks' scene (areas with holes, flat
// and sloped; straight and arc walls, flat and sloped; every count shape; several conditions with
// names beyond ASCII), against the files the exports wrote before their writers were made fast:
// making an export faster must not move a single byte. The expected files are kept gzipped under
// golden/scene; a difference is reported as its first differing line.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "../../../bench/large_bid.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/support/db_value.hpp"
#include "quarvel_visualizer/visualization/exporters/dxf_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/fbx_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/html_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/obj_exporter.hpp"
#include "visualization/exporters/export_folder.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace qs = quarvel_visualizer::support;
namespace fs = std::filesystem;

namespace {

// 30 outlines with their holes, 40 walls and 42 counts: 142 takeoffs, six of each count shape.
const qv_bench::Bid& scene() {
  static const qv_bench::Bid bid = qv_bench::make_bid(30, 40, 42);
  return bid;
}

qs::DateTime fixed_clock() {
  return qs::DateTime{2025, 3, 7, 14, 5, 9, 987654};
}

std::string expected_bytes(const std::string& name) {
  const fs::path golden =
      qv_test::source_dir() / "tests/visualization/exporters/golden/scene" / (name + ".gz");
  const auto unzipped = qv_test::run_command("gzip -dc " + qv_test::shell_quote(golden.string()));
  EXPECT_EQ(unzipped.exit_code, 0) << golden << ": " << unzipped.errors;
  return unzipped.output;
}

// The page's div id is random; it is the one text of a page that differs between two exports.
std::string with_fixed_div_id(const std::string& page) {
  static const std::regex div_id("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return std::regex_replace(page, div_id, "00000000-0000-4000-8000-000000000000");
}

// Empty when equal; else the first line that differs, with its number, on both sides.
std::string first_difference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return {};
  std::size_t line = 1;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) {
    if (actual[i] == '\n') {
      ++line;
      start = i + 1;
    }
    ++i;
  }
  const auto line_of = [start](const std::string& text) {
    return text.substr(start, std::min(text.find('\n', start), text.size()) - start).substr(0, 300);
  };
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) + "; line " +
         std::to_string(line) + " is\n  " + line_of(actual) + "\ninstead of\n  " + line_of(expected);
}

struct Case {
  const char* file;  // the export's file; companions are compared too
  const char* companion;
  bool (*export_to)(const fs::path& path);
};

const Case kCases[] = {
    {"scene.obj", "scene.mtl",
     [](const fs::path& path) {
       return qvv::export_as_obj(scene().conditions, scene().takeoffs, path, {"Solid"});
     }},
    {"scene.fbx", nullptr,
     [](const fs::path& path) {
       qvv::FBXExporter exporter(fixed_clock);
       return exporter.export_(scene().conditions, scene().takeoffs, path, "QUARVEL");
     }},
    {"solid.dxf", nullptr,
     [](const fs::path& path) {
       return qvv::export_as_dxf(scene().conditions, scene().takeoffs, path, {"Solid"});
     }},
    {"grayscale.dxf", nullptr,
     [](const fs::path& path) { return qvv::export_as_dxf(scene().conditions, scene().takeoffs, path, {}); }},
    {"outlines.html", nullptr,
     [](const fs::path& path) {
       return qvv::export_as_html(scene().conditions, scene().takeoffs, path,
                                  {.show_outlines = true, .color_mode = "Solid"});
     }},
    {"meshes.html", nullptr,
     [](const fs::path& path) {
       return qvv::export_as_html(scene().conditions, scene().takeoffs, path, {.show_outlines = false});
     }},
};

TEST(ExportBytes, EveryFormatWritesTheBytesItWroteBefore) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    qv_test::ExportFolder dir;
    ASSERT_TRUE(c.export_to(dir / c.file));
    for (const char* name : {c.file, c.companion}) {
      if (!name) continue;
      std::string actual = qv_test::read_file(dir / name);
      if (fs::path(name).extension() == ".html") actual = with_fixed_div_id(actual);
      const std::string difference = first_difference(actual, expected_bytes(name));
      EXPECT_TRUE(difference.empty()) << name << ": " << difference;
    }
  }
}

}  // namespace
