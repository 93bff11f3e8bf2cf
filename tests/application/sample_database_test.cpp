// The sample database that the README offers a new user opens and draws.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/test_env.hpp"
#include "quarvel_visualizer/infrastructure/parsers/mdb_parser.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qvv = quarvel_visualizer::visualization;

namespace {

// The database is read from the build tree, so it must be there before these tests run.
const std::string sample_path() {
  return (qv_test::build_dir() / "samples" / "Harbor View Offices.mdb").string();
}

TEST(SampleDatabase, OpensWithItsProjectAndOrphanBid) {
  const auto [hierarchy, cdn_types] = qi::MdbParser().parse_file(sample_path());
  EXPECT_EQ(hierarchy->database_name, "Harbor View Offices");
  // Fatal, unlike the EXPECT lines, because the lookups below rely on the entry being there.
  ASSERT_EQ(hierarchy->bid_projects->size(), 1u);
  const auto& project = *hierarchy->bid_projects->at("1");
  EXPECT_EQ(project.name, "Harbor View Offices");
  ASSERT_EQ(project.bids.size(), 1u);
  EXPECT_EQ(project.bids[0]->name, "Shell and Foundations");
  EXPECT_EQ(project.bids[0]->folders.size(), 2u);
  ASSERT_EQ(hierarchy->orphan_bids->size(), 1u);
  EXPECT_EQ((*hierarchy->orphan_bids)[0]->pages_without_folder.size(), 1u);
  EXPECT_EQ(cdn_types.size(), 5u);
}

TEST(SampleDatabase, ItsBidBecomesMeshesOfEveryKind) {
  const qi::BidData bid = qi::MdbParser().get_bid_data(sample_path(), "10");
  EXPECT_EQ(bid.bid_conditions.at("104").ZValue, -18.0);
  EXPECT_EQ(bid.bid_conditions.at("107").LayerVisible, false);

  // A condition without a visibility flag counts as visible. Condition 107 is explicitly hidden,
  // so its takeoffs are dropped here and must not appear among the meshes.
  qd::BidTakeoffs visible;
  std::copy_if(
      bid.bid_takeoffs.begin(), bid.bid_takeoffs.end(), std::back_inserter(visible),
      [&](const auto& t) { return bid.bid_conditions.at(t->BidConditionUID).LayerVisible.value_or(true); });
  const auto built = qvv::process_takeoffs_to_meshes(bid.bid_conditions, visible, {.color_mode = "QUARVEL"});
  std::vector<std::string> types;
  // Collected in mesh order, so the comparison fixes the sequence and number of the meshes as well
  // as their kinds.
  for (const auto& mesh : built.meshes) types.push_back(mesh.metadata.at("type").as<std::string>());
  EXPECT_EQ(types, (std::vector<std::string>{"area", "area", "linear", "linear", "linear", "linear", "curved",
                                             "cylinder", "cylinder", "cylinder", "cylinder", "count"}));
  // Colours are keyed by mesh position counted from 0, so this is the second "area" in the list
  // above.
  EXPECT_LT(built.mesh_colors.at("mesh_1").opacity, 1.0);  // the hatched roof
  // Written as the lowest elevation, -24, less a margin of 10, so the expected bound is -34.
  EXPECT_EQ(built.bounds.zmin, -24.0 - 10.0);
}

}  // namespace
