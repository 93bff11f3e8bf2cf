// The mesh build of a large bid against the triangulation it cannot avoid. Every area prism needs
// the ear clipping of its outline with its hole (its top cap lies over the same plan points as its
// bottom cap); everything else the build does (grouping, colours, walls, counts, the prism sides
// and edges, bounds) should add at most 30 % to that. The closing line gives what it adds, both to
// one and to two triangulations per outline, from the fastest round of each side.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "quarvel_visualizer/visualization/core/geometry/ear_clip.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"
#include "visualization/meshing/record_builders.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qvv = quarvel_visualizer::visualization;

namespace {

constexpr int AREAS = 10'000;
constexpr int WALLS = 10'000;
constexpr int COUNTS = 10'000;
constexpr int OUTLINE_POINTS = 50;
constexpr int HOLE_POINTS = 50;
constexpr double SPACING = 300.0;

// A star-shaped, concave ring of `points` points around (cx, cy), counter-clockwise in plan.
std::vector<double> ring(double cx, double cy, double radius, int points, double wobble) {
  std::vector<double> numbers;
  numbers.reserve(2 * static_cast<std::size_t>(points));
  for (int k = 0; k < points; ++k) {
    const double angle = 2 * std::numbers::pi * k / points;
    const double r = radius * (1.0 + wobble * std::sin(5 * angle));
    numbers.push_back(cx + r * std::cos(angle));
    numbers.push_back(cy + r * std::sin(angle));
  }
  return numbers;
}

// A takeoff database's UIDs are GUID texts: "{" kind, then the number, in the canonical layout.
std::string guid(char kind, int number) {
  char digits[13] = "000000000000";
  char text[13];
  auto [end, ec] = std::to_chars(text, text + sizeof text, number, 16);
  std::copy(text, end, digits + (12 - (end - text)));
  return std::string("{") + kind + "0000000-0000-4000-8000-" + digits + "}";
}

struct Bid {
  qd::BidConditions conditions;
  qd::BidTakeoffs takeoffs;
  std::vector<std::pair<std::vector<double>, std::vector<double>>> outlines;  // outline, hole in plan
};

// Each area is an outline with one hole, both taken off as area takeoffs; a quarter of the walls
// are arcs; the counts cycle through the solid shapes.
const Bid& large_bid() {
  static const Bid bid = [] {
    Bid b;
    const std::string slab_uid = guid('E', 1);
    const std::string wall_uid = guid('E', 2);
    b.conditions.insert_or_assign(slab_uid, qd::ConditionRecord{.Type = 1,
                                                                .Thickness = 4.0,
                                                                .Rise = 1.0,
                                                                .Run = 12.0,
                                                                .CdnTypeName = "Slabs",
                                                                .ColorFill = 0x00c08040});
    b.conditions.insert_or_assign(
        wall_uid, qd::ConditionRecord{
                      .Type = 0, .Thickness = 6.0, .Height = 96.0, .CdnTypeName = "Walls", .ColorFill = 255});
    const std::int64_t shapes[] = {0, 1, 2, 3, 13, 14, 15};
    for (std::int64_t shape : shapes) {
      b.conditions.insert_or_assign(guid('F', static_cast<int>(shape)),
                                    qd::ConditionRecord{.Type = 2,
                                                        .Height = 30.0,
                                                        .Width = 12.0,
                                                        .Depth = 8.0,
                                                        .CdnTypeName = "Posts",
                                                        .Shape = shape,
                                                        .Pattern = 2});
    }
    const int columns = 100;
    for (int i = 0; i < AREAS; ++i) {
      const double cx = (i % columns) * SPACING;
      const double cy = (i / columns) * SPACING;
      auto outline = ring(cx, cy, 100.0, OUTLINE_POINTS, 0.15);
      auto hole = ring(cx, cy, 30.0, HOLE_POINTS, 0.1);
      const std::string uid = guid('A', i);
      b.takeoffs.push_back(qv_test::make_takeoff(qd::TakeoffRecord{.UID = uid,
                                                                   .BidConditionUID = slab_uid,
                                                                   .Position = qv_test::positions(outline),
                                                                   .ParentUID = "0"}));
      b.takeoffs.push_back(qv_test::make_takeoff(qd::TakeoffRecord{.UID = guid('B', i),
                                                                   .BidConditionUID = slab_uid,
                                                                   .Position = qv_test::positions(hole),
                                                                   .ParentUID = uid}));
      b.outlines.emplace_back(std::move(outline), std::move(hole));
    }
    for (int i = 0; i < WALLS; ++i) {
      const double x = (i % columns) * SPACING;
      const double y = (i / columns) * SPACING + 150.0;
      const bool arc = i % 4 == 0;
      std::vector<double> numbers = {x, y, x + 200.0, y + 40.0};
      if (arc) numbers.insert(numbers.end(), {x + 100.0, y + 90.0});
      b.takeoffs.push_back(
          qv_test::make_takeoff(qd::TakeoffRecord{.UID = guid('C', i),
                                                  .BidConditionUID = wall_uid,
                                                  .Position = qv_test::positions(std::move(numbers)),
                                                  .Rotation = 0.0,
                                                  .Curve = arc ? 0 : -1}));
    }
    for (int i = 0; i < COUNTS; ++i) {
      const std::string condition = guid('F', static_cast<int>(shapes[i % 7]));
      b.takeoffs.push_back(qv_test::make_takeoff(qd::TakeoffRecord{
          .UID = guid('D', i),
          .BidConditionUID = condition,
          .Position = qv_test::positions({(i % columns) * SPACING + 150.0, (i / columns) * SPACING}),
          .Rotation = 0.1 * (i % 10)}));
    }
    return b;
  }();
  return bid;
}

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
