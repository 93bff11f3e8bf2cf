#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"

// Tests spell records with designated initializers that leave the absent keys out.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Small builders for the records the database reader makes, so a test shows its rows inline.
namespace qv_test {

inline quarvel_visualizer::domain::PositionList positions(std::vector<double> numbers) {
  return std::make_shared<const std::vector<double>>(std::move(numbers));
}

inline quarvel_visualizer::domain::TakeoffPtr make_takeoff(quarvel_visualizer::domain::TakeoffRecord record) {
  return std::make_shared<quarvel_visualizer::domain::TakeoffRecord>(std::move(record));
}

// A takeoff of `condition_uid` through the given plan numbers.
inline quarvel_visualizer::domain::TakeoffPtr takeoff_on(std::string uid, std::string condition_uid,
                                                         std::vector<double> numbers = {0, 0, 10, 0}) {
  return make_takeoff({.UID = std::move(uid),
                       .BidConditionUID = std::move(condition_uid),
                       .Position = positions(std::move(numbers))});
}

}  // namespace qv_test
