/*
 * Turns a bid's takeoffs into coloured meshes and the padded box around them. The colours, the
 * grouping by type and the arrangement of areas and holes are settled first; then each takeoff is
 * meshed in turn, measured, and stored with its colour under the same index. Holes are cut from
 * their outline's solid and get no mesh of their own. The checks that leave out bad numbers take
 * the logger and the warning texts as arguments, so that other drawings can apply the same rules
 * under their own wording.
 */
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>

#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_factory.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/takeoff_processor.hpp"

namespace quarvel_visualizer::visualization {

namespace {

using domain::BidConditions;
using domain::BidTakeoffs;
using domain::ConditionRecord;
using domain::TakeoffPtr;
using domain::TakeoffRecord;

// Added on both sides of x and of y; z gets the smaller margin below.
constexpr double PLAN_PADDING = 100.0;
constexpr double ELEVATION_PADDING = 10.0;

constexpr LeftOutWarnings LEFT_OUT_OF_THE_SCENE = {
    "Takeoff %s of condition %s left out of the scene: its %s holds a number that is not finite",
    "Takeoff %s of condition %s left out of the scene: its numbers are too large to compute with (%s)"};
constexpr const char* AREA_IN_A_HOLE =
    "Area takeoff %s left out of the scene: its parent area %s is itself a hole";

support::Logger& logger() {
  static support::Logger& module_logger =
      support::get_logger("quarvel_visualizer.visualization.meshing.mesh_builder");
  return module_logger;
}

struct ColorLookup {
  ColorMap color_map;
  bool is_hierarchical;  // keyed by condition UID rather than by condition-type name
};

// The presence of a hierarchy map tells how the colour map is keyed. The flag has to travel with
// the map, because the colour lookup needs both.
ColorLookup _get_color_mapping(const BidConditions& bid_conditions, const BidTakeoffs& bid_takeoffs,
                               const MeshBuildOptions& config_options) {
  ColorMapping mapping = get_color_mapping(bid_conditions, bid_takeoffs, config_options.color_mode);
  return {std::move(mapping.color_map), mapping.hierarchy_map.has_value()};
}

AreaTakeoffItemPtr area_takeoff_item(const TakeoffRecord& takeoff) {
  // Absent fields get defaults here: OUTLINE_PARENT_UID for the parent, 0.0 for the rotation and
  // -1 for the curve.
  return std::make_shared<const AreaTakeoffItem>(
      takeoff.UID, takeoff.ParentUID.value_or(std::string(OUTLINE_PARENT_UID)), takeoff.BidConditionUID,
      takeoff.Position, takeoff.Rotation.value_or(0.0), takeoff.Curve.value_or(-1));
}

AreaArrangement _process_area_takeoffs(const TakeoffsByType& takeoffs_by_type) {
  AreaArrangement arrangement = arrange_area_takeoffs(takeoffs_by_type[AREA_TYPE]);
  // The arrangement itself logs nothing, so the scene reports the dropped areas in its own words
  // here.
  for (const DroppedAreaTakeoff& area : arrangement.dropped)
    logger().warning(AREA_IN_A_HOLE, area.takeoff->UID, area.parent_uid);
  return arrangement;
}

// The figure looks the colour up the same way; the scene takes it resolved.
ResolvedColor _resolve_color_for_takeoff(const TakeoffRecord& takeoff, const ConditionRecord& condition,
                                         const ColorMap& color_map, bool is_hierarchical) {
  return normalize_color_value(_get_color_for_takeoff(takeoff, condition, color_map, is_hierarchical));
}

// The running extent of the vertices of drawable meshes, gathered while each mesh is still in
// the cache.
class VertexExtent {
 public:
  void add(const MeshData& mesh) {
    // A mesh that is not drawable must not set any_vertex_, or the infinite starting values could
    // end up in the bounds.
    if (!mesh) return;
    // The running values stay in registers over a mesh's vertices.
    double low_x = lowest_[0], low_y = lowest_[1], low_z = lowest_[2];
    double high_x = highest_[0], high_y = highest_[1], high_z = highest_[2];
    for (const auto& [x, y, z] : mesh.vertices) {
      // A comparison with NaN is false, so such a coordinate leaves the running value as it was.
      low_x = x < low_x ? x : low_x;
      low_y = y < low_y ? y : low_y;
      low_z = z < low_z ? z : low_z;
      high_x = x > high_x ? x : high_x;
      high_y = y > high_y ? y : high_y;
      high_z = z > high_z ? z : high_z;
    }
    lowest_ = {low_x, low_y, low_z};
    highest_ = {high_x, high_y, high_z};
    any_vertex_ = true;
  }

  Bounds padded_bounds() const {
    // Without a vertex the extent is still infinite, and padding would not change that.
    if (!any_vertex_) return Bounds{};
    // Vertices from 0 to 50 on x and from 0 to 3 on z give -100 to 150 and -10 to 13.
    return Bounds{lowest_[0] - PLAN_PADDING,      highest_[0] + PLAN_PADDING,
                  lowest_[1] - PLAN_PADDING,      highest_[1] + PLAN_PADDING,
                  lowest_[2] - ELEVATION_PADDING, highest_[2] + ELEVATION_PADDING};
  }

 private:
  static constexpr double inf = std::numeric_limits<double>::infinity();
  // The lowest values start at plus infinity and the highest at minus infinity, so the first
  // finite vertex replaces them all.
  std::array<double, 3> lowest_ = {inf, inf, inf};
  std::array<double, 3> highest_ = {-inf, -inf, -inf};
  bool any_vertex_ = false;
};

// The outline's solid with the holes whose positions hold a number that is not finite left out,
// each said in the log; the outline keeps its other holes.
std::optional<MeshData> finite_group_mesh(const std::vector<AreaTakeoffItemPtr>& group,
                                          const MeshFactory& mesh_factory,
                                          const BidConditions& bid_conditions) {
  const auto is_finite = [](const AreaTakeoffItemPtr& hole) {
    return !has_non_finite_number(hole->position);
  };
  // The group's first item is the outline, so the test starts after it; the outline's own numbers
  // were checked before this call. When every hole is finite the group is passed on without
  // building a second list. The group must not be empty.
  if (std::all_of(group.begin() + 1, group.end(), is_finite))
    return mesh_factory.create_area_with_holes_mesh(group, bid_conditions);
  // The outline stays first, where the mesh factory expects it. With holes A and B, of which B
  // holds a NaN, the list becomes outline and A; if both are bad, the outline is made solid
  // without holes.
  std::vector<AreaTakeoffItemPtr> kept = {group.front()};
  for (auto hole = group.begin() + 1; hole != group.end(); ++hole) {
    if (!hole_left_out((*hole)->uid, (*hole)->condition_uid, (*hole)->position, logger(),
                       LEFT_OUT_OF_THE_SCENE))
      kept.push_back(*hole);
  }
  return mesh_factory.create_area_with_holes_mesh(kept, bid_conditions);
}

std::optional<MeshData> _create_mesh(const TakeoffRecord& takeoff, const ConditionRecord& condition,
                                     const AreaTakeoffGroups& area_takeoffs_with_holes,
                                     const MeshFactory& mesh_factory, const BidConditions& bid_conditions) {
  // One bad number would spoil the solid (or stop its generator): the takeoff is left out, and
  // the rest of the bid is still drawn.
  std::optional<MeshData> mesh;
  // The generators run inside this call so that an overflow in either of them ends in a warning.
  // The mesh then stays empty, which the caller treats like a takeoff that gives no solid; other
  // exceptions pass through.
  draw_unless_left_out(takeoff, condition, logger(), LEFT_OUT_OF_THE_SCENE, [&] {
    // Looked up for every kind, so any takeoff that heads an area group is drawn as that group.
    if (const auto* group = area_takeoffs_with_holes.get(takeoff.UID)) {
      mesh = finite_group_mesh(*group, mesh_factory, bid_conditions);
    } else {
      mesh = mesh_factory.create_single_takeoff_mesh(takeoff, condition);
    }
  });
  return mesh;
}

}  // namespace

bool left_out_for_a_non_finite_number(const TakeoffRecord& takeoff, const ConditionRecord& condition,
                                      support::Logger& logger, const LeftOutWarnings& warnings) {
  // The result names the offending record field, which fills the last place of the warning.
  const std::optional<std::string_view> field = non_finite_number(takeoff, condition);
  if (!field) return false;
  logger.warning(warnings.non_finite, takeoff.UID, takeoff.BidConditionUID, *field);
  return true;
}

void warn_too_large(const TakeoffRecord& takeoff, support::Logger& logger, const LeftOutWarnings& warnings,
                    const std::overflow_error& error) {
  // Finite numbers whose squares overflow stop the arc geometry.
  logger.warning(warnings.too_large, takeoff.UID, takeoff.BidConditionUID, error.what());
}

bool hole_left_out(std::string_view hole_uid, std::string_view condition_uid,
                   const domain::PositionList& position, support::Logger& logger,
                   const LeftOutWarnings& warnings) {
  // Only the hole's position is examined, which is why the field name in the warning is fixed.
  if (!has_non_finite_number(position)) return false;
  logger.warning(warnings.non_finite, hole_uid, condition_uid, "Position");
  return true;
}

AreaArrangement arrange_area_takeoffs(const BidTakeoffs& area_takeoffs) {
  AreaArrangement result;
  if (area_takeoffs.empty()) return result;
  std::vector<AreaTakeoffItemPtr>& items = result.items;
  items.reserve(area_takeoffs.size());
  // Items are made one for one, so items[i] describes area_takeoffs[i]; the sorting loop at the
  // end relies on this.
  for (const auto& takeoff : area_takeoffs) items.push_back(area_takeoff_item(*takeoff));

  result.area_takeoffs_with_holes = group_area_takeoffs_with_holes(items);
  // The views point into the UIDs of items that the result keeps alive, so they stay valid while
  // this function uses them.
  std::unordered_set<std::string_view> child_takeoffs_set;
  for (const auto& [outline_uid, group] : result.area_takeoffs_with_holes) {
    // Index 0 is the outline itself; only the entries after it are holes.
    for (std::size_t i = 1; i < group.size(); ++i) child_takeoffs_set.insert(group[i]->uid);
  }
  for (std::size_t i = 0; i < area_takeoffs.size(); ++i) {
    const TakeoffPtr& takeoff = area_takeoffs[i];
    // Each area ends in one of three ways. One that is nobody's hole is kept for drawing, a hole
    // of a drawn outline goes into neither list because its group already carries it, and a hole
    // of a hole is dropped. If B is a hole of A, and C a hole of B, then A is kept, B is cut from
    // A, and C is dropped.
    if (!child_takeoffs_set.contains(takeoff->UID)) {
      result.filtered_area_takeoffs.push_back(takeoff);
    } else if (child_takeoffs_set.contains(items[i]->parent_uid)) {
      // Its parent gets no mesh of its own, so nothing would cut this hole.
      result.dropped.push_back({takeoff, items[i]->parent_uid});
    }
  }
  return result;
}

MeshBuildResult process_takeoffs_to_meshes(const BidConditions& bid_conditions,
                                           const BidTakeoffs& bid_takeoffs,
                                           const MeshBuildOptions& config_options) {
  MeshBuildResult result;
  if (bid_takeoffs.empty()) return result;

  const MeshFactory mesh_factory;
  const auto [color_map, is_hierarchical] = _get_color_mapping(bid_conditions, bid_takeoffs, config_options);
  const TakeoffsByType takeoffs_by_type = group_takeoffs_by_type(bid_conditions, bid_takeoffs);
  const auto [items, area_takeoffs_with_holes, filtered_area_takeoffs, dropped] =
      _process_area_takeoffs(takeoffs_by_type);

  // This order fixes the mesh indices: areas, then linear takeoffs, then counts. The area entry is
  // the filtered list, since the unfiltered one would draw the holes as solids too.
  const std::array<const BidTakeoffs*, 3> processing_order = {
      &filtered_area_takeoffs, &takeoffs_by_type[LINEAR_TYPE], &takeoffs_by_type[COUNT_TYPE]};
  // An upper limit used for reserving; takeoffs skipped below make the result smaller.
  std::size_t candidates = 0;
  for (const BidTakeoffs* takeoffs : processing_order) candidates += takeoffs->size();
  result.meshes.reserve(candidates);
  result.mesh_colors.reserve(candidates);
  VertexExtent extent;
  std::size_t mesh_idx = 0;
  for (const BidTakeoffs* takeoffs : processing_order) {
    for (const auto& takeoff : *takeoffs) {
      // A takeoff of an unknown condition gets no mesh.
      const ConditionRecord* condition = bid_conditions.get(takeoff->BidConditionUID);
      if (!condition) continue;
      ResolvedColor color = _resolve_color_for_takeoff(*takeoff, *condition, color_map, is_hierarchical);
      std::optional<MeshData> mesh =
          _create_mesh(*takeoff, *condition, area_takeoffs_with_holes, mesh_factory, bid_conditions);
      // Skipping before the index advances keeps the numbering free of gaps: if the second of
      // three takeoffs gives no mesh, the third becomes "mesh_1".
      if (!mesh || !*mesh) continue;
      // The extent must be taken before the mesh is moved into the result, as its vertices cannot
      // be relied on afterwards.
      extent.add(*mesh);
      result.meshes.push_back(std::move(*mesh));
      // At this point mesh_idx is the position of the mesh just stored, which ties the colour to
      // it.
      result.mesh_colors.insert_or_assign("mesh_" + std::to_string(mesh_idx), std::move(color));
      ++mesh_idx;
    }
  }
  result.bounds = extent.padded_bounds();
  return result;
}

Bounds calculate_meshes_bounds(const std::vector<MeshData>& meshes) {
  VertexExtent extent;
  // Uses the same extent and padding as the build above, so the meshes of one result give that
  // result's bounds again.
  for (const MeshData& mesh : meshes) extent.add(mesh);
  return extent.padded_bounds();
}

}  // namespace quarvel_visualizer::visualization
