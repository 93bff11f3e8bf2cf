/*
 * Turns a takeoff's flat list of x, y numbers into the coordinates that bound it. Each entry
 * function checks its own minimum count and picks the condition field that gives the vertical
 * span, then leaves the pairing, the sign of x and the floor on the span to one shared helper.
 */
#include "quarvel_visualizer/visualization/renderers/plotly/processors/boundary_extractor.hpp"

#include <algorithm>

namespace quarvel_visualizer::visualization {

namespace {

constexpr std::size_t MIN_LINEAR_NUMBERS = 4;
constexpr std::size_t MIN_AREA_NUMBERS = 6;
constexpr std::size_t MIN_COUNT_NUMBERS = 2;

TakeoffExtents points_of(std::span<const double> position, double z_offset, double span) {
  TakeoffExtents extents;
  extents.x_values.reserve(position.size() / 2);
  extents.y_values.reserve(position.size() / 2);
  // The `j + 1` bound drops an unpaired last number: five numbers give the pairs at 0 and 2, and
  // index 4 is left out.
  for (std::size_t j = 0; j + 1 < position.size(); j += 2) {
    extents.x_values.push_back(-position[j]);
    extents.y_values.push_back(position[j + 1]);
  }
  // A span of 0.25 at offset 10 gives 10 and 11, not 10.25.
  extents.z_values = {z_offset, z_offset + std::max(span, 1.0)};
  return extents;
}

}  // namespace

TakeoffExtents extract_linear_boundaries(std::span<const double> position,
                                         const domain::ConditionRecord& condition, double z_offset) {
  if (position.size() < MIN_LINEAR_NUMBERS) return {};
  // Four or five numbers give the same two points as the pair walk.
  return points_of(position, z_offset, condition.Height.value_or(1.0));
}

TakeoffExtents extract_area_boundaries(std::span<const double> position,
                                       const domain::ConditionRecord& condition, double z_offset) {
  if (position.size() < MIN_AREA_NUMBERS) return {};
  return points_of(position, z_offset, condition.Thickness.value_or(1.0));
}

TakeoffExtents extract_count_boundaries(std::span<const double> position,
                                        const domain::ConditionRecord& condition, double z_offset) {
  if (position.size() < MIN_COUNT_NUMBERS) return {};
  // Cutting the list to one pair keeps later numbers from widening the bounds.
  return points_of(position.first(MIN_COUNT_NUMBERS), z_offset, condition.Height.value_or(1.0));
}

}  // namespace quarvel_visualizer::visualization
