#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace quarvel_visualizer::visualization {

// A point of a takeoff's plan: x, y as the takeoff database stores them (x not yet negated).
using PlanPoint = std::array<double, 2>;
using PlanRing = std::vector<PlanPoint>;

// What a rise over a run means for a solid. `rise` and `run` come back unchanged.
struct SlopeValues {
  std::optional<double> rise;
  std::optional<double> run;
  double slope_factor = 1.0;  // sloped length per unit of horizontal length
  bool has_slope = false;
};

// The index that follows `i` on a closed ring of `count` points (`i` below `count`): the last point
// is followed by the first. Rings are walked for every mesh, so this avoids a division.
constexpr std::size_t next_on_ring(std::size_t i, std::size_t count) {
  return i + 1 == count ? 0 : i + 1;
}

// A slope exists when both values are given and the run is not zero; a zero rise still counts,
// and the callers then build a flat solid.
SlopeValues normalize_slope_values(std::optional<double> rise, std::optional<double> run);

}  // namespace quarvel_visualizer::visualization
