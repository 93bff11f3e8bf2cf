/*
 * Checks which pages can be visualized, and where the answer comes from. With a bid uid the page
 * selection decides, by whether the page has takeoffs; without one the merged hierarchy decides,
 * by whether it lists the page. The fixture fills both sources with different pages, so an answer
 * taken from the wrong one fails.
 */
#include "quarvel_visualizer/domain/services/project_query_service.hpp"

#include <gtest/gtest.h>

#include "domain/hierarchy_fixtures.hpp"

namespace qd = quarvel_visualizer::domain;
using namespace qv_domain_test;

namespace {

// The merged hierarchy lists pages "P1" (bid B1) and "P2" (bid B2); the current bid's page map
// holds "P1" with a takeoff, "P3" without, and the pseudo page.
struct ProjectQueryTest : ::testing::Test {
  // The service is constructed from these two members, so they have to be declared before it.
  // SetUp fills them afterwards, and the service sees that content.
  qd::PageSelectionService selection;
  qd::HierarchyManager hierarchy;
  qd::ProjectQueryService queries{selection, hierarchy};

  void SetUp() override {
    hierarchy.set_hierarchy(merged({file_entry("a.mdb", {{"J", project({bid("B1", {page_entry("P1")})})}},
                                               {bid("B2", {page_entry("P2")})})}));
    selection.set_pages(qd::build_pages_from_bid_data({{"P1", "One"}, {"P3", "Three"}},
                                                      {takeoff("t1", "P1"), takeoff("t2", std::nullopt)}));
  }
};

TEST_F(ProjectQueryTest, WithABidLoadedTheBidsPagesDecide) {
  const std::optional<std::string> bid_uid = "B1";
  // The answers must be the same for each file type, even for none.
  for (const std::optional<std::string>& type :
       {std::optional<std::string>(), std::optional<std::string>("mdb"), std::optional<std::string>("dwg")}) {
    EXPECT_TRUE(queries.can_visualize_page(type, bid_uid, "P1"));
    EXPECT_TRUE(queries.can_visualize_page(type, bid_uid, "NO_PAGE_ID"));
    EXPECT_FALSE(queries.can_visualize_page(type, bid_uid, "P3"));  // no takeoffs
    EXPECT_FALSE(queries.can_visualize_page(type, bid_uid, "P2"));  // only in the hierarchy
    EXPECT_FALSE(queries.can_visualize_page(type, bid_uid, ""));
  }
}

TEST_F(ProjectQueryTest, WithoutABidTheMergedHierarchyDecides) {
  // An empty bid uid counts as no bid.
  for (const std::optional<std::string>& no_bid :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    EXPECT_TRUE(queries.can_visualize_page("mdb", no_bid, "P2"));
    EXPECT_TRUE(queries.can_visualize_page("mdb", no_bid, "P1"));
    EXPECT_FALSE(queries.can_visualize_page("mdb", no_bid, "P3"));
    EXPECT_FALSE(queries.can_visualize_page("mdb", no_bid, "NO_PAGE_ID"));
    EXPECT_FALSE(queries.can_visualize_page("mdb", no_bid, ""));
  }
  hierarchy.clear();
  EXPECT_FALSE(queries.can_visualize_page("mdb", std::nullopt, "P2"));
}

TEST_F(ProjectQueryTest, SetsOfPages) {
  // An empty set gives false, although no page in it fails the test.
  EXPECT_FALSE(queries.can_visualize_pages("mdb", "B1", {}));
  // Repeated pages do no harm; one page that cannot be shown makes the whole set false.
  EXPECT_TRUE(queries.can_visualize_pages("mdb", "B1", {"P1", "NO_PAGE_ID", "P1"}));
  EXPECT_FALSE(queries.can_visualize_pages("mdb", "B1", {"P1", ""}));
  EXPECT_FALSE(queries.can_visualize_pages("mdb", "B1", {"P1", "P3"}));

  EXPECT_FALSE(queries.has_takeoffs_for_pages({}));
  // Here one page with takeoffs is enough, so the unknown "X" does not matter.
  EXPECT_TRUE(queries.has_takeoffs_for_pages({"X", "P1"}));
  EXPECT_FALSE(queries.has_takeoffs_for_pages({"P3", "P2"}));  // P2 exists only in the hierarchy
}

}  // namespace
