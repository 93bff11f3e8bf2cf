// The mesh build of a large bid against the triangulation it cannot avoid. Every area prism needs
// the ear clipping of its outline with its hole (its top cap lies over the same plan points as its
// bottom cap); everything else the build does (grouping, colours, walls, counts, the prism sides
// and edges, bounds) should add at most 30 % to that. The closing line gives what it adds, both to
// one and to two triangulations per outline, from the fastest round of each side.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "quarvel_visualizer/visualization/core/geometry/ear_clip.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"
#include "large_bid.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qvv = quarvel_visualizer::visualization;

namespace {

using qv_bench::Bid;
using qv_bench::large_bid;
using qv_bench::OUTLINE_POINTS;

// The fastest round of each side, in seconds: the machine is shared, and the fastest round is the
// one least disturbed by others.
double fastest_build = std::numeric_limits<double>::infinity();
double fastest_clip[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::infinity()};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void record_peak_memory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ProcessTakeoffsToMeshes(benchmark::State& state) {
  const Bid& bid = large_bid();
  std::size_t meshes = 0;
  std::size_t mesh_bytes = 0;  // vertices, faces and edges of the result
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto result = qvv::process_takeoffs_to_meshes(bid.conditions, bid.takeoffs, {.color_mode = "QUARVEL"});
    fastest_build = std::min(fastest_build, seconds_since(start));
    meshes = result.meshes.size();
    mesh_bytes = 0;
    for (const auto& mesh : result.meshes) {
      mesh_bytes += mesh.vertices.size() * sizeof(qvv::Vertex) + mesh.faces.size() * sizeof(qvv::Face) +
                    mesh.edges.size() * sizeof(qvv::Edge);
    }
    benchmark::DoNotOptimize(result);
    // Dropping the meshes is the caller's business, not the build's.
    state.PauseTiming();
    result = {};
    state.ResumeTiming();
  }
  state.counters["meshes"] = static_cast<double>(meshes);
  state.counters["mesh_lists_MiB"] = static_cast<double>(mesh_bytes) / (1024.0 * 1024.0);
  record_peak_memory(state);
}
// Two seconds a side: the first build of a process also pays for fresh memory from the system, and
// the rounds after it, which reuse the heap as the triangulation's rounds do, are the ones compared.
BENCHMARK(BM_ProcessTakeoffsToMeshes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The triangulation alone of the same outlines with their holes, mirrored as the prism's rings
// are, once per cap (`state.range(0)` caps per area).
void BM_EarClipSameOutlines(benchmark::State& state) {
  const Bid& bid = large_bid();
  std::vector<std::vector<double>> flats;
  flats.reserve(bid.outlines.size());
  for (const auto& [outline, hole] : bid.outlines) {
    std::vector<double> flat;
    flat.reserve(outline.size() + hole.size());
    for (const auto* ring_numbers : {&outline, &hole}) {
      for (std::size_t k = 0; k + 1 < ring_numbers->size(); k += 2) {
        flat.push_back(-(*ring_numbers)[k]);
        flat.push_back((*ring_numbers)[k + 1]);
      }
    }
    flats.push_back(std::move(flat));
  }
  const std::size_t hole_start[] = {OUTLINE_POINTS};
  const auto caps = state.range(0);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& flat : flats) {
      for (std::int64_t cap = 0; cap < caps; ++cap)
        benchmark::DoNotOptimize(qvv::ear_clip_polygon(flat, hole_start, 2));
    }
    fastest_clip[caps] = std::min(fastest_clip[caps], seconds_since(start));
  }
  record_peak_memory(state);
}
BENCHMARK(BM_EarClipSameOutlines)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (std::isfinite(fastest_build) && std::isfinite(fastest_clip[1]) && std::isfinite(fastest_clip[2])) {
    const auto added = [](double clip) { return 100.0 * (fastest_build - clip) / clip; };
    std::printf(
        "fastest rounds: build %.1f ms, ear clipping once per outline %.1f ms, twice %.1f ms; everything "
        "besides triangulation adds %.0f %% to one triangulation per outline, %.0f %% to two (goal at "
        "most 30 %%)\n",
        1e3 * fastest_build, 1e3 * fastest_clip[1], 1e3 * fastest_clip[2], added(fastest_clip[1]),
        added(fastest_clip[2]));
  }
  return 0;
}
