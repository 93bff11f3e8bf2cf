/*
 * Checks the selection service, which holds the installed pages and an ordered list of selected
 * uids. Pages must be installed first, because selecting filters the request against them: a page
 * counts as showable when it is installed and has takeoffs. Installing new pages filters the
 * existing selection again, and clearing can drop the selection alone or the pages too. The
 * fixture installs three pages before each test.
 */
#include "quarvel_visualizer/domain/services/page_selection_service.hpp"

#include <gtest/gtest.h>

#include "domain/hierarchy_fixtures.hpp"

namespace qd = quarvel_visualizer::domain;
using namespace qv_domain_test;
using Strings = std::vector<std::string>;

namespace {

// An empty name is replaced by a "Sheet" name, so a test that needs a page with no name has to
// build it directly.
qd::PagePtr page(const std::string& uid, qd::BidTakeoffs takeoffs, const std::string& name = "") {
  return std::make_shared<qd::Page>(
      qd::Page{.uid = uid, .name = name.empty() ? "Sheet " + uid : name, .takeoffs = takeoffs});
}

// Pages "A" (two takeoffs), "B" (none) and "C" (one).
struct PageSelectionTest : ::testing::Test {
  qd::TakeoffPtr a1 = takeoff("a1", "A"), a2 = takeoff("a2", "A"), c1 = takeoff("c1", "C");
  qd::PageMap pages{{"A", page("A", {a1, a2})}, {"B", page("B", {})}, {"C", page("C", {c1})}};
  qd::PageSelectionService selection;

  void SetUp() override { selection.set_pages(pages); }
};

TEST_F(PageSelectionTest, SelectKeepsFirstOccurrencesOfShowablePagesInOrder) {
  // The empty uid and X are not installed, B has no takeoffs and the second C is a repeat, which
  // leaves C and A.
  const Strings picked = selection.select_pages({"C", "", "A", "C", "B", "X"});
  EXPECT_EQ(picked, (Strings{"C", "A"}));
  EXPECT_EQ(selection.selected_page_uids(), (Strings{"C", "A"}));
  // Takeoffs follow the selection order, so c1 of page C comes before a1 and a2.
  EXPECT_EQ(selection.get_all_selected_takeoffs(), (qd::BidTakeoffs{c1, a1, a2}));

  // Each call replaces the previous selection, so an empty request clears it.
  EXPECT_TRUE(selection.select_pages({}).empty());
  EXPECT_TRUE(selection.selected_page_uids().empty());
}

TEST_F(PageSelectionTest, HandedOutSelectionsAreCopies) {
  Strings picked = selection.select_pages({"A"});
  picked.push_back("C");
  Strings copy = selection.get_selected_pages();
  copy.push_back("C");
  EXPECT_EQ(selection.get_selected_pages(), (Strings{"A"}));
}

TEST_F(PageSelectionTest, SetPagesPrunesTheSelectionAndNeverAddsToIt) {
  selection.select_pages({"C", "A"});
  selection.set_pages({{"A", page("A", {a1})}, {"B", page("B", {})}});  // C is gone
  EXPECT_EQ(selection.selected_page_uids(), (Strings{"A"}));

  selection.select_pages({"A"});
  // Page C is showable again but was dropped earlier, so it must not come back by itself.
  selection.set_pages({{"A", page("A", {})}, {"C", page("C", {c1})}});  // A lost its takeoffs
  EXPECT_TRUE(selection.selected_page_uids().empty());
}

TEST_F(PageSelectionTest, InstalledPagesAreAMapOfItsOwnOverTheSamePages) {
  // D goes into the fixture's map after installation, and the service must not see it. The page
  // objects themselves are still shared, as the pointer comparison shows.
  pages.insert_or_assign("D", page("D", {takeoff("d1", "D")}));
  EXPECT_FALSE(selection.pages().contains("D"));
  EXPECT_EQ(selection.pages().at("A"), pages.at("A"));
}

TEST_F(PageSelectionTest, ClearEmptiesPagesAndSelectionAndClearSelectionKeepsPages) {
  selection.select_pages({"A"});
  selection.clear_selection();
  EXPECT_TRUE(selection.selected_page_uids().empty());
  EXPECT_EQ(selection.pages().size(), 3u);

  selection.select_pages({"A"});
  selection.clear();
  EXPECT_TRUE(selection.pages().empty());
  EXPECT_TRUE(selection.selected_page_uids().empty());
  EXPECT_TRUE(selection.select_pages({"A"}).empty());
}

TEST_F(PageSelectionTest, QueriesAnswerFromTheInstalledPagesAlone) {
  EXPECT_TRUE(selection.can_visualize_page("A"));
  EXPECT_FALSE(selection.can_visualize_page("B"));
  EXPECT_FALSE(selection.can_visualize_page("X"));
  EXPECT_FALSE(selection.can_visualize_pages({}));
  // This question needs every page to be showable, so X spoils it, while the takeoff question
  // below is satisfied by one page, A.
  EXPECT_FALSE(selection.can_visualize_pages({"A", "X"}));
  EXPECT_TRUE(selection.can_visualize_pages({"A", "C"}));
  EXPECT_FALSE(selection.has_takeoffs_for_pages({}));
  EXPECT_TRUE(selection.has_takeoffs_for_pages({"X", "A"}));
  EXPECT_FALSE(selection.has_takeoffs_for_pages({"B"}));

  // Comparing addresses shows that the page's own list is returned by reference. An unknown page
  // still gives an empty list to refer to.
  EXPECT_EQ(&selection.get_page_takeoffs("A"), &pages.at("A")->takeoffs);
  EXPECT_TRUE(selection.get_page_takeoffs("X").empty());
}

TEST_F(PageSelectionTest, PageNames) {
  selection.set_pages({{"A", page("A", {a1}, "Level 1")},
                       {"E", std::make_shared<qd::Page>(qd::Page{.uid = "E", .name = ""})}});
  EXPECT_EQ(selection.get_page_name("A"), "Level 1");
  // An installed page keeps its empty name. The "Page" fallback is for uids that are not
  // installed.
  EXPECT_EQ(selection.get_page_name("E"), "");
  EXPECT_EQ(selection.get_page_name("42"), "Page 42");
  EXPECT_EQ(selection.get_page_name(""), "Page ");
  selection.clear();
  // The page for items without a page has its name even when nothing is installed.
  EXPECT_EQ(selection.get_page_name("NO_PAGE_ID"), "Items Without Page");
}

}  // namespace
