#pragma once

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"

namespace quarvel_visualizer::visualization {

// The takeoffs that every export writes, in input order: those whose "BidConditionUID" is a key
// of `bid_conditions` and whose condition's "Type" (0 when absent) is 0, 1 or 2. The records are
// the caller's, shared, not copies; the others are dropped without a message.
domain::BidTakeoffs filter_exportable_takeoffs(const domain::BidTakeoffs& bid_takeoffs,
                                               const domain::BidConditions& bid_conditions);

}  // namespace quarvel_visualizer::visualization
