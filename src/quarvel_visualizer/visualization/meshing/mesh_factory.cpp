/*
 * Makes solids in two steps: a record's optional numbers get defaults and lower bounds, then go
 * with the split position to the generator. create_single_takeoff_mesh branches on the condition
 * type, and its count branch goes on to generate_count_solid, which branches on the shape.
 * create_area_with_holes_mesh has its own path, because it looks its condition up and joins
 * several takeoffs into one solid. Positions that are too short are refused before they are
 * indexed, so the helpers rely on their caller's size check. non_finite_number lists the fields
 * these branches read and has to change with them; the mesh methods do not call it.
 */
#include "quarvel_visualizer/visualization/meshing/mesh_factory.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::visualization {

namespace {

using domain::ConditionRecord;

constexpr const char* UNKNOWN_CONDITION_TYPE = "Unknown condition type: %s";

// Fewest position numbers of each solid: two end points of a wall, three points of an area or
// an arc's start, end and control point, one point of a count.
constexpr std::size_t MIN_WALL_NUMBERS = 4;
constexpr std::size_t MIN_ARC_NUMBERS = 6;
constexpr std::size_t MIN_AREA_NUMBERS = 6;
constexpr std::size_t MIN_COUNT_NUMBERS = 2;

// Count shapes; every other value is a square box.
constexpr std::int64_t CYLINDER_SHAPE = 1;
constexpr std::int64_t TRIANGLE_SHAPE = 2;
constexpr std::int64_t RECTANGLE_SHAPE = 3;
constexpr std::int64_t ELLIPSE_SHAPE = 13;
constexpr std::int64_t HEXAGON_SHAPE = 14;
constexpr std::int64_t OCTAGON_SHAPE = 15;

support::Logger& logger() {
  // Bound on the first call and reused afterwards, so the lookup by name happens once and not
  // during the start-up of other globals.
  static support::Logger& module_logger =
      support::get_logger("quarvel_visualizer.visualization.meshing.mesh_factory");
  return module_logger;
}

// Walls and counts are drawn at least one unit high, thick, wide and deep.
double at_least_one(double value) {
  // 0.25 and -5 both become 1. A NaN comes back unchanged, because std::max returns its first
  // argument when the comparison is false.
  return std::max(value, 1.0);
}

// The span views the record's own numbers without a copy, so the record must outlive it. An absent
// position and an empty one look the same to the callers.
std::span<const double> numbers_of(const domain::PositionList& position) {
  if (!position) return {};
  return *position;
}

// Consecutive number pairs; an odd last number is dropped.
std::vector<PlanPoint> vertex_pairs(std::span<const double> position) {
  // Seven numbers give 7 / 2 = 3 pairs from indices 0 to 5, so 2 * k + 1 stays inside the span.
  std::vector<PlanPoint> pairs(position.size() / 2);
  for (std::size_t k = 0; k < pairs.size(); ++k) pairs[k] = {position[2 * k], position[2 * k + 1]};
  return pairs;
}

// Filled by slope_of with both numbers or with neither, never with just one.
struct SlopePair {
  std::optional<double> rise;
  std::optional<double> run;
};

// A slope reaches the generator only when both its numbers are non-zero.
SlopePair slope_of(const ConditionRecord& condition) {
  // A missing number counts as zero: rise 4 with run 12 is passed on, rise 4 without a run gives
  // an empty pair. Negative numbers and NaN differ from zero and pass.
  const double rise = condition.Rise.value_or(0.0);
  const double run = condition.Run.value_or(0.0);
  if (rise == 0.0 || run == 0.0) return {};
  return {rise, run};
}

struct WallDimensions {
  double height;
  double thickness;
  double z_offset;
  SlopePair slope;
};

WallDimensions wall_dimensions_of(const ConditionRecord& condition) {
  // Height and thickness that are missing, zero or negative all end as 1. The elevation has no
  // lower bound, so a wall may start below zero.
  return {at_least_one(condition.Height.value_or(1.0)), at_least_one(condition.Thickness.value_or(1.0)),
          condition.ZValue.value_or(0.0), slope_of(condition)};
}

// An absent number is not reported, since the mesh methods replace it with a finite default.
bool is_non_finite(const std::optional<double>& value) {
  return value && !std::isfinite(*value);
}

}  // namespace

// Depth reaches only the ellipse and the rectangle; the other shapes are sized across by width
// alone. The dimensions are used as given here, so the lower bound of one is the caller's task.
std::optional<MeshData> generate_count_solid(const MeshGenerator& g, std::int64_t shape, double x, double y,
                                             double width, double depth, double height, double z_offset,
                                             double rotation) {
  switch (shape) {
    case CYLINDER_SHAPE:
      return g.generate_cylinder_mesh(x, y, width, height, z_offset, rotation);
    case TRIANGLE_SHAPE:
      return g.generate_polygon_prism_mesh(x, y, width, height, 3, z_offset, rotation, std::numbers::pi / 6);
    case ELLIPSE_SHAPE:
      return g.generate_elliptical_cylinder_mesh(x, y, width, depth, height, z_offset, rotation);
    case HEXAGON_SHAPE:
      return g.generate_polygon_prism_mesh(x, y, width, height, 6, z_offset, rotation, 0.0);
    case OCTAGON_SHAPE:
      return g.generate_polygon_prism_mesh(x, y, width, height, 8, z_offset, rotation, std::numbers::pi / 8);
    case RECTANGLE_SHAPE:
      return g.generate_count_mesh(x, y, width, depth, height, z_offset, rotation);
    default:
      // Width stands in for depth as well: width 4 and depth 9 give a 4 by 4 box. A condition
      // without a shape arrives here as 0.
      return g.generate_count_mesh(x, y, width, width, height, z_offset, rotation);
  }
}

bool has_non_finite_number(const domain::PositionList& position) {
  // A finite number times zero is a zero, an infinity or a NaN times zero is a NaN, whose
  // exponent bits are all set. Gathered without a branch, the test of a whole bid's positions
  // costs next to nothing beside the meshes made from them.
  constexpr std::uint64_t exponent_bits = 0x7ff0'0000'0000'0000;
  std::uint64_t gathered = 0;
  // -3 times zero is -0.0, which sets only the sign bit, and the mask drops that. The gathered
  // exponent is therefore either all zeros or all ones. This needs strict IEEE arithmetic: a build
  // that may fold v * 0.0 to zero would find nothing.
  for (const double v : numbers_of(position)) gathered |= std::bit_cast<std::uint64_t>(v * 0.0);
  return (gathered & exponent_bits) == exponent_bits;
}

std::optional<std::string_view> non_finite_number(const domain::TakeoffRecord& takeoff,
                                                  const ConditionRecord& condition) {
  // Holds a pointer to the record's optional, so building the three tables copies no values. The
  // names are string literals, which keeps the returned view valid after the call.
  struct Field {
    std::string_view name;
    const std::optional<double>* value;
  };
  // The fields each kind of solid is made from, besides the position and the elevation.
  const Field wall_fields[] = {{"Height", &condition.Height},
                               {"Thickness", &condition.Thickness},
                               {"Rise", &condition.Rise},
                               {"Run", &condition.Run}};
  // Height is left out because an area takes its vertical size from Thickness; a NaN height does
  // not affect its solid.
  const Field area_fields[] = {{"Thickness", &condition.Thickness},
                               {"Rise", &condition.Rise},
                               {"Run", &condition.Run},
                               {"Rotation", &takeoff.Rotation}};
  const Field count_fields[] = {{"Width", &condition.Width},
                                {"Depth", &condition.Depth},
                                {"Height", &condition.Height},
                                {"Rotation", &takeoff.Rotation}};
  // The first hit wins, so a takeoff with a bad position and a bad height is reported as
  // "Position".
  if (has_non_finite_number(takeoff.Position)) return "Position";
  if (is_non_finite(condition.ZValue)) return "ZValue";
  std::span<const Field> fields;
  // The default type must match the one in create_single_takeoff_mesh, or the wrong fields would
  // be checked for a condition without a type.
  switch (condition.Type.value_or(LINEAR_TYPE)) {
    case LINEAR_TYPE:
      fields = wall_fields;
      break;
    case AREA_TYPE:
      fields = area_fields;
      break;
    case COUNT_TYPE:
      fields = count_fields;
      break;
    default:
      // Other types give no solid, so no further fields matter.
      return std::nullopt;
  }
  for (const Field& field : fields) {
    if (is_non_finite(*field.value)) return field.name;
  }
  return std::nullopt;
}

std::optional<MeshData> MeshFactory::create_single_takeoff_mesh(const domain::TakeoffRecord& takeoff,
                                                                const ConditionRecord& condition) const {
  // A condition without a type is treated as a wall.
  const std::int64_t condition_type = condition.Type.value_or(LINEAR_TYPE);
  const Position position = numbers_of(takeoff.Position);
  // Tested before the type, so a takeoff without a position is dropped silently even when its type
  // is unknown.
  if (position.empty()) return std::nullopt;
  if (condition_type == LINEAR_TYPE) return _create_linear_mesh(takeoff, condition, position);
  if (condition_type == AREA_TYPE) return _create_area_mesh(takeoff, condition, position);
  if (condition_type == COUNT_TYPE) return _create_count_mesh(takeoff, condition, position);
  logger().warning(UNKNOWN_CONDITION_TYPE, condition_type);
  return std::nullopt;
}

std::optional<MeshData> MeshFactory::_create_linear_mesh(const domain::TakeoffRecord& takeoff,
                                                         const ConditionRecord& condition,
                                                         Position position) const {
  // A missing curve becomes -1 and means straight, while a stored 0 already means an arc. Eight
  // numbers with curve 0 give an arc; the same numbers without a curve give a straight wall.
  const std::int64_t curve = takeoff.Curve.value_or(-1);
  if (curve >= 0 && position.size() >= MIN_ARC_NUMBERS)
    return _create_curved_linear_mesh(condition, position);
  // An arc of four or five numbers is drawn straight.
  if (position.size() >= MIN_WALL_NUMBERS) return _create_straight_linear_mesh(condition, position);
  return std::nullopt;
}

std::optional<MeshData> MeshFactory::_create_straight_linear_mesh(const ConditionRecord& condition,
                                                                  Position position) const {
  // A takeoff drawn through more points still gives one wall from its first to its second point.
  const WallDimensions wall = wall_dimensions_of(condition);
  return mesh_generator.generate_linear_mesh(position[0], position[1], position[2], position[3], wall.height,
                                             wall.thickness, wall.z_offset, wall.slope.rise, wall.slope.run);
}

std::optional<MeshData> MeshFactory::_create_curved_linear_mesh(const ConditionRecord& condition,
                                                                Position position) const {
  const WallDimensions wall = wall_dimensions_of(condition);
  // The first six numbers are passed as three points, and the whole position follows as the last
  // argument, so numbers after the sixth still reach the generator.
  return mesh_generator.generate_curved_mesh(position[0], position[1], position[2], position[3], position[4],
                                             position[5], wall.height, wall.thickness, wall.z_offset,
                                             std::nullopt, wall.slope.rise, wall.slope.run, position);
}

std::optional<MeshData> MeshFactory::_create_area_mesh(const domain::TakeoffRecord& takeoff,
                                                       const ConditionRecord& condition,
                                                       Position position) const {
  // The default is 0 here, not 1 as for walls: an area without a thickness is refused instead of
  // being drawn one unit thick.
  const double thickness = condition.Thickness.value_or(0.0);
  if (thickness <= 0.0) return std::nullopt;
  if (position.size() < MIN_AREA_NUMBERS) return std::nullopt;
  const SlopePair slope = slope_of(condition);
  return mesh_generator.generate_area_mesh(vertex_pairs(position), thickness, condition.ZValue.value_or(0.0),
                                           std::nullopt, slope.rise, slope.run,
                                           takeoff.Rotation.value_or(0.0));
}

std::optional<MeshData> MeshFactory::_create_count_mesh(const domain::TakeoffRecord& takeoff,
                                                        const ConditionRecord& condition,
                                                        Position position) const {
  // Guards the two reads below; numbers after the first pair are ignored.
  if (position.size() < MIN_COUNT_NUMBERS) return std::nullopt;
  const double x = position[0];
  const double y = position[1];
  const std::int64_t shape = condition.Shape.value_or(0);
  const double width = at_least_one(condition.Width.value_or(1.0));
  const double depth = at_least_one(condition.Depth.value_or(1.0));
  const double height = at_least_one(condition.Height.value_or(1.0));
  const double z_offset = condition.ZValue.value_or(0.0);
  const double rotation = takeoff.Rotation.value_or(0.0);
  return generate_count_solid(mesh_generator, shape, x, y, width, depth, height, z_offset, rotation);
}

std::optional<MeshData> MeshFactory::create_area_with_holes_mesh(
    std::span<const AreaTakeoffItemPtr> takeoff_group, const domain::BidConditions& bid_conditions) const {
  if (takeoff_group.empty()) return std::nullopt;
  // The order of the group carries meaning: the first item is the outline, and the group must not
  // be sorted before this call.
  const AreaTakeoffItem& parent_takeoff = *takeoff_group.front();
  // The outline's condition gives the whole solid, holes included, its thickness, elevation and slope.
  const ConditionRecord* condition = bid_conditions.get(parent_takeoff.condition_uid);
  // A condition that is not found and one that is empty are both refused, before any of its fields
  // is read.
  if (!condition || condition->is_empty()) return std::nullopt;
  const Position parent_position = numbers_of(parent_takeoff.position);
  if (parent_position.size() < MIN_AREA_NUMBERS) return std::nullopt;
  const double thickness = condition->Thickness.value_or(0.0);
  if (thickness <= 0.0) return std::nullopt;
  const SlopePair slope = slope_of(*condition);

  std::vector<PlanRing> holes;
  // For a group of one item the rest is empty and the loop does not run. The early return for an
  // empty group keeps subspan(1) within range.
  for (const AreaTakeoffItemPtr& hole : takeoff_group.subspan(1)) {
    const Position hole_position = numbers_of(hole->position);
    // A hole of fewer than three points is skipped alone; the outline and the other holes are
    // still made.
    if (hole_position.size() < MIN_AREA_NUMBERS) continue;
    holes.push_back(vertex_pairs(hole_position));
  }
  // Without a usable hole the generator gets no value instead of an empty list, the same argument
  // a plain area passes.
  std::optional<std::vector<PlanRing>> kept_holes;
  if (!holes.empty()) kept_holes = std::move(holes);
  // Only the outline's rotation is used; those of the holes are not read.
  return mesh_generator.generate_area_mesh(vertex_pairs(parent_position), thickness,
                                           condition->ZValue.value_or(0.0), kept_holes, slope.rise, slope.run,
                                           parent_takeoff.rotation);
}

}  // namespace quarvel_visualizer::visualization
