#pragma once

// The coordinates that bound one takeoff: its plan points with x negated, as in the takeoff
// meshes, and the bottom and top of its vertical span. A span is never below 1, so the top always
// lies above the bottom. Pure functions of their arguments.

#include <span>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"

namespace quarvel_visualizer::visualization {

struct TakeoffExtents {
  std::vector<double> x_values;  // minus the plan x of each point taken
  std::vector<double> y_values;  // the plan y of each point taken
  std::vector<double> z_values;  // empty, or the bottom (`z_offset`) and the top
  friend bool operator==(const TakeoffExtents&, const TakeoffExtents&) = default;
};

// Every complete pair of four or more numbers (a lone last number is skipped); the span is
// "Height", at least 1. Fewer than 4 numbers give three empty lists.
TakeoffExtents extract_linear_boundaries(std::span<const double> position,
                                         const domain::ConditionRecord& condition, double z_offset);

// Every complete pair of six or more numbers; the span is "Thickness" (1 when absent), at least
// 1. Fewer than 6 numbers give three empty lists.
TakeoffExtents extract_area_boundaries(std::span<const double> position,
                                       const domain::ConditionRecord& condition, double z_offset);

// The first pair only; the span is "Height" (1 when absent), at least 1. Fewer than 2 numbers
// give three empty lists.
TakeoffExtents extract_count_boundaries(std::span<const double> position,
                                        const domain::ConditionRecord& condition, double z_offset);

}  // namespace quarvel_visualizer::visualization
