#include "quarvel_visualizer/visualization/renderers/plotly/processors/takeoff_processor.hpp"

#include <unordered_map>

namespace quarvel_visualizer::visualization {

TakeoffsByType group_takeoffs_by_type(const domain::BidConditions& bid_conditions,
                                      const domain::BidTakeoffs& bid_takeoffs) {
  TakeoffsByType takeoffs_by_type;
  for (const auto& takeoff : bid_takeoffs) {
    const domain::ConditionRecord* condition = bid_conditions.get(takeoff->BidConditionUID);
    if (!condition) continue;
    const std::int64_t type = condition->Type.value_or(LINEAR_TYPE);
    if (type < LINEAR_TYPE || type > COUNT_TYPE) continue;
    takeoffs_by_type[static_cast<std::size_t>(type)].push_back(takeoff);
  }
  return takeoffs_by_type;
}

AreaTakeoffGroups group_area_takeoffs_with_holes(const std::vector<AreaTakeoffItemPtr>& takeoffs) {
  // A later item with the same UID replaces an earlier one.
  std::unordered_map<std::string_view, const AreaTakeoffItemPtr*> takeoff_map;
  takeoff_map.reserve(takeoffs.size());
  for (const auto& item : takeoffs) takeoff_map.insert_or_assign(item->uid, &item);

  AreaTakeoffGroups grouped_takeoffs;
  for (const auto& item : takeoffs) {
    if (item->parent_uid == OUTLINE_PARENT_UID) {
      // A hole met earlier may have opened the group already, with this outline first.
      auto [group, created] = grouped_takeoffs.try_emplace(item->uid);
      if (created) group->second.push_back(item);
      continue;
    }
    const auto parent = takeoff_map.find(item->parent_uid);
    if (parent == takeoff_map.end()) continue;
    auto [group, created] = grouped_takeoffs.try_emplace(item->parent_uid);
    if (created) group->second.push_back(*parent->second);
    group->second.push_back(item);
  }
  return grouped_takeoffs;
}

}  // namespace quarvel_visualizer::visualization
