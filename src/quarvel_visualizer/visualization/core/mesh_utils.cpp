/*
 * Derives the sloped-length factor from a rise and a run.
 */
#include "quarvel_visualizer/visualization/core/mesh_utils.hpp"

#include <cmath>

namespace quarvel_visualizer::visualization {

SlopeValues normalize_slope_values(std::optional<double> rise, std::optional<double> run) {
  if (rise && run && *run != 0.0) {
    // A rise of 3 over a run of -4 gives 5 / 4 = 1.25; fabs keeps the factor positive.
    const double factor = std::sqrt(*rise * *rise + *run * *run) / std::fabs(*run);
    return {rise, run, factor, true};
  }
  return {rise, run, 1.0, false};
}

}  // namespace quarvel_visualizer::visualization
