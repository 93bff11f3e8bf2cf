#include <benchmark/benchmark.h>

#include <random>

#include "quarvel_visualizer/support/db_value.hpp"

namespace qs = quarvel_visualizer::support;

// Text forms of reals are made for every UID and number the reader turns into text.
static void BM_TextFormOfReal(benchmark::State& state) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> dist(-1e6, 1e6);
  std::vector<qs::DbValue> values;
  for (int i = 0; i < 1024; ++i) values.emplace_back(dist(rng));
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(qs::text_form(values[i++ & 1023]));
}
BENCHMARK(BM_TextFormOfReal);

BENCHMARK_MAIN();
