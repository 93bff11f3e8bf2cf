/*
 * Checks lookups of bids and pages in a merged tree of databases, and how a tree is installed or
 * cleared. A bid lookup has three outcomes: an empty optional when there is no database to search,
 * a null pointer when the bid is not found, and otherwise the record itself. Bids are compared by
 * pointer, because several records share a uid and the tests must tell which one was chosen. The
 * tree is shared with its holder, so changes made through either side are seen by both.
 */
#include "quarvel_visualizer/domain/entities/hierarchy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "domain/hierarchy_fixtures.hpp"
#include "quarvel_visualizer/domain/entities/hierarchy_manager.hpp"

namespace qd = quarvel_visualizer::domain;
using namespace qv_domain_test;

namespace {

// Two databases. "B1" stands in both and, in the first, both as a project bid and as an orphan.
struct TwoDatabases : ::testing::Test {
  // Each call makes a separate record, so equal uids do not make two of these pointers equal.
  qd::BidSummaryPtr first_b1 = bid("B1");
  qd::BidSummaryPtr orphan_b1 = bid("B1");
  qd::BidSummaryPtr second_b1 = bid("B1");
  qd::BidSummaryPtr early_b2 = bid("B2");
  qd::BidSummaryPtr late_b2 = bid("B2");
  qd::Hierarchy hierarchy{merged({
      file_entry("a.mdb",
                 {{"P1", project({first_b1})}, {"P2", project({early_b2})}, {"P3", project({late_b2})}},
                 {orphan_b1}),
      file_entry("b.mdb", {{"P1", project({second_b1})}}),
  })};
};

TEST_F(TwoDatabases, FindBidInfoTakesTheFirstMatchInFileProjectOrphanOrder) {
  EXPECT_EQ(hierarchy.find_bid_info("B1"), first_b1);
  // P2 comes before P3 in the file, so its B2 is found first.
  EXPECT_EQ(hierarchy.find_bid_info("B2"), early_b2);
  EXPECT_TRUE(hierarchy.bid_exists("B1"));
}

TEST_F(TwoDatabases, WithAFilePathOnlyThatDatabaseIsSearched) {
  // A path is matched exactly, so "A.MDB" finds nothing, and an unknown path gives a null record,
  // not an empty optional. An empty path restricts nothing: B2 is found in a.mdb.
  const std::vector<std::tuple<std::string, std::string, qd::BidSummaryPtr>> cases = {
      {"B1", "b.mdb", second_b1}, {"B1", "a.mdb", first_b1}, {"B2", "b.mdb", nullptr},
      {"B1", "c.mdb", nullptr},   {"B1", "A.MDB", nullptr},  {"B2", "", early_b2},
  };
  for (const auto& [uid, path, expected] : cases) {
    SCOPED_TRACE(uid + " in " + path);
    const qd::BidInfo info = hierarchy.find_bid_info(uid, path);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(*info, expected);
    EXPECT_EQ(hierarchy.bid_exists(uid, path), expected != nullptr);
  }
}

TEST_F(TwoDatabases, AnOrphanBidIsFoundWhenNoProjectHasIt) {
  auto orphan = bid("B9");
  // Index 1 is b.mdb. The record is added to the live tree after construction, so the lookup has
  // to read the tree itself and not an index built earlier.
  hierarchy.data()->loaded_files->at(1).orphan_bids->push_back(orphan);
  EXPECT_EQ(hierarchy.find_bid_info("B9"), orphan);
}

TEST_F(TwoDatabases, TheFoundRecordIsTheOneInsideTheHierarchy) {
  (*hierarchy.find_bid_info("B1"))->notes = "changed by a reader";
  // The note written through the lookup shows on the fixture's pointer, so no copy was handed out.
  EXPECT_EQ(first_b1->notes, "changed by a reader");
  EXPECT_EQ((*hierarchy.find_bid_info("B1"))->notes, "changed by a reader");
}

TEST_F(TwoDatabases, UidsCompareExactly) {
  // Other letter case, surrounding spaces and a mere prefix must each fail to match "B1".
  for (const char* uid : {"b1", "B1 ", " B1", "B"}) {
    const qd::BidInfo info = hierarchy.find_bid_info(uid);
    ASSERT_TRUE(info.has_value()) << uid;
    EXPECT_EQ(*info, nullptr) << uid;
    EXPECT_FALSE(hierarchy.bid_exists(uid)) << uid;
  }
}

TEST(FindBidInfo, EmptyUidAndNoDatabaseGiveDifferentAnswers) {
  const qd::Hierarchy empty;
  const qd::Hierarchy no_files{merged({})};
  // One tree has no file list and the other an empty one, and they must answer alike. The empty
  // uid gives a null record even without a database, while "B1" gives an empty optional.
  for (const qd::Hierarchy* h : {&empty, &no_files}) {
    const qd::BidInfo for_empty_uid = h->find_bid_info("");
    ASSERT_TRUE(for_empty_uid.has_value());
    EXPECT_EQ(*for_empty_uid, nullptr);
    EXPECT_FALSE(h->find_bid_info("B1").has_value());
    EXPECT_FALSE(h->bid_exists("B1"));
  }
}

TEST(PageExists, FindsPagesWithoutFolderAndInFoldersAtAnyDepth) {
  // F1 holds F2, which holds F3. F2 has no pages of its own, so finding "deep" requires the search
  // to go on through a folder without pages.
  qd::FolderMap deep{{"F3", folder({page_entry("deep")})}};
  qd::FolderMap middle{{"F2", folder({}, deep)}};
  qd::FolderMap top{{"F1", folder({page_entry("top")}, middle)}};
  const qd::Hierarchy hierarchy{merged({
      file_entry("a.mdb", {{"P1", project({bid("B1", {page_entry("loose")}, top)})}}),
      file_entry("b.mdb", {}, {bid("B2", {page_entry("orphan-page")})}),
  })};

  for (const char* uid : {"loose", "top", "deep", "orphan-page"})
    EXPECT_TRUE(hierarchy.page_exists(uid)) << uid;
  // Only page entries count: bid, project and folder uids, and other texts, are not pages.
  for (const char* uid : {"B1", "B2", "P1", "F1", "F3", "a.mdb", "Deep", ""}) {
    // "Deep" differs from the existing "deep" in case alone, and the empty text matches no page.
    EXPECT_FALSE(hierarchy.page_exists(uid)) << uid;
  }
}

TEST(PageExists, AnEmptyHierarchyHasNoPages) {
  EXPECT_FALSE(qd::Hierarchy().page_exists("1"));
  EXPECT_FALSE(qd::Hierarchy(merged({})).page_exists("1"));
}

TEST(HierarchySet, KeepsANonEmptyTreeItselfAndReplacesAnEmptyOne) {
  qd::Hierarchy hierarchy;

  // This tree has no file list at all, so the hierarchy keeps a fresh tree in its place, and the
  // list added below stays outside.
  auto empty_tree = std::make_shared<qd::MergedHierarchy>();
  hierarchy.set(empty_tree);
  EXPECT_NE(hierarchy.data(), empty_tree);
  empty_tree->loaded_files.emplace();  // a later change to the passed tree does not leak in
  EXPECT_FALSE(hierarchy.data()->loaded_files.has_value());

  // Null also gives a fresh tree, so data() can be followed without a null check afterwards.
  hierarchy.set(nullptr);
  ASSERT_NE(hierarchy.data(), nullptr);

  auto tree = merged({});  // a "loaded_files" key, even with an empty list, is an entry
  hierarchy.set(tree);
  EXPECT_EQ(hierarchy.data(), tree);
  // The tree was kept as passed, so a file added after the call is found.
  tree->loaded_files->push_back(file_entry("a.mdb", {{"P1", project({bid("B1")})}}));
  EXPECT_TRUE(hierarchy.bid_exists("B1"));
}

TEST(HierarchyManager, ClearPutsAFreshTreeInPlaceAndLeavesTheOldOneIntact) {
  qd::HierarchyManager manager;
  EXPECT_FALSE(manager.data()->loaded_files.has_value());

  auto tree = merged({file_entry("a.mdb", {{"P1", project({bid("B1", {page_entry("7")})})}})});
  manager.set_hierarchy(tree);
  EXPECT_EQ(manager.data(), tree);
  EXPECT_TRUE(manager.bid_exists("B1"));
  EXPECT_TRUE(manager.page_exists("7"));

  // This pointer shares the old tree. Clearing must swap in a new tree and not empty the old one,
  // which would take the file from whoever still holds it.
  const qd::MergedHierarchyPtr before = manager.data();
  manager.clear();
  EXPECT_FALSE(manager.data()->loaded_files.has_value());
  EXPECT_FALSE(manager.find_bid_info("B1").has_value());
  EXPECT_EQ(before->loaded_files->size(), 1u);
}

}  // namespace
