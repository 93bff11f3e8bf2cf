#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/takeoff_processor.hpp"

namespace quarvel_visualizer::visualization {

// Turns one takeoff with its condition, or one area outline with its holes, into exactly one call
// of its generator: it reads the records, applies the defaults and lower bounds of the
// dimensions, cuts the position into the generator's arguments and decides whether a slope is
// passed. No value where a takeoff cannot become a solid.
class MeshFactory {
 public:
  // A linear (wall), area (prism) or count (solid by "Shape") takeoff.
  std::optional<MeshData> create_single_takeoff_mesh(const domain::TakeoffRecord& takeoff,
                                                     const domain::ConditionRecord& condition) const;

  // One prism of the outline (the first item) with the other items cut out as holes, all made
  // with the outline's condition.
  std::optional<MeshData> create_area_with_holes_mesh(std::span<const AreaTakeoffItemPtr> takeoff_group,
                                                      const domain::BidConditions& bid_conditions) const;

  MeshGenerator mesh_generator;

 private:
  using Position = std::span<const double>;
  std::optional<MeshData> _create_linear_mesh(const domain::TakeoffRecord& takeoff,
                                              const domain::ConditionRecord& condition,
                                              Position position) const;
  std::optional<MeshData> _create_straight_linear_mesh(const domain::ConditionRecord& condition,
                                                       Position position) const;
  std::optional<MeshData> _create_curved_linear_mesh(const domain::ConditionRecord& condition,
                                                     Position position) const;
  std::optional<MeshData> _create_area_mesh(const domain::TakeoffRecord& takeoff,
                                            const domain::ConditionRecord& condition,
                                            Position position) const;
  std::optional<MeshData> _create_count_mesh(const domain::TakeoffRecord& takeoff,
                                             const domain::ConditionRecord& condition,
                                             Position position) const;
};

// The count solid of a "Shape" (1 cylinder, 2 triangle, 13 ellipse, 14 hexagon, 15 octagon, 3 a box
// of `width` by `depth`, every other value a square box of `width`), standing at the plan point.
// The 3D view and the figure draw counts alike; the file exports have rules of their own.
std::optional<MeshData> generate_count_solid(const MeshGenerator& generator, std::int64_t shape, double x,
                                             double y, double width, double depth, double height,
                                             double z_offset, double rotation);

// The first number that `MeshFactory::create_single_takeoff_mesh` (or, for an area outline,
// `create_area_with_holes_mesh`) would make the takeoff's solid from and that is not finite,
// named by its record field: "Position", "Rotation", or the condition's "Thickness", "Height",
// "Width", "Depth", "Rise", "Run" or "ZValue". No value when all are finite. The position reader
// takes "nan", "inf" and "1e999" as Python does, so such numbers can reach the meshes.
std::optional<std::string_view> non_finite_number(const domain::TakeoffRecord& takeoff,
                                                  const domain::ConditionRecord& condition);

// Whether a position holds a number that is not finite.
bool has_non_finite_number(const domain::PositionList& position);

}  // namespace quarvel_visualizer::visualization
