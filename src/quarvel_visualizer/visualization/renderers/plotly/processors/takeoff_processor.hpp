#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"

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

}  // namespace quarvel_visualizer::visualization
