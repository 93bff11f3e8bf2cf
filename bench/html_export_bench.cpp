// The HTML export of the large bid, with outlines and without, against its floor: making the same
// solids, then writing the page's bytes in 1 MiB pieces through the program's own file class. The
// goal is at most 3 x the floor, and a peak memory added well below the page's size (the page is
// streamed into its file). Each road runs in a child of its own (export_roads.hpp); "--rounds N"
// sets the number of rounds (5), whose medians the closing lines give.
#include <benchmark/benchmark.h>

#include "export_roads.hpp"
#include "large_bid.hpp"
#include "quarvel_visualizer/visualization/exporters/html_exporter.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace fs = std::filesystem;

namespace {

constexpr const char* COLOR_MODE = "QUARVEL";

std::string page_bytes;

std::vector<qv_bench::Road> roads() {
  std::vector<qv_bench::Road> list;
  for (const bool outlines : {true, false}) {
    const std::string side = outlines ? "outlines" : "meshes";
    list.push_back({"export:" + side, [](const fs::path&) { qv_bench::large_bid(); },
                    [outlines](const fs::path& file) {
                      const auto& bid = qv_bench::large_bid();
                      return qvv::export_as_html(bid.conditions, bid.takeoffs, file.string(),
                                                 {.show_outlines = outlines, .color_mode = COLOR_MODE});
                    }});
    list.push_back({"floor:" + side,
                    [](const fs::path& file) {
                      qv_bench::large_bid();
                      page_bytes = qv_bench::read_bytes(file);
                    },
                    [](const fs::path& file) {
                      const auto& bid = qv_bench::large_bid();
                      auto meshes = qvv::process_takeoffs_to_meshes(bid.conditions, bid.takeoffs,
                                                                    {.color_mode = COLOR_MODE});
                      benchmark::DoNotOptimize(meshes);
                      qv_bench::write_in_pieces(qv_bench::floor_path(file), page_bytes);
                      return true;
                    }});
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<qv_bench::Pairing> pairs = {
      {"HTML with outlines", "export:outlines", "floor:outlines", "outlines.html"},
      {"HTML, meshes only", "export:meshes", "floor:meshes", "meshes.html"},
  };
  const fs::path folder = fs::temp_directory_path() / ("qv_html_export_bench_" + std::to_string(::getpid()));
  return qv_bench::run_rounds(argc, argv, roads(), pairs, folder);
}
