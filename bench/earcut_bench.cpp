// Ear clipping speed on the two workloads the area caps meet, one large outline with holes and
// many small outlines, and on garbage: outlines through random points, which cross themselves
// everywhere and leave only the fallbacks to work. With --polygons-out=FILE the program also
// writes the polygons it times, so that bench/earcut_compare.py can time the reference
// triangulation on exactly the same input.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "inputs_out_main.hpp"
#include "quarvel_visualizer/visualization/core/geometry/ear_clip.hpp"
#include "visualization/core/geometry/polygon_samples.hpp"

namespace qv = quarvel_visualizer::visualization;
namespace ps = polygon_samples;

namespace {

constexpr std::size_t kSmallOutlines = 10000;

const ps::FlatPolygon& large_polygon() {
  static const ps::FlatPolygon polygon = [] {
    ps::Options options;
    options.shape = ps::Shape::Star;
    options.outline_points = 10000;
    options.holes = 20;
    options.seed = 2024;
    return ps::flatten(ps::make_polygon(options));
  }();
  return polygon;
}

const std::vector<ps::FlatPolygon>& small_polygons() {
  static const std::vector<ps::FlatPolygon> polygons = [] {
    std::vector<ps::FlatPolygon> all;
    all.reserve(kSmallOutlines);
    for (std::size_t i = 0; i < kSmallOutlines; ++i) {
      ps::Options options;
      options.shape = i % 2 ? ps::Shape::Star : ps::Shape::Convex;
      options.outline_points = 8;
      options.clockwise_outline = i % 3 == 0;
      options.seed = 1000 + i;
      all.push_back(ps::flatten(ps::make_polygon(options)));
    }
    return all;
  }();
  return polygons;
}

// Points spread evenly over a square, taken as one outline in the order drawn.
const ps::FlatPolygon& random_points(std::size_t count) {
  static std::map<std::size_t, ps::FlatPolygon> polygons;
  auto [it, created] = polygons.try_emplace(count);
  if (created) {
    std::mt19937_64 rng(7 + count);
    std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
    it->second.flat.resize(2 * count);
    for (double& v : it->second.flat) v = coordinate(rng);
  }
  return it->second;
}

constexpr std::size_t kRandomPointCounts[] = {10000, 20000, 40000};

void BM_LargeOutlineWith20Holes(benchmark::State& state) {
  const ps::FlatPolygon& polygon = large_polygon();
  for (auto _ : state) benchmark::DoNotOptimize(qv::ear_clip_polygon(polygon.flat, polygon.hole_indices, 2));
  state.counters["vertices"] = static_cast<double>(polygon.flat.size() / 2);
}
BENCHMARK(BM_LargeOutlineWith20Holes)->Unit(benchmark::kMicrosecond);

// One iteration triangulates all the small outlines, each in a call of its own.
void BM_10000SmallOutlines(benchmark::State& state) {
  const std::vector<ps::FlatPolygon>& polygons = small_polygons();
  for (auto _ : state) {
    for (const ps::FlatPolygon& polygon : polygons)
      benchmark::DoNotOptimize(qv::ear_clip_polygon(polygon.flat, polygon.hole_indices, 2));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * polygons.size()));
}
BENCHMARK(BM_10000SmallOutlines)->Unit(benchmark::kMicrosecond);

void BM_RandomPoints(benchmark::State& state) {
  const ps::FlatPolygon& polygon = random_points(static_cast<std::size_t>(state.range(0)));
  std::size_t triangles = 0;
  for (auto _ : state) {
    const std::vector<std::size_t> result = qv::ear_clip_polygon(polygon.flat, polygon.hole_indices, 2);
    triangles = result.size() / 3;
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_RandomPoints)
    ->Arg(kRandomPointCounts[0])
    ->Arg(kRandomPointCounts[1])
    ->Arg(kRandomPointCounts[2])
    ->Unit(benchmark::kMillisecond);

// Binary layout, little-endian: "QVPG", polygon count (u32); per polygon the vertex count (u32),
// the hole count (u32), the hole start indices (u32 each), then x and y of every vertex (f64).
bool write_polygons(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), sizeof v); };
  const auto polygon = [&](const ps::FlatPolygon& p) {
    u32(static_cast<std::uint32_t>(p.flat.size() / 2));
    u32(static_cast<std::uint32_t>(p.hole_indices.size()));
    for (const std::size_t h : p.hole_indices) u32(static_cast<std::uint32_t>(h));
    out.write(reinterpret_cast<const char*>(p.flat.data()),
              static_cast<std::streamsize>(p.flat.size() * sizeof(double)));
  };
  out.write("QVPG", 4);
  u32(static_cast<std::uint32_t>(1 + small_polygons().size() + std::size(kRandomPointCounts)));
  polygon(large_polygon());
  for (const ps::FlatPolygon& p : small_polygons()) polygon(p);
  for (const std::size_t count : kRandomPointCounts) polygon(random_points(count));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  return qv_bench::run_benchmarks_writing_inputs(argc, argv, "--polygons-out=", write_polygons);
}
