/*
 * Checks the service that answers questions about the loaded bid from a shared model: which
 * takeoffs to draw, which pages can be shown, what is selected and how everything is reset. The
 * fixture fills the model by hand, with conditions, takeoffs and pages that refer to the same
 * records. Takeoffs pass from the installed pages through a visibility check on their condition.
 * With a current bid the installed pages answer page questions, and without one the merged
 * hierarchy does. Tests change the model directly and expect the service to follow.
 */
#include "quarvel_visualizer/domain/services/project_data_service.hpp"

#include <gtest/gtest.h>

#include "domain/fakes.hpp"
#include "domain/hierarchy_fixtures.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qs = quarvel_visualizer::support;
using namespace qv_domain_test;
using Strings = std::vector<std::string>;

namespace {

// An empty optional stands for a condition that says nothing about visibility, which is distinct
// from false.
qd::ConditionRecord condition(std::optional<bool> layer_visible) {
  qd::ConditionRecord out;
  out.Type = 1;
  out.LayerVisible = layer_visible;
  return out;
}

// A bid loaded as the load-bid use case leaves it: conditions "shown", "hidden" and "plain"
// (without "LayerVisible"); page "1" mixes visible and hidden takeoffs, page "2" has only hidden
// ones, page "3" none, and two takeoffs lie on no page.
struct ProjectDataTest : ::testing::Test {
  // The order matters: the model is built from the repository, and the service from the model.
  std::shared_ptr<FakeProjectRepository> repository = std::make_shared<FakeProjectRepository>();
  qd::QuarvelAggregate model{std::make_shared<qd::FileManager>(repository)};
  qd::ProjectDataService service{model, &qs::get_logger("test.ProjectDataService")};

  qd::TakeoffPtr shown = takeoff("shown", "1", "C-shown");
  qd::TakeoffPtr hidden = takeoff("hidden", "1", "C-hidden");
  // This takeoff names no condition and the next names one that does not exist. Both count as
  // visible, because hiding takes a condition that says false.
  qd::TakeoffPtr no_condition = takeoff("no-condition", "1", "");
  qd::TakeoffPtr unknown_condition = takeoff("unknown", "1", "C-unknown");
  qd::TakeoffPtr plain = takeoff("plain", "1", "C-plain");
  qd::TakeoffPtr only_hidden = takeoff("only-hidden", "2", "C-hidden");
  qd::TakeoffPtr loose = takeoff("loose", std::nullopt, "C-shown");
  // The empty page uid here and the absent one above both lead to the pseudo page.
  qd::TakeoffPtr loose_hidden = takeoff("loose-hidden", "", "C-hidden");

  void SetUp() override {
    qd::BidLoadDto read;
    *read.bid_conditions = {
        {"C-shown", condition(true)}, {"C-hidden", condition(false)}, {"C-plain", condition(std::nullopt)}};
    *read.bid_takeoffs = {shown, hidden,      no_condition, unknown_condition,
                          plain, only_hidden, loose,        loose_hidden};
    read.bid_pages = {{"1", "One"}, {"2", "Two"}, {"3", "Three"}};
    // Pages are built from the takeoffs, so this has to follow the filling of that list.
    read.pages = qd::build_pages_from_bid_data(read.bid_pages, *read.bid_takeoffs);

    model.file_manager->file_type = "mdb";
    // The hierarchy lists page "1" alone, while three pages are installed below. That difference
    // lets a test tell which of the two sources answered.
    model.hierarchy_manager.set_hierarchy(merged({file_entry("a.mdb", {}, {bid("B1", {page_entry("1")})})}));
    model.bid_conditions = read.bid_conditions;
    model.bid_takeoffs = read.bid_takeoffs;
    model.current_bid_uid = "B1";
    // The lookup reads the hierarchy, so the tree must be installed before it.
    model.current_bid_info = model.hierarchy_manager.find_bid_info("B1");
    model.current_bid_file_path = "a.mdb";
    model.page_selection.set_pages(read.pages);
  }
};

TEST_F(ProjectDataTest, CollectsTheVisibleTakeoffsOfThePagesInRequestOrder) {
  // The pseudo page gives loose, "2" has hidden takeoffs alone, "3" has none, X is unknown and "1"
  // gives four. The repeated pseudo page gives loose again, making 1 + 4 + 1 = 6 takeoffs from 3
  // counted pages.
  const qd::CollectedTakeoffsDto collected =
      service.collect_takeoffs_for_pages({"NO_PAGE_ID", "2", "3", "X", "1", "NO_PAGE_ID"});
  EXPECT_EQ(collected.takeoffs,
            (qd::BidTakeoffs{loose, shown, no_condition, unknown_condition, plain, loose}));
  EXPECT_EQ(collected.valid_page_uids, (Strings{"NO_PAGE_ID", "1", "NO_PAGE_ID"}));
  EXPECT_EQ(collected.page_count, 3u);
  EXPECT_EQ(collected.total_takeoffs, 6u);
  EXPECT_FALSE(collected.is_empty());

  // The model's own records, not copies.
  collected.takeoffs[1]->Rotation = 0.5;
  // Item 1 of the result is the shown takeoff, which is item 0 of the model's list, so the change
  // must appear there.
  EXPECT_EQ(model.bid_takeoffs->at(0)->Rotation, 0.5);

  const qd::CollectedTakeoffsDto none = service.collect_takeoffs_for_pages({});
  EXPECT_TRUE(none.is_empty());
  EXPECT_EQ(none.page_count, 0u);
}

TEST_F(ProjectDataTest, AHoleAndItsOutlineAreEachJudgedByTheirOwnCondition) {
  qd::TakeoffPtr outline = takeoff("outline", "3", "C-hidden");
  qd::TakeoffPtr hole = takeoff("hole", "3", "C-shown");
  // The hole points to an outline whose condition is hidden. The hole is still collected, since a
  // parent's visibility is not passed on.
  hole->ParentUID = "outline";
  model.page_selection.pages().at("3")->takeoffs = {outline, hole};
  EXPECT_EQ(service.collect_takeoffs_for_pages({"3"}).takeoffs, (qd::BidTakeoffs{hole}));
}

TEST_F(ProjectDataTest, ForwardsPageQuestionsWithTheCurrentFileTypeAndBid) {
  EXPECT_TRUE(service.can_visualize_page("1"));
  EXPECT_FALSE(service.can_visualize_page("3"));
  // Page "2" counts as showable although its one takeoff is hidden. These questions look at
  // whether takeoffs exist, not at visibility.
  EXPECT_TRUE(service.can_visualize_pages({"1", "2"}));
  EXPECT_TRUE(service.has_takeoffs_for_pages({"3", "2"}));
  // Unlike a selection, the filter keeps repeats, so "1" appears twice.
  EXPECT_EQ(service.filter_visualizable_pages({"3", "1", "X", "1", "NO_PAGE_ID"}),
            (Strings{"1", "1", "NO_PAGE_ID"}));
  EXPECT_TRUE(service.filter_visualizable_pages({}).empty());

  model.current_bid_uid.reset();  // without a bid the merged hierarchy answers
  // Page "2" is still installed with a takeoff, but the hierarchy does not list it.
  EXPECT_FALSE(service.can_visualize_page("2"));
  EXPECT_TRUE(service.can_visualize_page("1"));
}

TEST_F(ProjectDataTest, SelectedPagesAndCurrentBidAreHandedOut) {
  model.page_selection.select_pages({"2", "1"});
  Strings selected = service.get_selected_page_uids();
  EXPECT_EQ(selected, (Strings{"2", "1"}));
  // Emptying the returned list must leave the model's selection of two pages alone.
  selected.clear();
  EXPECT_EQ(model.page_selection.selected_page_uids().size(), 2u);
  EXPECT_EQ(service.get_current_bid_info(), model.current_bid_info);
  EXPECT_EQ(*service.get_current_bid_info(), *model.hierarchy_manager.find_bid_info("B1"));
}

TEST_F(ProjectDataTest, ResetEmptiesTheOldContainersForEveryHolderAndKeepsTheCurrentFile) {
  model.page_selection.select_pages({"1"});
  // These pointers keep the old containers alive through the reset, so the test can see what other
  // holders would see.
  const auto conditions = model.bid_conditions;
  const auto takeoffs = model.bid_takeoffs;
  const auto types = model.cdn_types;
  types->insert_or_assign("T1", "Walls");
  const auto projects = model.projects;
  projects->push_back(qd::Project{.uid = "P", .name = "Tower"});
  model.file_manager->current_file_path = "a.mdb";
  EXPECT_TRUE(service.has_loaded_files());

  qs::LogCapture capture;
  service.reset();
  // The second reset finds everything empty already and must work the same way, including its log
  // line.
  service.reset();

  EXPECT_TRUE(conditions->empty());
  EXPECT_TRUE(takeoffs->empty());
  EXPECT_TRUE(types->empty());
  EXPECT_TRUE(projects->empty());
  // Reset does two things: it empties the old container and gives the model a different one. A
  // holder of the old pointer therefore sees no stale data, nor anything loaded later.
  EXPECT_NE(model.bid_conditions, conditions);
  EXPECT_TRUE(model.bid_conditions->empty());
  EXPECT_FALSE(model.current_bid_uid.has_value());
  EXPECT_FALSE(service.get_current_bid_info().has_value());
  EXPECT_FALSE(model.current_bid_file_path.has_value());
  EXPECT_TRUE(model.page_selection.pages().empty());
  EXPECT_TRUE(model.page_selection.selected_page_uids().empty());
  EXPECT_FALSE(service.has_loaded_files());
  // The current path and type belong to the file manager and outlast the reset, even though the
  // hierarchy no longer lists a file.
  EXPECT_EQ(model.file_manager->current_file_path, "a.mdb");
  EXPECT_EQ(model.file_manager->file_type, "mdb");
  EXPECT_EQ(capture.lines(), (Strings{"DEBUG test.ProjectDataService: Project data reset",
                                      "DEBUG test.ProjectDataService: Project data reset"}));
}

TEST_F(ProjectDataTest, HasLoadedFilesNeedsAnEntryInTheLoadedFilesList) {
  // Here the file list exists but is empty, and after the clear below it is absent. Both mean that
  // nothing is loaded.
  model.hierarchy_manager.set_hierarchy(merged({}));
  EXPECT_FALSE(service.has_loaded_files());
  model.hierarchy_manager.clear();
  EXPECT_FALSE(service.has_loaded_files());
  // One entry is enough, even if it has no projects and no bids.
  model.hierarchy_manager.set_hierarchy(merged({file_entry("a.mdb", {})}));
  EXPECT_TRUE(service.has_loaded_files());
}

}  // namespace
