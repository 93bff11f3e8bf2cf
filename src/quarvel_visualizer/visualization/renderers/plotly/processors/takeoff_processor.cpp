/*
 * Draws takeoffs into a trace sink and sorts them into the groups that drawing works on. For one
 * takeoff, the condition supplies the style, a mesh wrapper makes the traces and a boundary
 * function gives the extents. The mesh goes to the sink, while extents and outlines return to the
 * caller. Areas with holes are drawn a group at a time, and this relies on
 * `group_area_takeoffs_with_holes` placing the outline first in its group. The colour map and
 * `is_hierarchical` must come from the same colour mapping, since the flag decides which key is
 * looked up.
 */
#include "quarvel_visualizer/visualization/renderers/plotly/processors/takeoff_processor.hpp"

#include <unordered_map>

#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/mesh_factory.hpp"

namespace quarvel_visualizer::visualization {

namespace {

using domain::ConditionRecord;
using domain::TakeoffRecord;

// Three x, y pairs, the fewest that enclose an area; the outline and each hole are held to it
// separately.
constexpr std::size_t MIN_AREA_NUMBERS = 6;

constexpr const char* SLOPED_ELEMENT = "Processing sloped element %s with slope %s:%s";
constexpr const char* SLOPED_AREA_WITH_HOLES = "Processing sloped area with holes %s with slope %s:%s";

support::Logger& logger() {
  static support::Logger& module_logger =
      support::get_logger("quarvel_visualizer.visualization.renderers.plotly.processors.takeoff_processor");
  return module_logger;
}

// Makes an absent list look like an empty one, so callers need a single check. The span only views
// the takeoff's own numbers, so the record must outlive it.
std::span<const double> numbers_of(const domain::PositionList& position) {
  if (!position) return {};
  return *position;
}

// What both kinds of drawing read of the condition.
struct FigureStyle {
  std::int64_t kind;
  std::string cdn_type;
  ResolvedColor color;
  std::string element_name;
  double z_offset;
  double rise;
  double run;
  bool has_slope() const { return rise != 0.0 && run != 0.0; }
};

// Gathers the condition's values with their fallbacks: a missing type counts as linear, and a
// missing name becomes "Element " plus the takeoff's UID, so UID "17" gives "Element 17". A name
// that is present but empty is kept as it is.
FigureStyle style_of(const TakeoffRecord& takeoff, const ConditionRecord& condition,
                     const ColorMap& color_map, bool is_hierarchical) {
  return FigureStyle{
      .kind = condition.Type.value_or(LINEAR_TYPE),
      .cdn_type = condition_type_name(condition),
      .color = normalize_color_value(_get_color_for_takeoff(takeoff, condition, color_map, is_hierarchical)),
      .element_name = condition.Name ? *condition.Name : "Element " + takeoff.UID,
      .z_offset = condition.ZValue.value_or(0.0),
      .rise = condition.Rise.value_or(0.0),
      .run = condition.Run.value_or(0.0),
  };
}

// Common end of both drawing functions. The extents are returned even when there is no mesh, so a
// takeoff that draws nothing can still count towards the bounds. Outlines are handed back and not
// added to the sink, and they are dropped when `show_outlines` is off.
TakeoffTraceResult drawn(const TraceSink& sink, MeshTraces traces, TakeoffExtents extents,
                         bool show_outlines) {
  if (traces.mesh) sink.add(std::move(*traces.mesh));
  TakeoffTraceResult result{.extents = std::move(extents), .outlines = {}};
  if (show_outlines) result.outlines = std::move(traces.outlines);
  return result;
}

}  // namespace

std::string condition_type_name(const ConditionRecord& condition) {
  if (condition.CdnTypeName) return *condition.CdnTypeName;
  return "Type_" + std::to_string(condition.Type.value_or(LINEAR_TYPE));
}

ColorEntry _get_color_for_takeoff(const TakeoffRecord& takeoff, const ConditionRecord& condition,
                                  const ColorMap& color_map, bool is_hierarchical) {
  // A hierarchical map is keyed by condition UID, the other kind by type name. A key the map does
  // not hold gives the opaque default colour, not an error.
  const ColorEntry* entry = is_hierarchical ? color_map.get(takeoff.BidConditionUID)
                                            : color_map.get(condition_type_name(condition));
  return entry ? *entry : ColorEntry{.color = std::string(DEFAULT_COLOR), .opacity = std::nullopt};
}

TakeoffTraceResult process_single_takeoff(const TraceSink& sink, const TakeoffRecord& takeoff,
                                          const domain::BidConditions& bid_conditions,
                                          const ColorMap& color_map, bool show_outlines,
                                          std::int64_t /*type_id*/, bool is_hierarchical) {
  // Expects a takeoff whose condition is known; `group_takeoffs_by_type` lets only such takeoffs
  // through.
  const ConditionRecord& condition = bid_conditions.at(takeoff.BidConditionUID);
  const std::span<const double> position = numbers_of(takeoff.Position);
  const double rotation = takeoff.Rotation.value_or(0.0);
  // Leaving before the style is built also keeps the slope message out of the log for a takeoff
  // without numbers.
  if (position.empty()) return {};
  const FigureStyle style = style_of(takeoff, condition, color_map, is_hierarchical);
  if (style.has_slope()) logger().info(SLOPED_ELEMENT, style.element_name, style.rise, style.run);

  const auto& [color, opacity] = style.color;
  // The condition's own type picks the branch; the type id passed by the caller is not read.
  switch (style.kind) {
    case LINEAR_TYPE:
      return drawn(sink,
                   create_linear_mesh_wrapper(takeoff, condition, position, style.z_offset, color, opacity,
                                              style.element_name, style.cdn_type),
                   extract_linear_boundaries(position, condition, style.z_offset), show_outlines);
    case AREA_TYPE:
      // The two calls apply their own rules: with six numbers and no thickness the wrapper gives
      // no mesh, yet the extents are filled with a span of 1.
      return drawn(sink,
                   create_area_mesh_wrapper(position, condition, style.z_offset, color, opacity,
                                            style.element_name, style.cdn_type, rotation),
                   extract_area_boundaries(position, condition, style.z_offset), show_outlines);
    case COUNT_TYPE:
      return drawn(sink,
                   create_count_mesh_wrapper(position, condition, style.z_offset, color, opacity,
                                             style.element_name, style.cdn_type, rotation),
                   extract_count_boundaries(position, condition, style.z_offset), show_outlines);
    // A type without a drawing adds nothing to the sink and returns empty extents, so it does not
    // affect the bounds.
    default:
      return {.extents = TakeoffExtents{}, .outlines = {}};
  }
}

TakeoffTraceResult process_area_with_holes(const TraceSink& sink,
                                           const std::vector<AreaTakeoffItemPtr>& takeoff_group,
                                           const domain::BidConditions& bid_conditions,
                                           const ColorMap& color_map, bool show_outlines,
                                           bool is_hierarchical) {
  if (takeoff_group.empty()) return {};
  const PlotlyMeshAdapter adapter;
  // The front item is taken as the outline, and its condition, elevation and rotation apply to the
  // whole group.
  const AreaTakeoffItem& outline = *takeoff_group.front();
  const ConditionRecord& condition = bid_conditions.at(outline.condition_uid);
  const std::span<const double> position = numbers_of(outline.position);
  if (position.empty()) return {};
  // The group's colour is looked up as a takeoff's would be, under the outline's condition.
  TakeoffRecord fake_takeoff;
  fake_takeoff.UID = outline.uid;
  fake_takeoff.BidConditionUID = outline.condition_uid;
  const FigureStyle style = style_of(fake_takeoff, condition, color_map, is_hierarchical);
  if (style.has_slope()) logger().info(SLOPED_AREA_WITH_HOLES, style.element_name, style.rise, style.run);

  // Computed ahead of the checks below, so a group without a usable thickness or mesh still
  // reports where it lies. Holes are left out of the extents.
  TakeoffExtents extents = extract_area_boundaries(position, condition, style.z_offset);
  const double thickness = condition.Thickness.value_or(0.0);
  if (!(thickness > 0.0) || position.size() < MIN_AREA_NUMBERS)
    return {.extents = std::move(extents), .outlines = {}};

  const std::vector<PlanPoint> points = plan_points(position);
  std::vector<PlanRing> holes;
  // Starts at the second item, as the first is the outline. A hole with fewer than six numbers is
  // skipped by itself and the rest of the group is still drawn.
  for (auto hole = takeoff_group.begin() + 1; hole != takeoff_group.end(); ++hole) {
    const std::span<const double> hole_position = numbers_of((*hole)->position);
    if (hole_position.size() >= MIN_AREA_NUMBERS) holes.push_back(plan_points(hole_position));
  }
  // The hover name reports the outline's own area; the holes are not taken off.
  const double flat_area = calculate_poly_area(points);
  const FigureSlope slope = figure_slope_of(condition);
  const double sloped_area =
      slope.has_slope() ? calculate_sloped_area(flat_area, slope.rise, slope.run) : flat_area;
  // Stays empty when no usable hole is left, so the generator gets the same argument as for an
  // area without holes.
  std::optional<std::vector<PlanRing>> mesh_holes;
  if (!holes.empty()) mesh_holes = std::move(holes);
  std::optional<MeshData> mesh_data = adapter.mesh_generator.generate_area_mesh(
      points, thickness, style.z_offset, mesh_holes, slope.rise, slope.run, outline.rotation);
  if (!mesh_data || !*mesh_data) return {.extents = std::move(extents), .outlines = {}};
  // Has to come before `create_mesh_trace`, which finds the slope in the mesh's metadata.
  record_slope(*mesh_data, slope);
  const auto& [color, opacity] = style.color;
  MeshTraces traces = adapter.create_mesh_trace(
      *mesh_data, color, opacity, style.element_name, style.cdn_type,
      AreaInfo{.flat_area = flat_area, .sloped_area = sloped_area, .rotation = outline.rotation});
  return drawn(sink, std::move(traces), std::move(extents), show_outlines);
}

TakeoffsByType group_takeoffs_by_type(const domain::BidConditions& bid_conditions,
                                      const domain::BidTakeoffs& bid_takeoffs) {
  TakeoffsByType takeoffs_by_type;
  for (const auto& takeoff : bid_takeoffs) {
    const domain::ConditionRecord* condition = bid_conditions.get(takeoff->BidConditionUID);
    if (!condition) continue;
    const std::int64_t type = condition->Type.value_or(LINEAR_TYPE);
    // The type becomes an index on the next line, so anything outside the known range must be
    // dropped first; a negative value would turn into a huge index.
    if (type < LINEAR_TYPE || type > COUNT_TYPE) continue;
    takeoffs_by_type[static_cast<std::size_t>(type)].push_back(takeoff);
  }
  return takeoffs_by_type;
}

AreaTakeoffGroups group_area_takeoffs_with_holes(const std::vector<AreaTakeoffItemPtr>& takeoffs) {
  // A later item with the same UID replaces an earlier one.
  std::unordered_map<std::string_view, const AreaTakeoffItemPtr*> takeoff_map;
  takeoff_map.reserve(takeoffs.size());
  // The map holds views of the UIDs and pointers to the elements of `takeoffs`, both valid because
  // the vector is not changed during the call.
  for (const auto& item : takeoffs) takeoff_map.insert_or_assign(item->uid, &item);

  AreaTakeoffGroups grouped_takeoffs;
  for (const auto& item : takeoffs) {
    if (item->parent_uid == OUTLINE_PARENT_UID) {
      // A hole met earlier may have opened the group already, with this outline first.
      auto [group, created] = grouped_takeoffs.try_emplace(item->uid);
      // If the outline opened no group here, it is already in one, and a second push would make it
      // look like a hole of its own.
      if (created) group->second.push_back(item);
      continue;
    }
    const auto parent = takeoff_map.find(item->parent_uid);
    // A hole whose parent is not among the takeoffs is left out.
    if (parent == takeoff_map.end()) continue;
    auto [group, created] = grouped_takeoffs.try_emplace(item->parent_uid);
    // Opening the group with the parent keeps the outline in front even when a hole is listed
    // first. For hole H of A followed by A itself, H creates the group as A, H, and A then finds
    // it present and adds nothing.
    if (created) group->second.push_back(*parent->second);
    group->second.push_back(item);
  }
  return grouped_takeoffs;
}

}  // namespace quarvel_visualizer::visualization
