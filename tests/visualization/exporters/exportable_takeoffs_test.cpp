/*
 * Runs one map of conditions and one list of takeoffs through the export filter and compares the
 * UIDs that come out, in order. The list is filtered twice, the second time with a condition
 * stored under the empty UID, and an empty list closes the test.
 */
#include "quarvel_visualizer/visualization/exporters/exportable_takeoffs.hpp"

#include <gtest/gtest.h>

#include "visualization/meshing/record_builders.hpp"

namespace qvv = quarvel_visualizer::visualization;
using quarvel_visualizer::domain::BidConditions;
using quarvel_visualizer::domain::BidTakeoffs;
using quarvel_visualizer::domain::ConditionRecord;
using qv_test::make_takeoff;
using qv_test::takeoff_on;

namespace {

// Reduces a result to its UIDs, so that one comparison covers both the choice and the order.
std::vector<std::string> uids(const BidTakeoffs& takeoffs) {
  std::vector<std::string> out;
  for (const auto& takeoff : takeoffs) out.push_back(takeoff->UID);
  return out;
}

TEST(FilterExportableTakeoffs, KeepsKnownConditionsOfTheThreeKindsInInputOrder) {
  const BidConditions conditions = {
      {"area", ConditionRecord{.Type = 1}},  {"wall", ConditionRecord{.Type = 0}},
      {"post", ConditionRecord{.Type = 2}},  {"untyped", ConditionRecord{}},
      {"three", ConditionRecord{.Type = 3}}, {"negative", ConditionRecord{.Type = -1}},
  };
  const BidTakeoffs takeoffs = {
      takeoff_on("A", "area"),    takeoff_on("T3", "three"),  takeoff_on("L", "wall"),
      takeoff_on("M", "missing"), takeoff_on("U", "untyped"), takeoff_on("N", "negative"),
      takeoff_on("C", "post"),    make_takeoff({.UID = "E"}),  // no condition UID: looked up as ""
  };
  const BidTakeoffs kept = qvv::filter_exportable_takeoffs(takeoffs, conditions);
  // T3 and N drop out for types 3 and -1, M because the map lacks its condition; U stays although
  // its record names no type.
  EXPECT_EQ(uids(kept), (std::vector<std::string>{"A", "L", "U", "C"}));
  EXPECT_EQ(kept[0], takeoffs[0]);  // the caller's record, not a copy

  // The empty UID is looked up like any other key, so E passes once a condition stands under it.
  BidConditions with_empty_uid = conditions;
  with_empty_uid.insert_or_assign("", ConditionRecord{.Type = 2});
  EXPECT_EQ(uids(qvv::filter_exportable_takeoffs(takeoffs, with_empty_uid)),
            (std::vector<std::string>{"A", "L", "U", "C", "E"}));
  EXPECT_TRUE(qvv::filter_exportable_takeoffs({}, conditions).empty());
}

}  // namespace
