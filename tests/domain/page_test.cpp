/*
 * Checks how a bid's page names and its flat list of takeoffs become an ordered map of pages. Each
 * takeoff is filed under the page uid it names, and those naming none go to one pseudo page. Pages
 * the bid does not list are created from the takeoffs. The tests check order, names and grouping,
 * and that the records are shared with the bid and not copied.
 */
#include "quarvel_visualizer/domain/entities/page.hpp"

#include <gtest/gtest.h>

#include "domain/hierarchy_fixtures.hpp"

namespace qd = quarvel_visualizer::domain;
using namespace qv_domain_test;

namespace {

std::vector<std::string> uids_of(const qd::PageMap& pages) {
  return pages.keys();
}

// Gives the uids in list order, so comparisons also check the order of takeoffs within a page.
std::vector<std::string> takeoff_uids(const qd::Page& page) {
  std::vector<std::string> out;
  for (const auto& t : page.takeoffs) out.push_back(t->UID);
  return out;
}

TEST(BuildPages, NothingGivesNothing) {
  EXPECT_TRUE(qd::build_pages_from_bid_data({}, {}).empty());
}

TEST(BuildPages, PagesWithoutTakeoffsKeepTheirOrderAndOwnLists) {
  const qd::BidPages bid_pages{{"9", "Level 9"}, {"2", "Level 2"}};
  qd::PageMap pages = qd::build_pages_from_bid_data(bid_pages, {});
  EXPECT_EQ(uids_of(pages), (std::vector<std::string>{"9", "2"}));
  EXPECT_EQ(pages.at("9")->name, "Level 9");
  EXPECT_EQ(pages.at("2")->takeoff_count(), 0u);

  // A takeoff added to page 9 must not show on page 2, which would happen if pages without
  // takeoffs shared one list.
  pages.at("9")->takeoffs.push_back(takeoff("T1", "9"));
  EXPECT_EQ(pages.at("9")->takeoff_count(), 1u);
  EXPECT_EQ(pages.at("2")->takeoff_count(), 0u);
}

TEST(BuildPages, OrdersBidPagesThenThePseudoPageThenPagesKnownOnlyFromTakeoffs) {
  const qd::BidPages bid_pages{{"5", "Ground floor"}};
  // T1 names page 7 before T2 names none, yet the pseudo page still comes ahead of 7. Pages 7 and
  // 3 follow in order of first mention, not by number, and T2 (absent uid) and T5 (empty uid) end
  // up together.
  const qd::BidTakeoffs takeoffs{
      takeoff("T1", "7"), takeoff("T2", std::nullopt), takeoff("T3", "3"),
      takeoff("T4", "7"), takeoff("T5", ""),           takeoff("T6", "5"),
  };
  const qd::PageMap pages = qd::build_pages_from_bid_data(bid_pages, takeoffs);

  EXPECT_EQ(uids_of(pages), (std::vector<std::string>{"5", "NO_PAGE_ID", "7", "3"}));
  EXPECT_EQ(pages.at("5")->name, "Ground floor");
  EXPECT_EQ(pages.at("NO_PAGE_ID")->name, "Items Without Page");
  EXPECT_EQ(pages.at("7")->name, "Page 7");
  EXPECT_EQ(pages.at("3")->name, "Page 3");
  EXPECT_EQ(takeoff_uids(*pages.at("5")), (std::vector<std::string>{"T6"}));
  EXPECT_EQ(takeoff_uids(*pages.at("NO_PAGE_ID")), (std::vector<std::string>{"T2", "T5"}));
  EXPECT_EQ(takeoff_uids(*pages.at("7")), (std::vector<std::string>{"T1", "T4"}));
  EXPECT_EQ(takeoff_uids(*pages.at("3")), (std::vector<std::string>{"T3"}));
  for (const auto& [uid, page] : pages) EXPECT_FALSE(page->folder_uid.has_value()) << uid;
}

TEST(BuildPages, NoPseudoPageWhenEveryTakeoffNamesAPage) {
  const qd::PageMap pages = qd::build_pages_from_bid_data({{"1", "One"}}, {takeoff("T1", "1")});
  EXPECT_FALSE(pages.contains("NO_PAGE_ID"));
}

TEST(BuildPages, PagesHoldTheBidsOwnRecords) {
  const qd::BidTakeoffs takeoffs{takeoff("T1", "1"), takeoff("T2", "1")};
  const qd::PageMap pages = qd::build_pages_from_bid_data({{"1", "One"}}, takeoffs);
  EXPECT_EQ(pages.at("1")->takeoffs, takeoffs);  // the same pointers, not copies
  // Writing through the page changes the record in the bid's list, since both hold the same
  // pointer.
  pages.at("1")->takeoffs[0]->Rotation = 1.5;
  EXPECT_EQ(takeoffs[0]->Rotation, 1.5);
}

}  // namespace
