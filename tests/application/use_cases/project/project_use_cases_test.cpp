// The project use cases over a project repository held in memory: the cases that need a database
// to change between two calls, or a read to raise at a chosen moment.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "application/use_cases/project/fake_project_repository.hpp"
#include "application/use_cases/project/loaded_files.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/application/services/file_loading_service.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_bid_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_file_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_files_from_config_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/refresh_database_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/unload_file_use_case.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/json_config_repository.hpp"

namespace qa = quarvel_visualizer::application;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using qv_app_test::bid_data;
using qv_app_test::database;
using qv_app_test::FakeProjectRepository;
using Texts = std::vector<std::string>;

namespace {

// The child names form the dotted prefix that the tests compare in full log lines, so renaming one
// here changes expected texts throughout the tests.
qs::Logger& use_case_logger(const char* name) {
  return qs::get_logger("quarvel_visualizer").child("ProjectUseCases").child(name);
}

// The model with its use cases, wired as the composition wires them.
struct Project {
  // Members are initialised in declaration order and each initialiser reads the ones above it: the
  // file manager needs the repository, the model needs the file manager, and refresh is given
  // load_bid. Moving a member up past one it uses would hand over an object not yet constructed.
  std::shared_ptr<FakeProjectRepository> repository = std::make_shared<FakeProjectRepository>();
  std::shared_ptr<qd::FileManager> file_manager =
      std::make_shared<qd::FileManager>(repository, &qs::get_logger("quarvel_visualizer.FileManager"));
  qd::QuarvelAggregate model{file_manager};
  qd::ProjectDataService data{model};
  qa::LoadFileUseCase load_file{model, data, *file_manager, &use_case_logger("LoadFile")};
  qa::UnloadFileUseCase unload_file{model, data, *file_manager, &use_case_logger("UnloadFile")};
  qa::LoadBidUseCase load_bid{model, *file_manager, &use_case_logger("LoadBid")};
  qa::RefreshDatabaseUseCase refresh{model, *file_manager, load_bid, &use_case_logger("RefreshDatabase")};

  // Two databases: A.mdb with bid A1 (pages P1, P2, P3 with takeoffs, P4 without), B.mdb with B1.
  Project() {
    // The fake keeps two separate maps: disk says which bids a database lists, bids holds the
    // contents of a bid. Tests change one without the other to get a bid that is listed but has no
    // data, or one that has data but is not listed.
    repository->disk["A.mdb"] = database("A.mdb", {"A1"});
    repository->disk["B.mdb"] = database("B.mdb", {"B1"});
    // Arguments are the conditions, the takeoffs as uid and page, and the pages as uid and name.
    // P4 has no takeoff, so this bid gives 3 takeoffs but 4 pages.
    repository->bids["A.mdb"]["A1"] =
        bid_data({"C1", "C2"}, {{"T1", "P1"}, {"T2", "P2"}, {"T3", "P3"}},
                 {{"P1", "One"}, {"P2", "Two"}, {"P3", "Three"}, {"P4", "Four"}});
    repository->bids["B.mdb"]["B1"] = bid_data({"C9"}, {{"T9", "Q1"}}, {{"Q1", "Q"}});
  }

  Texts listed_files() const { return qv_app_test::loaded_file_paths(model); }
  Texts pages() const {
    Texts out;
    for (const auto& [uid, page] : model.page_selection.pages()) out.push_back(uid);
    return out;
  }
  Texts selection() const { return model.page_selection.get_selected_pages(); }

  // A.mdb loaded with bid A1 shown and pages P2, P1 selected.
  void show_bid_a1() {
    // A failed ASSERT returns from this helper alone; the calling test runs on, so later failures
    // in it may merely follow from this one.
    ASSERT_TRUE(load_file.execute("A.mdb"));
    ASSERT_TRUE(load_bid.execute("A1", "A.mdb"));
    // Selected out of page order on purpose: expect_bid_a1_shown wants P2 before P1, so a
    // selection rebuilt in page order would be noticed.
    model.page_selection.select_pages({"P2", "P1"});
  }
  // Holds just for the state show_bid_a1 leaves, selection included. A test that selects other
  // pages afterwards has to check the parts itself.
  void expect_bid_a1_shown() const {
    EXPECT_EQ(model.current_bid_uid, "A1");
    EXPECT_EQ(model.current_bid_file_path, "A.mdb");
    EXPECT_EQ(model.bid_takeoffs->size(), 3u);
    EXPECT_EQ(pages(), (Texts{"P1", "P2", "P3", "P4"}));
    EXPECT_EQ(selection(), (Texts{"P2", "P1"}));
  }
  // The containers are dereferenced without a check, so a model with no bid must hold empty
  // containers and not null ones.
  void expect_no_bid() const {
    EXPECT_EQ(model.current_bid_uid, std::nullopt);
    // No bid means an empty optional. An optional holding a null pointer is a different state, a
    // bid shown without a record in the hierarchy, and would fail here.
    EXPECT_EQ(model.current_bid_info, std::nullopt);
    EXPECT_EQ(model.current_bid_file_path, std::nullopt);
    EXPECT_TRUE(model.bid_conditions->empty());
    EXPECT_TRUE(model.bid_takeoffs->empty());
    EXPECT_TRUE(pages().empty());
    EXPECT_TRUE(selection().empty());
  }
};

TEST(LoadFileUseCase, AFailedReadLeavesTheModelAsItWas) {
  Project p;
  p.show_bid_a1();
  // Capturing starts after the setup, so the lines logged while loading A.mdb and its bid stay out
  // of the exact comparison below.
  qs::LogCapture log;
  // The empty path is refused by the use case itself, giving one log line. The unsupported
  // extension is reported by the file manager first and then again by the use case, giving two.
  EXPECT_FALSE(p.load_file.execute(""));
  EXPECT_FALSE(p.load_file.execute("notes.txt"));
  p.repository->disk.erase("B.mdb");
  // A database that cannot be opened raises through the use case instead of returning false, and
  // adds no log line: the list below holds just the three lines of the two calls before it.
  EXPECT_THROW(p.load_file.execute("B.mdb"), std::runtime_error);

  EXPECT_EQ(log.lines(),
            (Texts{
                "ERROR quarvel_visualizer.ProjectUseCases.LoadFile: Failed to load file : No file "
                "path provided",
                "ERROR quarvel_visualizer.FileManager: Failed to load file notes.txt: Unsupported "
                "file extension",
                "ERROR quarvel_visualizer.ProjectUseCases.LoadFile: Failed to load file notes.txt: "
                "Unsupported file extension",
            }));
  EXPECT_EQ(p.listed_files(), (Texts{"A.mdb"}));
  EXPECT_EQ(p.file_manager->current_file_path, "A.mdb");
  p.expect_bid_a1_shown();
}

TEST(LoadFileUseCase, LoadingAgainDropsTheBidAndKeepsOneCopy) {
  Project p;
  p.show_bid_a1();
  // Loading any further database drops the shown bid, even though A.mdb, which holds it, stays
  // loaded.
  ASSERT_TRUE(p.load_file.execute("B.mdb"));
  EXPECT_EQ(p.listed_files(), (Texts{"A.mdb", "B.mdb"}));
  p.expect_no_bid();

  // Shows a bid again so that the next load has one to drop; without this the last check would
  // pass on a model that was already empty.
  ASSERT_TRUE(p.load_bid.execute("B1", "B.mdb"));
  // A.mdb is loaded already: it keeps its first place in the list, is not listed twice, and
  // becomes the current file in place of B.mdb.
  ASSERT_TRUE(p.load_file.execute("A.mdb"));
  EXPECT_EQ(p.listed_files(), (Texts{"A.mdb", "B.mdb"}));
  EXPECT_EQ(p.file_manager->current_file_path, "A.mdb");
  p.expect_no_bid();
}

TEST(UnloadFileUseCase, RebuildsFromWhatRemainsOrEmptiesTheModel) {
  Project p;
  {
    // The capture has its own scope so that it ends before the loads below start logging.
    qs::LogCapture log;
    EXPECT_FALSE(p.unload_file.execute("A.mdb"));
    EXPECT_EQ(
        log.lines(),
        (Texts{"DEBUG quarvel_visualizer.ProjectUseCases.UnloadFile: Unload skipped - no active file"}));
    EXPECT_TRUE(p.repository->calls.empty());
  }
  // B.mdb has to come first, because a load both drops the shown bid and makes its file current.
  // In the other order A.mdb would not be current with its bid shown.
  ASSERT_TRUE(p.load_file.execute("B.mdb"));
  p.show_bid_a1();  // A.mdb is current, and its bid is shown

  // A path that was not loaded gives false and touches nothing, unlike the unload of B.mdb below,
  // which drops the bid of A.mdb too.
  EXPECT_FALSE(p.unload_file.execute("C.mdb"));
  p.expect_bid_a1_shown();

  // Unloading the other database keeps A current but drops the bid.
  ASSERT_TRUE(p.unload_file.execute("B.mdb"));
  EXPECT_EQ(p.file_manager->current_file_path, "A.mdb");
  EXPECT_EQ(p.listed_files(), (Texts{"A.mdb"}));
  p.expect_no_bid();
}

TEST(LoadBidUseCase, InstallsTheBidOrLeavesTheModel) {
  Project p;
  p.show_bid_a1();
  qs::LogCapture log;
  EXPECT_FALSE(p.load_bid.execute(""));
  // Without a path the file manager does not fall back to the current file, although A.mdb is
  // current. It logs an error, and the use case then reports the absent path as "active file".
  EXPECT_FALSE(p.load_bid.execute("B1"));
  EXPECT_FALSE(p.load_bid.execute("A9", "A.mdb"));
  EXPECT_EQ(log.lines(),
            (Texts{
                "WARNING quarvel_visualizer.ProjectUseCases.LoadBid: Cannot load bid: empty bid UID",
                "ERROR quarvel_visualizer.FileManager: file_path is required for load_bid",
                "WARNING quarvel_visualizer.ProjectUseCases.LoadBid: No bid data found for B1 in active file",
                "WARNING quarvel_visualizer.ProjectUseCases.LoadBid: No bid data found for A9 in A.mdb",
            }));
  p.expect_bid_a1_shown();

  // Conditions without takeoffs count as a bid; a uid the hierarchy lacks gives an empty record.
  log.clear();
  // Added to the bid contents but not to the listing on disk, so the bid can be read while the
  // hierarchy has no entry for it.
  p.repository->bids["A.mdb"]["ghost"] = bid_data({"C1", "C2", "C3"}, {}, {{"P7", "Seven"}});
  ASSERT_TRUE(p.load_bid.execute("ghost", "A.mdb"));
  EXPECT_EQ(log.messages(qs::LogLevel::INFO), (Texts{"Bid loaded: ghost (conditions=3, takeoffs=0)"}));
  EXPECT_EQ(p.pages(), (Texts{"P7"}));
  EXPECT_TRUE(p.model.bid_takeoffs->empty());
  ASSERT_TRUE(p.model.current_bid_info.has_value());
  // The optional is set but holds a null pointer, so code that reads the record must test both the
  // optional and the pointer.
  EXPECT_EQ(*p.model.current_bid_info, nullptr);

  // The model holds the record's own containers, and the pages the very takeoff records.
  const auto record = p.repository->bids["A.mdb"]["A1"];
  ASSERT_TRUE(p.load_bid.execute("A1", "A.mdb"));
  // Compares the pointers and not the contents: a model that copied the takeoffs into an equal
  // container would fail.
  EXPECT_EQ(p.model.bid_takeoffs, record.bid_takeoffs);
  EXPECT_EQ(p.model.page_selection.get_page_takeoffs("P1").front(), record.bid_takeoffs->front());
  EXPECT_EQ((*p.model.current_bid_info)->name, "Bid A1");
  // Loading a bid leaves no page selected, even when it is the bid whose pages were selected
  // earlier. Keeping a selection across a reload is the work of the refresh.
  EXPECT_TRUE(p.selection().empty());
}

TEST(RefreshDatabaseUseCase, ReloadsTheBidAndKeepsTheSelectedPagesThatRemain) {
  Project p;
  ASSERT_TRUE(p.load_file.execute("B.mdb"));
  p.show_bid_a1();
  // One page for each outcome: P1 keeps a takeoff, P2 stays as a page but loses its takeoff, P3
  // disappears.
  p.model.page_selection.select_pages({"P3", "P2", "P1"});
  // In the database, P2 lost its takeoff and P3 is gone.
  p.repository->bids["A.mdb"]["A1"] =
      bid_data({"C1"}, {{"T1", "P1"}, {"T4", "P5"}}, {{"P1", "One"}, {"P2", "Two"}, {"P5", "Five"}});

  qs::LogCapture log;
  // Refreshing the other database reads the bid again from its own.
  ASSERT_TRUE(p.refresh.execute("B.mdb"));
  EXPECT_EQ(p.repository->calls.back(), "load_bid A1 A.mdb");
  // P2 is still among the pages but is not selected any more: a page stays selected only while it
  // has takeoffs.
  EXPECT_EQ(p.selection(), (Texts{"P1"}));
  EXPECT_EQ(p.pages(), (Texts{"P1", "P2", "P5"}));
  EXPECT_EQ(log.lines(), (Texts{
                             "INFO quarvel_visualizer.FileManager: Database refreshed for B.mdb",
                             "INFO quarvel_visualizer.ProjectUseCases.LoadBid: Bid loaded: A1 (conditions=1, "
                             "takeoffs=2)",
                         }));
}

TEST(RefreshDatabaseUseCase, DropsABidThatWasDeletedAndKeepsOneWithoutData) {
  Project p;
  // Removes the contents alone; the listing on disk still names A1, so the refresh finds the bid
  // but no data for it.
  p.show_bid_a1();
  // The bid's conditions and takeoffs were deleted, the bid itself stays: nothing can be shown,
  // and the model stays as it was, with the hierarchy the bid was shown in.
  p.repository->bids["A.mdb"].erase("A1");
  {
    // Held to compare by pointer later. A refresh that put the newly read hierarchy into the model
    // before it knew whether the bid could be shown would leave a different object here.
    const qd::MergedHierarchyPtr shown_in = p.model.hierarchy_manager.data();
    qs::LogCapture log;
    // With no path the refresh takes the current file, A.mdb, as the warning below shows. The
    // result is false because the shown bid could not be reloaded.
    EXPECT_FALSE(p.refresh.execute());
    EXPECT_EQ(log.messages(qs::LogLevel::WARNING), (Texts{"No bid data found for A1 in A.mdb"}));
    p.expect_bid_a1_shown();
    EXPECT_EQ(p.model.hierarchy_manager.data(), shown_in);
  }
  // Now the bid is gone from the database as well.
  p.repository->disk["A.mdb"] = database("A.mdb", {});
  qs::LogCapture log;
  // True although the bid is lost: the database itself was refreshed, and a bid that is no longer
  // listed is dropped as a normal outcome. Contrast the false above, where the bid was still
  // listed.
  EXPECT_TRUE(p.refresh.execute("A.mdb"));
  EXPECT_EQ(log.messages(qs::LogLevel::INFO),
            (Texts{"Database refreshed for A.mdb", "Current bid A1 no longer exists after refresh"}));
  p.expect_no_bid();
}

TEST(RefreshDatabaseUseCase, ABidThatCannotBeReadAgainLeavesTheModelAsItWas) {
  Project p;
  ASSERT_TRUE(p.load_file.execute("B.mdb"));
  p.show_bid_a1();
  const qd::MergedHierarchyPtr shown_in = p.model.hierarchy_manager.data();
  const qd::BidInfo info = p.model.current_bid_info;
  // The extra bid A2 makes the database on disk differ from the loaded one, so there is a real
  // change that must not reach the model when the bid read raises.
  p.repository->disk["A.mdb"] = database("A.mdb", {"A1", "A2"});
  p.repository->unreadable_bids_of = "A.mdb";
  // The exception leaves the use case, yet the model must be unchanged: the bid, its selection,
  // and the very hierarchy object and bid record taken above.
  EXPECT_THROW(p.refresh.execute("A.mdb"), std::runtime_error);
  p.expect_bid_a1_shown();
  EXPECT_EQ(p.model.hierarchy_manager.data(), shown_in);
  EXPECT_EQ(p.model.current_bid_info, info);
}

// Bid 11 in both databases, told apart by name: "North 11" in A.mdb, "South 11" in B.mdb.
struct SharedBidUid : Project {
  // The base constructor has already filled both databases; these assignments replace what they
  // list. The listings need at least one bid each, since the naming below takes the first bid of
  // the first project without a check.
  SharedBidUid() {
    repository->disk["A.mdb"] = database("A.mdb", {"11"});
    repository->disk["B.mdb"] = database("B.mdb", {"11"});
    repository->disk["A.mdb"].bid_projects->begin()->second->bids.front()->name = "North 11";
    repository->disk["B.mdb"].bid_projects->begin()->second->bids.front()->name = "South 11";
    repository->bids["A.mdb"]["11"] = bid_data({"C1"}, {{"T1", "P1"}}, {{"P1", "One"}});
    repository->bids["B.mdb"]["11"] = bid_data({"C2"}, {{"T2", "Q1"}}, {{"Q1", "Q"}});
  }
  std::string bid_name() const {
    // The optional is tested before the pointer inside it, and both before the name is read. No
    // bid and a bid without a record both give "none".
    return model.current_bid_info && *model.current_bid_info ? (*model.current_bid_info)->name : "none";
  }
};

TEST(LoadBidUseCase, ABidIsTheOneOfItsOwnDatabaseWhenTwoShareItsUid) {
  SharedBidUid p;
  ASSERT_TRUE(p.load_file.execute("A.mdb"));
  ASSERT_TRUE(p.load_file.execute("B.mdb"));
  // B.mdb was loaded last and is current. A lookup that took the first match for uid 11 would
  // answer "North 11" in the first case; one that preferred the current file would answer "South
  // 11" in the second. Passing both needs the path.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {"B.mdb", "South 11"},
      {"A.mdb", "North 11"},
  };
  for (const auto& [path, name] : cases) {
    SCOPED_TRACE(*path);
    ASSERT_TRUE(p.load_bid.execute("11", path));
    EXPECT_EQ(p.bid_name(), name);
  }
}

TEST(RefreshDatabaseUseCase, ABidGoneFromItsDatabaseIsDroppedThoughAnotherHoldsItsUid) {
  SharedBidUid p;
  ASSERT_TRUE(p.load_file.execute("A.mdb"));
  ASSERT_TRUE(p.load_file.execute("B.mdb"));
  ASSERT_TRUE(p.load_bid.execute("11", "A.mdb"));
  // After this the uid 11 is still in the hierarchy through B.mdb. A check by uid alone would find
  // it there and keep the bid of A.mdb shown.
  p.repository->disk["A.mdb"] = database("A.mdb", {});
  p.repository->bids["A.mdb"].erase("11");
  qs::LogCapture log;
  EXPECT_TRUE(p.refresh.execute("A.mdb"));
  EXPECT_EQ(log.messages(qs::LogLevel::INFO),
            (Texts{"Database refreshed for A.mdb", "Current bid 11 no longer exists after refresh"}));
  p.expect_no_bid();
}

TEST(RefreshDatabaseUseCase, FailsWithoutAPathOrALoadedDatabase) {
  Project p;
  qs::LogCapture log;
  // Nothing is loaded yet, so there is no current file to fall back on, and the call ends before
  // it reaches the repository.
  EXPECT_FALSE(p.refresh.execute());
  EXPECT_TRUE(p.repository->calls.empty());
  EXPECT_EQ(log.lines(), (Texts{"WARNING quarvel_visualizer.ProjectUseCases.RefreshDatabase: Cannot refresh "
                                "database - no file path provided"}));
  p.show_bid_a1();
  log.clear();
  // A path that is not among the loaded files gives false, not an exception. The reason is logged
  // twice, by the file manager and by the use case, and the shown bid stays.
  EXPECT_FALSE(p.refresh.execute("C.mdb"));
  EXPECT_EQ(log.lines(),
            (Texts{
                "ERROR quarvel_visualizer.FileManager: Failed to refresh database C.mdb: File not "
                "found in loaded files: C.mdb",
                "ERROR quarvel_visualizer.ProjectUseCases.RefreshDatabase: Database refresh failed "
                "for C.mdb: File not found in loaded files: C.mdb",
            }));
  p.expect_bid_a1_shown();
}

TEST(ProjectOperationsService, ForwardsToItsHandlersOrNamesTheMissingOne) {
  Project p;
  qa::ProjectOperationsService service(p.model, p.data);
  // Run twice, before any handler is set and again after all are set to null, since both states
  // must raise the same messages. The results are ignored because each call is expected to throw.
  const std::vector<std::pair<std::string, std::function<void()>>> operations = {
      {"LoadFileUseCase is not configured", [&] { service.load_file("A.mdb"); }},
      {"UnloadFileUseCase is not configured", [&] { service.unload_file(); }},
      {"LoadBidUseCase is not configured", [&] { service.load_bid("A1", "A.mdb"); }},
      {"RefreshDatabaseUseCase is not configured", [&] { service.refresh_database(); }},
  };
  const auto expect_unconfigured = [&] {
    for (const auto& [message, run] : operations) {
      try {
        run();
        // Without this, a call that returned normally would pass unnoticed, as the comparison sits
        // in the catch block.
        ADD_FAILURE() << "ran without a handler: " << message;
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), message);
      }
    }
  };
  expect_unconfigured();
  // Without a current bid nothing is asked, not even for a handler.
  EXPECT_FALSE(service.refresh_current_bid());

  Texts calls;
  // Makes an absent path visible in the recorded calls, so it can be told from an empty one: an
  // empty path would be shown as nothing, an absent one as "None".
  const auto show = [](const std::optional<std::string>& text) { return text.value_or("None"); };
  service.configure_use_cases(
      [&](const std::string& path) { return calls.push_back("load " + path), true; },
      [&](const auto& path) { return calls.push_back("unload " + show(path)), false; },
      [&](const std::string& uid, const auto& path) {
        return calls.push_back("bid " + uid + " " + show(path)), true;
      },
      [&](const auto& path) { return calls.push_back("refresh " + show(path)), false; });
  // The empty path reaches the handler as it is: the service forwards without validating, and
  // leaves refusing to the use case.
  EXPECT_TRUE(service.load_file(""));
  EXPECT_FALSE(service.unload_file());
  EXPECT_TRUE(service.load_bid("A1"));
  EXPECT_FALSE(service.refresh_database());
  EXPECT_EQ(calls, (Texts{"load ", "unload None", "bid A1 None", "refresh None"}));

  service.configure_use_cases(nullptr, nullptr, nullptr, nullptr);
  expect_unconfigured();
  // Goes through the use cases of the fixture and not the service, so a bid is current while the
  // service still has no handlers. The same refresh_current_bid that answered false before must
  // now ask for one and raise.
  p.show_bid_a1();
  EXPECT_THROW(service.refresh_current_bid(), std::runtime_error);
}

TEST(ProjectOperationsService, RefreshesTheCurrentBidAndItsSelection) {
  Project p;
  qa::ProjectOperationsService service(p.model, p.data);
  // The handlers capture the fixture by reference, so it must outlive the service's calls;
  // declared first, it does.
  service.configure_use_cases(
      [&](const std::string& path) { return p.load_file.execute(path); },
      [&](const auto& path) { return p.unload_file.execute(path); },
      [&](const std::string& uid, const auto& path) { return p.load_bid.execute(uid, path); },
      [&](const auto& path) { return p.refresh.execute(path); });
  p.show_bid_a1();
  p.model.page_selection.select_pages({"P3", "P1", "P2"});
  p.repository->bids["A.mdb"]["A1"] =
      bid_data({"C1"}, {{"T1", "P1"}, {"T2", "P2"}}, {{"P1", "One"}, {"P2", "Two"}});
  // Reads the bid again by its uid and its own file path, then selects again those of the earlier
  // pages that still have takeoffs: of P3, P1 and P2, the page P3 is gone.
  ASSERT_TRUE(service.refresh_current_bid());
  EXPECT_EQ(p.selection(), (Texts{"P1", "P2"}));
  EXPECT_EQ(p.repository->calls.back(), "load_bid A1 A.mdb");

  // A bid without data: false, and the selection stays as the use case left it.
  p.repository->bids["A.mdb"].erase("A1");
  EXPECT_FALSE(service.refresh_current_bid());
  EXPECT_EQ(p.selection(), (Texts{"P1", "P2"}));
}

TEST(StatisticsQueryService, NamesTheOpenBid) {
  Project p;
  const qa::StatisticsQueryService statistics(p.data);
  EXPECT_EQ(statistics.get_current_project_name(), "");
  // Renamed on disk before the load, so the name reaches the model through the ordinary path from
  // database to hierarchy to current bid.
  p.repository->disk["A.mdb"].bid_projects->begin()->second->bids.front()->name = "Level 2";
  p.show_bid_a1();
  EXPECT_EQ(statistics.get_current_project_name(), "Level 2");
  // Sets a null record, not an empty optional: the state of a bid the hierarchy lacks, which must
  // give an empty name and not be dereferenced.
  p.model.current_bid_info = qd::BidSummaryPtr{};
  EXPECT_EQ(statistics.get_current_project_name(), "");
  // Puts a real record back. Otherwise the name would already be empty from the null one, and the
  // check after the unload would prove nothing.
  ASSERT_TRUE(p.load_bid.execute("A1", "A.mdb"));
  ASSERT_TRUE(p.unload_file.execute());
  EXPECT_EQ(statistics.get_current_project_name(), "");
}

// The file commands over the use cases; the load that succeeds reads statistics from a real
// database and is shown with the real reader.
struct FileCommands {
  Project p;
  qa::ProjectOperationsService operations{p.model, p.data};
  qa::FileLoadingService service{p.model, operations, p.data, std::make_shared<qi::MdbParser>()};

  FileCommands() {
    // The handlers capture this, so a copied or moved fixture would still call into the original;
    // use it in place.
    operations.configure_use_cases(
        [this](const std::string& path) { return p.load_file.execute(path); },
        [this](const auto& path) { return p.unload_file.execute(path); },
        [this](const std::string& uid, const auto& path) { return p.load_bid.execute(uid, path); },
        [this](const auto& path) { return p.refresh.execute(path); });
  }
};

TEST(FileLoadingService, AnswersEachCommandWithARecord) {
  FileCommands f;
  const qd::FileLoadResultDto no_path = f.service.load_file("");
  EXPECT_FALSE(no_path.success);
  EXPECT_EQ(no_path.error_message, "No file path provided");
  // The service answers the empty path itself, with its own message, before the handler or the
  // repository is asked.
  EXPECT_TRUE(f.p.repository->calls.empty());

  // A failed command names no file: path, name and statistics stay empty even when the caller gave
  // a path, as with the text file below.
  const auto expect_failure = [](const qd::FileLoadResultDto& result, const std::string& message) {
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error_message, message);
    EXPECT_EQ(result.file_path, "");
    EXPECT_EQ(result.file_name, "");
    EXPECT_TRUE(result.stats.empty());
  };
  expect_failure(f.service.load_file("C:\\jobs\\plan.txt"), "Failed to load file");
  // This and the refresh fail because nothing is loaded yet, so they have to stay ahead of the
  // loads further down.
  expect_failure(f.service.unload_file(), "Failed to unload file");
  expect_failure(f.service.refresh_database(), "Failed to refresh database");

  // Paths are named by the Windows rules, whatever the separators.
  const std::pair<std::string, std::string> names[] = {
      {"C:\\Jobs\\North Wing\\plan.MDB", "plan.MDB"},
      {"\\\\server\\share/mixed/tower.accdb", "tower.accdb"},
      {"D:level.mdb", "level.mdb"},
      {"/home/ann/site.mdb", "site.mdb"},
  };
  for (const auto& [path, name] : names) {
    f.p.repository->disk[path] = database(path, {});
    // Loaded through the use case and not the service, whose load would go on to read statistics
    // from a file at this path, and these exist just in the fake.
    ASSERT_TRUE(f.p.load_file.execute(path));
    const qd::FileLoadResultDto refreshed = f.service.refresh_database(path);
    EXPECT_TRUE(refreshed.success);
    EXPECT_EQ(refreshed.file_path, path);
    EXPECT_EQ(refreshed.file_name, name);
    EXPECT_TRUE(refreshed.stats.empty());
  }
  // Without a path the active database is refreshed and named.
  ASSERT_TRUE(f.p.load_file.execute("A.mdb"));
  // An empty path is an error for load_file but stands for the active database here, and the
  // record then carries the path that was really refreshed.
  const qd::FileLoadResultDto active = f.service.refresh_database("");
  EXPECT_EQ(active.file_path, "A.mdb");
  EXPECT_EQ(active.file_name, "A.mdb");
  EXPECT_EQ(f.p.repository->calls.back(), "refresh_database A.mdb");

  const qd::FileLoadResultDto unloaded = f.service.unload_file();
  EXPECT_TRUE(unloaded.success);
  // The record of an unload names no file even on success, so a caller that wants to tell which
  // one was unloaded must note it beforehand.
  EXPECT_EQ(unloaded.file_path, "");
  EXPECT_EQ(unloaded.file_name, "");
  EXPECT_TRUE(unloaded.stats.empty());
  EXPECT_EQ(unloaded.error_message, "");
  EXPECT_EQ(f.p.repository->calls.back(), "unload_file A.mdb");  // none meant the active file
}

// The reload from the settings, with the real settings store and real files to test for.
struct Reload {
  // Declared first because the settings path is built from it, and so destroyed last: the folder
  // outlives the settings store that writes into it.
  qv_test::TempDir dir;
  Project p;
  std::shared_ptr<qi::JsonConfigRepository> settings =
      std::make_shared<qi::JsonConfigRepository>(dir / "config.json");
  qa::LoadFilesFromConfigUseCase use_case{p.load_file, settings, &use_case_logger("LoadFilesFromConfig")};

  // A file of that name in the folder, known to the repository when it is a database.
  std::string file(const std::string& name) {
    const std::string path = (dir / name).string();
    // The use case tests for the file on the real file system while the fake answers from its map,
    // so an empty file is enough. A name not ending in ".mdb" exists but is unknown to the fake.
    qv_test::write_file(path, "");
    if (name.ends_with(".mdb")) p.repository->disk[path] = database(path, {});
    return path;
  }
  std::string missing(const std::string& name) const { return (dir / name).string(); }
};

TEST(LoadFilesFromConfigUseCase, LoadsTheCheckedFilesThatExistAndCountsTheOthers) {
  Reload r;
  const std::string p1 = r.file("one.mdb"), p2 = r.missing("two.mdb"), p3 = r.file("three.mdb"),
                    p4 = r.file("four.txt");
  // One entry for each outcome: p1 loads, p2 is checked but missing, p3 is unchecked, p4 exists
  // but is no database. That makes 3 checked, 1 loaded and 2 failed.
  r.settings->save(qd::Config{.file_entries = {{p1, true}, {p2, true}, {p3, false}, {p4, true}}});
  const std::string stored = qv_test::read_file(r.settings->config_path());

  qs::LogCapture log;
  EXPECT_EQ(r.use_case.execute(), (Texts{p1}));
  // p2 is filtered out by the existence test and p3 by its flag, so neither gets to the
  // repository; p4 does and is refused there.
  EXPECT_EQ(r.p.repository->calls, (Texts{"load_file " + p1, "load_file " + p4}));
  const std::string name = "quarvel_visualizer.ProjectUseCases.LoadFilesFromConfig: ";
  // The load use case and the file manager write to the same capture, so the lines are narrowed to
  // this use case's own before the exact comparison.
  Texts own;
  for (const auto& line : log.lines())
    if (line.find(name) != std::string::npos) own.push_back(line);
  EXPECT_EQ(own, (Texts{
                     "INFO " + name + "Loading 3 checked files from config",
                     "INFO " + name + "Loaded file from config: " + p1,
                     "WARNING " + name + "File not found, will be kept in config as unchecked: " + p2,
                     "WARNING " + name + "Failed to load file: " + p4,
                     "INFO " + name + "Note: 2 files failed to load (kept in config)",
                     "INFO " + name + "Loaded 1 of 3 checked files from config",
                 }));
  // The entries of the missing and the failing file stay as they were, still checked.
  EXPECT_EQ(qv_test::read_file(r.settings->config_path()), stored);
}

TEST(LoadFilesFromConfigUseCase, GoesOnAfterALoadThatRaises) {
  Reload r;
  const std::string broken = r.file("broken.mdb"), good = r.file("good.mdb"),
                    folder = r.missing("folder.mdb");
  std::filesystem::create_directory(folder);  // exists, but nothing can read it
  // The file stays in the folder but the fake no longer knows it, so it passes the existence test
  // and then raises on reading.
  r.p.repository->disk.erase(broken);
  // An entry given without a flag counts as checked, hence "of 4" below. The same path twice is
  // loaded twice and returned twice, not merged.
  r.settings->save(qd::Config{.file_entries = {{broken}, {folder}, {good}, {good}}});

  qs::LogCapture log;
  EXPECT_EQ(r.use_case.execute(), (Texts{good, good}));
  Texts errors;
  for (const auto& record : log.records())
    if (record.level == qs::LogLevel::ERROR) errors.push_back(record.message + " | " + record.exception_text);
  EXPECT_EQ(errors, (Texts{
                        "Error loading file " + broken + ": Could not open " + broken +
                            " | std::runtime_error: Could not open " + broken,
                        "Error loading file " + folder + ": Could not open " + folder +
                            " | std::runtime_error: Could not open " + folder,
                    }));
  EXPECT_EQ(log.messages(qs::LogLevel::INFO).back(), "Loaded 2 of 4 checked files from config");
}

TEST(LoadFilesFromConfigUseCase, ReturnsNothingWhenThereIsNothingToLoad) {
  // The three cases stop at successive points: no settings file at all, a file without entries,
  // and entries that are all unchecked. The missing path in the last one brings no "not found"
  // warning, as unchecked files are not looked up.
  const std::pair<std::optional<qd::Config>, std::string> cases[] = {
      {std::nullopt, "No config found or error loading config"},
      {qd::Config{}, "No file entries in config"},
      {qd::Config{.file_entries = {{"/nowhere/a.mdb", false}, {"", false}}},
       "No checked files to load from config"},
  };
  for (const auto& [config, message] : cases) {
    SCOPED_TRACE(message);
    // Built anew for each case, so that no settings file from the previous one is there when the
    // first step is to find none.
    Reload r;
    if (config) r.settings->save(*config);
    qs::LogCapture log;
    EXPECT_TRUE(r.use_case.execute().empty());
    EXPECT_EQ(log.lines(),
              (Texts{"INFO quarvel_visualizer.ProjectUseCases.LoadFilesFromConfig: " + message}));
    EXPECT_TRUE(r.p.repository->calls.empty());
  }
  Reload unreadable;
  qv_test::write_file(unreadable.settings->config_path(), "{");
  EXPECT_TRUE(unreadable.use_case.execute().empty());
  // Settings that cannot be parsed give an empty result without an exception, and the file keeps
  // its text instead of being overwritten with defaults.
  EXPECT_EQ(qv_test::read_file(unreadable.settings->config_path()), "{");
}

}  // namespace
