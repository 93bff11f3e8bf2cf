/*
 * Turns the takeoffs of a bid into traces handed to the sink one by one, and gives back the
 * counts, any outlines the sink did not take and the data for the legend. The colour mapping is
 * made first, since every drawing call reads it and its kind decides both the hierarchical flag
 * and the sort of legend. The takeoffs are then grouped by type, and the area group is replaced by
 * its arranged form before anything is counted or drawn. During drawing, local references point
 * into the mapping and the arrangement, so both must stay in place until the loop has ended.
 */
#include "quarvel_visualizer/visualization/renderers/plotly/figure_builder.hpp"

#include <algorithm>
#include <array>

#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_factory.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/takeoff_processor.hpp"

namespace quarvel_visualizer::visualization {

namespace {

constexpr const char* HIERARCHICAL_COLORING = "Using hierarchical coloring with %s unique conditions";
constexpr const char* CDN_TYPE_COLORING = "Using CdnType coloring with %s material types";
constexpr const char* AREA_IN_A_HOLE =
    "Area takeoff %s left out of the figure: its parent area %s is itself a hole";
constexpr LeftOutWarnings LEFT_OUT_OF_THE_FIGURE = {
    "Takeoff %s of condition %s left out of the figure: its %s holds a number that is not finite",
    "Takeoff %s of condition %s left out of the figure: its numbers are too large to compute with (%s)"};
constexpr const char* PROCESSING_TYPE = "Processing %s elements of type %s";
constexpr const char* PROGRESS = "Processed %s/%s elements (%.1f%%)";

// Progress is logged at every this many takeoffs.
constexpr std::size_t PROGRESS_STEP = 100;

support::Logger& logger() {
  static support::Logger& module_logger =
      support::get_logger("quarvel_visualizer.visualization.renderers.plotly.figure_builder");
  return module_logger;
}

// The outline and those of its holes that the figure keeps: a hole with a number that is not
// finite is left out of its outline, which is still drawn. `group` itself when it keeps them all,
// else the group made in `kept`.
const std::vector<AreaTakeoffItemPtr>& kept_holes(const std::vector<AreaTakeoffItemPtr>& group,
                                                  std::vector<AreaTakeoffItemPtr>& kept) {
  const auto is_finite = [](const AreaTakeoffItemPtr& hole) {
    return !has_non_finite_number(hole->position);
  };
  // The first item of a group is the outline itself, so the check starts at the second. The group
  // must not be empty, or begin() + 1 would pass its end. With nothing to leave out, no list is
  // copied.
  if (std::all_of(group.begin() + 1, group.end(), is_finite)) return group;
  kept = {group.front()};
  for (auto hole = group.begin() + 1; hole != group.end(); ++hole) {
    // Order is kept: a group of outline, A, B, C in which only B is left out becomes outline, A,
    // C.
    if (!hole_left_out((*hole)->uid, (*hole)->condition_uid, (*hole)->position, logger(),
                       LEFT_OUT_OF_THE_FIGURE))
      kept.push_back(*hole);
  }
  // This refers to the caller's vector, which must therefore outlive every use of the result.
  return kept;
}

}  // namespace

ProcessedTakeoffs process_takeoffs(const TraceSink& sink, const domain::BidConditions& bid_conditions,
                                   const domain::BidTakeoffs& bid_takeoffs, bool show_outlines,
                                   std::string_view color_mode) {
  ColorMapping mapping = get_color_mapping(bid_conditions, bid_takeoffs, color_mode);
  const bool is_hierarchical = mapping.hierarchy_map.has_value();
  const ColorMap& color_map = mapping.color_map;
  logger().info(is_hierarchical ? HIERARCHICAL_COLORING : CDN_TYPE_COLORING, color_map.size());

  TakeoffsByType takeoffs_by_type = group_takeoffs_by_type(bid_conditions, bid_takeoffs);
  AreaArrangement arrangement = arrange_area_takeoffs(takeoffs_by_type[AREA_TYPE]);
  for (const DroppedAreaTakeoff& area : arrangement.dropped)
    logger().warning(AREA_IN_A_HOLE, area.takeoff->UID, area.parent_uid);
  // Only the filtered list is moved out; the groups with holes stay in the arrangement, which
  // lives to the end of the function.
  takeoffs_by_type[AREA_TYPE] = std::move(arrangement.filtered_area_takeoffs);
  const AreaTakeoffGroups& area_takeoffs_with_holes = arrangement.area_takeoffs_with_holes;

  // Counted after the area list was replaced, so the progress total is based on the arranged areas
  // and not on the raw input.
  std::size_t total_to_process = 0;
  for (const auto& takeoffs : takeoffs_by_type) total_to_process += takeoffs.size();
  std::size_t total_processed = 0;

  ProcessedTakeoffs result;
  // The sink may already hold traces from before this call, so only the growth of its count tells
  // whether something was drawn here.
  const std::size_t traces_before = sink.added();
  constexpr std::array<std::int64_t, 3> processing_order = {AREA_TYPE, LINEAR_TYPE, COUNT_TYPE};
  for (const std::int64_t type_id : processing_order) {
    // The type constants serve as indexes into the grouped takeoffs as well as names of the kinds.
    const domain::BidTakeoffs& takeoffs = takeoffs_by_type[static_cast<std::size_t>(type_id)];
    logger().debug(PROCESSING_TYPE, takeoffs.size(), type_id);
    for (const auto& takeoff : takeoffs) {
      // A null group sends the takeoff to process_single_takeoff; linear takeoffs and counts have
      // no group.
      const auto* group = type_id == AREA_TYPE ? area_takeoffs_with_holes.get(takeoff->UID) : nullptr;
      const domain::ConditionRecord& condition = bid_conditions.at(takeoff->BidConditionUID);
      // Declared outside the lambda, so it stays empty when the lambda does not assign it, and the
      // outline loop below then has nothing to do.
      TakeoffTraceResult drawn;
      // The figure leaves out what the 3D view leaves out, in the same way.
      if (draw_unless_left_out(*takeoff, condition, logger(), LEFT_OUT_OF_THE_FIGURE, [&] {
            // Lives until the drawing call returns, because kept_holes may hand back a reference
            // to it.
            std::vector<AreaTakeoffItemPtr> kept;
            drawn = group ? process_area_with_holes(sink, kept_holes(*group, kept), bid_conditions, color_map,
                                                    show_outlines, is_hierarchical)
                          : process_single_takeoff(sink, *takeoff, bid_conditions, color_map, show_outlines,
                                                   type_id, is_hierarchical);
          }))
        ++result.left_out;
      for (Trace& outline : drawn.outlines) {
        if (sink.takes_outlines()) {
          sink.add_outline(std::move(outline));
        } else {
          result.all_outline_traces.push_back(std::move(outline));
        }
      }
      // Takeoffs that were left out count as processed too, so progress follows the input and not
      // the number of traces.
      ++total_processed;
      if (total_processed % PROGRESS_STEP == 0) {
        // The total cannot be zero inside this loop. With 250 takeoffs in total, lines appear at
        // 100 (40.0%) and 200 (80.0%), and none at 250.
        const double percentage =
            static_cast<double>(total_processed) / static_cast<double>(total_to_process) * 100;
        logger().info(PROGRESS, total_processed, total_to_process, percentage);
      }
    }
  }
  result.drew_something = sink.added() > traces_before;
  // Moving out of the mapping is possible only now: until the loop ended, color_map referred to
  // the map inside it.
  if (is_hierarchical) {
    result.legend_data = std::move(*mapping.hierarchy_map);
  } else {
    result.legend_data = std::move(mapping.color_map);
  }
  return result;
}

}  // namespace quarvel_visualizer::visualization
