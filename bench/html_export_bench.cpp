// The HTML export of the large bid against what it cannot avoid: making the same solids and
// writing a file of the page's size. Building the traces, the legend and the layout and turning
// the numbers into text should cost at most 4 times that. The page is streamed into its file, so
// the memory the export adds at its peak (the figure itself) should stay below twice the page's
// size. The closing line gives both, from the fastest round of each side.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "large_bid.hpp"
#include "quarvel_visualizer/visualization/exporters/html_exporter.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"

namespace qvv = quarvel_visualizer::visualization;
namespace fs = std::filesystem;

namespace {

constexpr const char* COLOR_MODE = "QUARVEL";

double fastest_export = std::numeric_limits<double>::infinity();
double fastest_baseline = std::numeric_limits<double>::infinity();
double peak_added_bytes = 0;
double page_bytes = 0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fs::path page_path() {
  return fs::temp_directory_path() / ("quarvel_html_bench_" + std::to_string(::getpid()) + ".html");
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) * 1024.0;
  }
  return 0;
}

// Gives freed memory back to the system and lowers the peak resident size to the present one
// (Linux 4.0 and later), so that the next peak is the one of what runs after.
void reset_peak_memory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

const std::string& page_of_the_bid() {
  static const std::string page = [] {
    const auto& bid = qv_bench::large_bid();
    if (!qvv::export_as_html(bid.conditions, bid.takeoffs, page_path().string(), {.color_mode = COLOR_MODE}))
      return std::string();
    std::ifstream file(page_path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }();
  return page;
}

void BM_ExportAsHtml(benchmark::State& state) {
  const auto& bid = qv_bench::large_bid();
  page_bytes = static_cast<double>(page_of_the_bid().size());
  for (auto _ : state) {
    reset_peak_memory();
    const double resident = status_bytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    const bool written = qvv::export_as_html(bid.conditions, bid.takeoffs, page_path().string(),
                                             {.show_outlines = true, .color_mode = COLOR_MODE});
    fastest_export = std::min(fastest_export, seconds_since(start));
    peak_added_bytes = std::max(peak_added_bytes, status_bytes("VmHWM") - resident);
    if (!written) state.SkipWithError("the export failed");
  }
  state.counters["page_MiB"] = page_bytes / (1024.0 * 1024.0);
  state.counters["peak_added_MiB"] = peak_added_bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportAsHtml)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same solids, and one write of the page's bytes.
void BM_MeshesAndOneWrite(benchmark::State& state) {
  const auto& bid = qv_bench::large_bid();
  const std::string& page = page_of_the_bid();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto meshes = qvv::process_takeoffs_to_meshes(bid.conditions, bid.takeoffs, {.color_mode = COLOR_MODE});
    benchmark::DoNotOptimize(meshes);
    std::FILE* file = std::fopen(page_path().c_str(), "wb");
    if (!file || std::fwrite(page.data(), 1, page.size(), file) != page.size() || std::fclose(file) != 0)
      state.SkipWithError("the page could not be written");
    fastest_baseline = std::min(fastest_baseline, seconds_since(start));
  }
}
BENCHMARK(BM_MeshesAndOneWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove(page_path());
  if (std::isfinite(fastest_export) && std::isfinite(fastest_baseline) && page_bytes > 0) {
    std::printf(
        "fastest rounds: HTML export %.0f ms, meshes and one write of the page %.0f ms: %.2f times (goal at "
        "most "
        "4); page %.1f MiB, peak memory added by the export %.1f MiB: %.2f times the page (goal below 2)\n",
        1e3 * fastest_export, 1e3 * fastest_baseline, fastest_export / fastest_baseline,
        page_bytes / 1048576.0, peak_added_bytes / 1048576.0, peak_added_bytes / page_bytes);
  }
  return 0;
}
