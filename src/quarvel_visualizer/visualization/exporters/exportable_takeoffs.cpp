/*
 * Narrows a bid's takeoffs to those with a known condition of a drawable type, in one pass that
 * keeps the input order.
 */
#include "quarvel_visualizer/visualization/exporters/exportable_takeoffs.hpp"

#include "quarvel_visualizer/visualization/renderers/plotly/processors/takeoff_processor.hpp"

namespace quarvel_visualizer::visualization {

domain::BidTakeoffs filter_exportable_takeoffs(const domain::BidTakeoffs& bid_takeoffs,
                                               const domain::BidConditions& bid_conditions) {
  domain::BidTakeoffs exportable;
  exportable.reserve(bid_takeoffs.size());
  for (const auto& takeoff : bid_takeoffs) {
    const domain::ConditionRecord* condition = bid_conditions.get(takeoff->BidConditionUID);
    if (!condition) continue;
    // A condition without a type counts as linear, so its takeoffs are kept, while a stored type
    // of 3 matches none of the tests and is dropped.
    const std::int64_t type = condition->Type.value_or(LINEAR_TYPE);
    if (type == LINEAR_TYPE || type == AREA_TYPE || type == COUNT_TYPE) exportable.push_back(takeoff);
  }
  return exportable;
}

}  // namespace quarvel_visualizer::visualization
