#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/figure.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/boundary_extractor.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/color_processor.hpp"

namespace quarvel_visualizer::visualization {

// Condition type 0 (linear), 1 (area) and 2 (count), the index, to the takeoffs of that type in
// input order. The records are the bid's own, not copies.
using TakeoffsByType = std::array<domain::BidTakeoffs, 3>;

inline constexpr std::int64_t LINEAR_TYPE = 0;
inline constexpr std::int64_t AREA_TYPE = 1;
inline constexpr std::int64_t COUNT_TYPE = 2;

// The marker of an area that is an outline, not a hole.
inline constexpr std::string_view OUTLINE_PARENT_UID = "0";

// The lower-case form of one area takeoff, which the area grouping and the area meshes read.
struct AreaTakeoffItem {
  std::string uid;
  std::string parent_uid{OUTLINE_PARENT_UID};  // "0" for an outline, else the area it cuts a hole into
  std::string condition_uid;
  domain::PositionList position;  // the takeoff's own list, shared
  double rotation = 0.0;
  std::int64_t curve = -1;
};

// Groups hold the very items they were given, not copies.
using AreaTakeoffItemPtr = std::shared_ptr<const AreaTakeoffItem>;

// Outline UID to its items: the outline first, then its holes in input order; groups in the order
// an outline or one of its holes was first met.
using AreaTakeoffGroups = support::OrderedMap<std::string, std::vector<AreaTakeoffItemPtr>>;

// Splits the takeoffs by their condition's type; takeoffs of unknown conditions or of another type
// are left out.
TakeoffsByType group_takeoffs_by_type(const domain::BidConditions& bid_conditions,
                                      const domain::BidTakeoffs& bid_takeoffs);

// Gathers each outline with the areas that cut holes into it. A hole whose parent is not among
// `takeoffs` is in no group.
AreaTakeoffGroups group_area_takeoffs_with_holes(const std::vector<AreaTakeoffItemPtr>& takeoffs);

// What drawing one takeoff into the figure gives back: its extents (absent when nothing could be
// drawn, present but without a trace when it was too thin or too short), and its outline traces
// when outlines are wanted.
struct TakeoffTraceResult {
  std::optional<TakeoffExtents> extents;
  std::vector<Trace> outlines;
};

// The condition-type name of a condition: "CdnTypeName", or "Type_" and its type (0 when absent).
std::string condition_type_name(const domain::ConditionRecord& condition);

// The colour entry of a takeoff as `color_map` stores it, or `DEFAULT_COLOR`: looked up by the
// takeoff's "BidConditionUID" when `is_hierarchical`, else by `condition_type_name`.
ColorEntry _get_color_for_takeoff(const domain::TakeoffRecord& takeoff,
                                  const domain::ConditionRecord& condition, const ColorMap& color_map,
                                  bool is_hierarchical = false);

// Draws one takeoff by its condition's "Type" (`type_id`, the kind it was filed under, takes no
// part): its mesh trace goes into `sink`. Nothing for a takeoff without a position or of another
// type. Throws std::out_of_range when its condition is not in `bid_conditions`.
TakeoffTraceResult process_single_takeoff(const TraceSink& sink, const domain::TakeoffRecord& takeoff,
                                          const domain::BidConditions& bid_conditions,
                                          const ColorMap& color_map, bool show_outlines, std::int64_t type_id,
                                          bool is_hierarchical = false);

// Draws an outline with its holes as one slab of the outline's condition; holes of fewer than six
// numbers are left out. Nothing for an empty group or outline position; the extents alone for a
// thickness of 0 or less, an outline of fewer than six numbers or a slab without faces. Throws
// std::out_of_range when the outline's condition is not in `bid_conditions`.
TakeoffTraceResult process_area_with_holes(const TraceSink& sink,
                                           const std::vector<AreaTakeoffItemPtr>& takeoff_group,
                                           const domain::BidConditions& bid_conditions,
                                           const ColorMap& color_map, bool show_outlines,
                                           bool is_hierarchical = false);

}  // namespace quarvel_visualizer::visualization
