#include "quarvel_visualizer/visualization/renderers/plotly/processors/takeoff_processor.hpp"

#include <gtest/gtest.h>

#include "visualization/meshing/record_builders.hpp"

namespace qvv = quarvel_visualizer::visualization;
using quarvel_visualizer::domain::BidConditions;
using quarvel_visualizer::domain::BidTakeoffs;
using quarvel_visualizer::domain::ConditionRecord;
using qv_test::takeoff_on;
using qvv::AreaTakeoffItem;
using qvv::AreaTakeoffItemPtr;

namespace {

TEST(GroupTakeoffsByType, SplitsByConditionTypeKeepingOrderAndRecords) {
  const BidConditions conditions{
      {"lin", ConditionRecord{.Type = 0}},   {"area", ConditionRecord{.Type = 1}},
      {"cnt", ConditionRecord{.Type = 2}},   {"untyped", ConditionRecord{}},
      {"three", ConditionRecord{.Type = 3}}, {"neg", ConditionRecord{.Type = -1}},
  };
  const BidTakeoffs takeoffs = {
      takeoff_on("a1", "area"), takeoff_on("l1", "lin"),     takeoff_on("x1", "missing"),
      takeoff_on("c1", "cnt"),  takeoff_on("u1", "untyped"), takeoff_on("t3", "three"),
      takeoff_on("n1", "neg"),  takeoff_on("a2", "area"),
  };
  const auto by_type = qvv::group_takeoffs_by_type(conditions, takeoffs);
  EXPECT_EQ(by_type[0], (BidTakeoffs{takeoffs[1], takeoffs[4]}));  // the very records
  EXPECT_EQ(by_type[1], (BidTakeoffs{takeoffs[0], takeoffs[7]}));
  EXPECT_EQ(by_type[2], (BidTakeoffs{takeoffs[3]}));

  for (const auto& list : qvv::group_takeoffs_by_type(conditions, {})) EXPECT_TRUE(list.empty());
}

AreaTakeoffItemPtr item(std::string uid, std::string parent_uid = "0", std::string condition_uid = "") {
  return std::make_shared<const AreaTakeoffItem>(AreaTakeoffItem{
      .uid = std::move(uid), .parent_uid = std::move(parent_uid), .condition_uid = std::move(condition_uid)});
}

// Each group as its UIDs, the outline first.
std::vector<std::pair<std::string, std::vector<std::string>>> uids_of(const qvv::AreaTakeoffGroups& groups) {
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto& [key, items] : groups) {
    std::vector<std::string> uids;
    for (const auto& i : items) uids.push_back(i->uid);
    out.emplace_back(key, uids);
  }
  return out;
}

TEST(GroupAreaTakeoffsWithHoles, PutsEachOutlineBeforeItsHoles) {
  using Groups = std::vector<std::pair<std::string, std::vector<std::string>>>;
  const std::vector<std::pair<std::vector<AreaTakeoffItemPtr>, Groups>> rows = {
      {{}, {}},
      {{item("A"), item("H1", "A"), item("B")}, {{"A", {"A", "H1"}}, {"B", {"B"}}}},
      // The outline leads its group even when a hole comes first.
      {{item("H1", "A"), item("A"), item("H2", "A")}, {{"A", {"A", "H1", "H2"}}}},
      // A hole of an area that is not among the items is in no group.
      {{item("H", "elsewhere"), item("B")}, {{"B", {"B"}}}},
      // Every area named as a parent heads a group, a hole too.
      {{item("A"), item("H1", "A"), item("H2", "H1")}, {{"A", {"A", "H1"}}, {"H1", {"H1", "H2"}}}},
      // An area whose own parent is missing still heads the group of its holes.
      {{item("P", "gone"), item("H", "P")}, {{"P", {"P", "H"}}}},
  };
  for (const auto& [items, groups] : rows)
    EXPECT_EQ(uids_of(qvv::group_area_takeoffs_with_holes(items)), groups);
}

TEST(GroupAreaTakeoffsWithHoles, HoleBeforeItsOutlineTakesTheLastItemOfThatUid) {
  const auto hole = item("H", "A");
  const auto second = item("A", "0", "second");
  const auto groups = qvv::group_area_takeoffs_with_holes({hole, item("A", "0", "first"), second});
  ASSERT_EQ(groups.size(), 1u);
  // The very items, not copies.
  EXPECT_EQ(groups.at("A"), (std::vector<AreaTakeoffItemPtr>{second, hole}));
}

}  // namespace
