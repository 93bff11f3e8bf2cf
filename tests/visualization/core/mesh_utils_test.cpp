/*
 * Table test of how an optional rise and run become a slope factor and a has_slope flag.
 */
#include "quarvel_visualizer/visualization/core/mesh_utils.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace qv = quarvel_visualizer::visualization;

namespace {

struct SlopeCase {
  std::optional<double> rise, run;
  double factor;
  bool has_slope;
};

TEST(NormalizeSlopeValues, SlopeNeedsBothValuesAndANonZeroRun) {
  // Rise 3 over run 4 gives sqrt(9 + 16) / 4 = 1.25, and two negatives give the same. A rise of 0
  // still counts as a slope, with factor 1.0.
  const SlopeCase cases[] = {
      {3.0, 4.0, 1.25, true},
      {-3.0, -4.0, 1.25, true},
      {0.0, 12.0, 1.0, true},
      {1.0, 0.0, 1.0, false},
      {std::nullopt, 12.0, 1.0, false},
      {1.0, std::nullopt, 1.0, false},
      {std::nullopt, std::nullopt, 1.0, false},
  };
  for (const SlopeCase& c : cases) {
    const qv::SlopeValues v = qv::normalize_slope_values(c.rise, c.run);
    EXPECT_EQ(v.rise, c.rise);
    EXPECT_EQ(v.run, c.run);
    EXPECT_EQ(v.slope_factor, c.factor);
    EXPECT_EQ(v.has_slope, c.has_slope);
  }
}

}  // namespace
