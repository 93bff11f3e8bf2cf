#pragma once

// The main of a benchmark program that can also write the inputs it times, so that a comparison
// script can time a peer on exactly the same input: an argument OPTION=PATH (for example
// "--polygons-out=FILE") has `write_inputs` write them to PATH before the benchmarks run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qv_bench {

inline int run_benchmarks_writing_inputs(int argc, char** argv, std::string_view option,
                                         bool (*write_inputs)(const std::string& path)) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(option)) {
      const std::string path(arg.substr(option.size()));
      if (!write_inputs(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
      continue;
    }
    args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace qv_bench
