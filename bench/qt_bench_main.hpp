#pragma once

// The main of a benchmark program whose benchmarks make widgets or OpenGL surfaces: the Qt
// application lives around every benchmark.

#include <benchmark/benchmark.h>

#include <QApplication>

namespace qv_bench {

inline int run_benchmarks_in_application(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace qv_bench
