#pragma once

// The statistics the benchmarks report: medians, which a few slow rounds on a shared machine
// leave alone.

#include <algorithm>
#include <vector>

namespace qv_bench {

// The middle sample (the upper one of an even count); 0 for no samples.
inline double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

}  // namespace qv_bench
