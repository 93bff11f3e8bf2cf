// The project use cases and services on the system's own road: real Access files written with
// mdb_writer, read by the reader through unixODBC and our driver, the project repository keeping
// the real settings file in step.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "application/use_cases/project/loaded_files.hpp"
#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/application/services/file_loading_service.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_bid_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_file_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_files_from_config_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/refresh_database_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/unload_file_use_case.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/file_project_repository.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/json_config_repository.hpp"

namespace qa = quarvel_visualizer::application;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using json = nlohmann::ordered_json;
using Texts = std::vector<std::string>;

namespace {

// Marks a column without a value in the rows below; it is distinct from the empty text that bid 10
// holds in the column after its date.
const json null = nullptr;

using qv_test::TakeoffTables;

// A job database: bid 10 "Mall North" with pages 200 and 201 (three takeoffs), bid 11 "Mall South"
// with page 210 (one takeoff).
TakeoffTables north_job() {
  // Rows are given by position, and the tests change them by index. The rows of bid 10 come first
  // in the pages, conditions and takeoffs, because the refresh test deletes that bid by erasing
  // from the front; a row put before them would make it delete the wrong data.
  TakeoffTables t;
  t.projects = {{1, "Alpha Mall", "North and south"}};
  t.bids = {{10, 1, "Mall North", "J-10", 1, "2024-03-05 14:30:00", "", 1, null},
            {11, 1, "Mall South", "J-11", 2, null, null, 1, null}};
  t.statuses = {{1, "Open"}};
  t.pages = {{200, 10, "Plan.pdf", null, "A-1", 1},
             {201, 10, "Sections.pdf", null, "A-2", 2},
             {210, 11, "South.pdf", null, null, 1}};
  t.layers = {{300, 10, 1}};
  t.cdn_types = {{7, "Concrete"}, {8, "Masonry"}};
  // Conditions 400 and 401 belong to bid 10 and 450 to bid 11, so a loaded bid 10 must show
  // exactly two.
  t.conditions = {{400, 10, "Slab @ 8'", 1, 6, 0, 0, 0, 0, 0, 0, 0x00336699, 0, "7", 1, 300},
                  {401, 10, "Wall", 0, 0, 96, 8, 0, 0, 0, 0, 255, 0, "8", 1, 300},
                  {450, 11, "Pad", 2, 0, 12, 12, 0, 0, 0, 3, 0, 0, "7", 1, null}};
  // Element 3 is the page uid, held as text. Two rows on page 200 and one on 201 give the expected
  // counts "200 Plan (2)" and "201 Sections (1)"; the refresh test moves row 2, takeoff 502, by
  // overwriting its element 3.
  t.takeoffs = {{500, 10, 400, "200", "0;0;100;0;100;100;0;100", 0, -1, 0},
                {501, 10, 401, "200", "0;0;50;0", 0, -1, 0},
                {502, 10, 401, "201", "0;0;0;50", 0, -1, 0},
                {550, 11, 450, "210", "5;5", 0, -1, 0}};
  return t;
}

// A second database with one bid. Its project, bid, page, condition and takeoff uids differ from
// those of the north job, so data mixed up between the two files would show in the results.
TakeoffTables tower_job() {
  TakeoffTables t;
  t.projects = {{2, "Tower", null}};
  t.bids = {{20, 2, "Tower", "J-20", 1, null, null, 1, null}};
  t.statuses = {{1, "Open"}};
  t.pages = {{220, 20, "Roof.pdf", null, null, 1}};
  t.conditions = {{420, 20, "Roof", 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, "7", 1, null}};
  t.takeoffs = {{520, 20, 420, "220", "0;0;10;0;10;10", 0, -1, 0}};
  t.cdn_types = {{7, "Concrete"}};
  return t;
}

// The service that the file commands go through logs on the logger named after its module path.
const std::string file_loading_logger = "quarvel_visualizer.application.services.file_loading_service";

qs::Logger& app_logger() {
  return qs::get_logger("quarvel_visualizer");
}
// Gives loggers named like "quarvel_visualizer.ProjectUseCases.LoadFile"; use_case_lines() picks
// its lines by the middle part of that name, so the two must stay in step.
qs::Logger& use_case_logger(const char* name) {
  return app_logger().child("ProjectUseCases").child(name);
}

// The system wired as the composition wires it, over a settings file and databases in a folder.
struct Road {
  // Members are built in the order written here and destroyed in reverse. The folder comes first
  // because the settings path and both database paths are made from it, and it must outlast all
  // that works on those files.
  qv_test::TempDir dir;
  // One repository shared by the configuration model, the file manager and the reload use case, so
  // that what one of them stores is what the others and stored_entries() read.
  std::shared_ptr<qi::JsonConfigRepository> settings =
      std::make_shared<qi::JsonConfigRepository>(dir / "config.json");
  // Made first, as at start-up: it writes the default settings when there are none.
  qd::ConfigAggregate config_model{settings};
  std::shared_ptr<qd::FileManager> file_manager = std::make_shared<qd::FileManager>(
      qi::create_default_project_repository(&app_logger().child("QuarvelAggregate"), settings),
      &app_logger().child("QuarvelAggregate").child("FileManager"), settings);
  // From here on each object is constructed from ones declared above it; moving a member up past
  // something it takes would hand it an object not yet built.
  qd::QuarvelAggregate model{file_manager};
  qd::ProjectDataService data{model};
  qa::LoadFileUseCase load_file{model, data, *file_manager, &use_case_logger("LoadFile")};
  qa::UnloadFileUseCase unload_file{model, data, *file_manager, &use_case_logger("UnloadFile")};
  qa::LoadBidUseCase load_bid{model, *file_manager, &use_case_logger("LoadBid")};
  qa::RefreshDatabaseUseCase refresh{model, *file_manager, load_bid, &use_case_logger("RefreshDatabase")};
  qa::LoadFilesFromConfigUseCase reload{load_file, settings, &use_case_logger("LoadFilesFromConfig")};
  qa::ProjectOperationsService operations{model, data, &app_logger().child("ProjectOperationsService")};
  qa::FileLoadingService files{model, operations, data, std::make_shared<qi::MdbParser>()};
  qa::StatisticsQueryService statistics{data};
  // Declared after the services, so it is built once they exist and what they log while being
  // constructed stays out of the lines the tests compare.
  qs::LogCapture log;

  // Both file names hold a space, so every load of them also takes such a path through the driver.
  const std::string north = (dir / "North Job.mdb").string();
  const std::string tower = (dir / "Tower Job.mdb").string();

  Road() {
    // The callbacks are given in the order load file, unload file, load bid, refresh. They capture
    // this, so a Road has to stay where it was constructed.
    operations.configure_use_cases(
        [this](const std::string& path) { return load_file.execute(path); },
        [this](const auto& path) { return unload_file.execute(path); },
        [this](const std::string& uid, const auto& path) { return load_bid.execute(uid, path); },
        [this](const auto& path) { return refresh.execute(path); });
    // Writing the databases does not register them: the settings name a file only once a test
    // loads it or saves an entry for it.
    qv_test::write(north_job(), north);
    qv_test::write(tower_job(), tower);
  }

  Texts listed_files() const { return qv_app_test::loaded_file_paths(model); }
  // Gives each page as uid, name and takeoff count. The page stored as "Plan.pdf" with two
  // takeoffs reads "200 Plan (2)", without the file extension.
  Texts pages() const {
    Texts out;
    for (const auto& [uid, page] : model.page_selection.pages())
      out.push_back(uid + " " + page->name + " (" + std::to_string(page->takeoff_count()) + ")");
    return out;
  }
  // Keeps the order in which the pages were selected, not the order of the bid's pages: selecting
  // 201 and then 200 gives them back that way round.
  Texts selection() const { return model.page_selection.get_selected_pages(); }
  // The lines of the project use cases, and of nothing else.
  Texts use_case_lines() const {
    // The blank before the name and the dot after it tie the match to the logger's name within a
    // line, so lines of the file loading service or the repository are left out.
    Texts out;
    for (const auto& line : log.lines())
      if (line.find(" quarvel_visualizer.ProjectUseCases.") != std::string::npos) out.push_back(line);
    return out;
  }
  std::vector<qd::FileEntry> stored_entries() const { return settings->load().file_entries; }
};

// Runs as one sequence in which each step starts from the state the last one left; the exact list
// of log lines at the end depends on that order, so a step added in between needs its line there
// too.
TEST(ProjectLoadingRoad, LoadsLoadsAgainAndUnloadsTheActiveAndTheLastDatabase) {
  Road r;
  const qd::FileLoadResultDto loaded = r.files.load_file(r.north);
  ASSERT_TRUE(loaded.success) << loaded.error_message;
  EXPECT_EQ(loaded.file_path, r.north);
  EXPECT_EQ(loaded.file_name, "North Job.mdb");
  // The counts cover the whole file, not one bid: takeoffs are 3 of bid 10 plus 1 of bid 11,
  // conditions and pages 2 plus 1, and materials the two rows of cdn_types.
  EXPECT_EQ(
      loaded.stats,
      (qd::DatabaseStatistics{
          {"projects", 1}, {"bids", 2}, {"takeoffs", 4}, {"conditions", 3}, {"pages", 3}, {"materials", 2}}));
  EXPECT_EQ(r.listed_files(), (Texts{r.north}));
  EXPECT_EQ(r.stored_entries(), (std::vector<qd::FileEntry>{{r.north, true}}));

  // Loading it again reads nothing and drops the bid that was shown.
  ASSERT_TRUE(r.operations.load_bid("10", r.north));
  // A repeated load is a success, not an error, and leaves a single entry in the tree.
  ASSERT_TRUE(r.files.load_file(r.north).success);
  EXPECT_THAT(r.log.messages(qs::LogLevel::INFO), testing::Contains("File already loaded: " + r.north));
  EXPECT_EQ(r.listed_files(), (Texts{r.north}));
  EXPECT_EQ(r.model.current_bid_uid, std::nullopt);
  EXPECT_TRUE(r.pages().empty());

  ASSERT_TRUE(r.files.load_file(r.tower).success);
  // Compared without regard to order, as this test only needs both files to be in the tree.
  EXPECT_THAT(r.listed_files(), testing::UnorderedElementsAre(r.north, r.tower));
  EXPECT_EQ(r.file_manager->current_file_path, r.tower);

  // The active database goes; the other becomes active and alone makes the tree.
  ASSERT_TRUE(r.files.unload_file().success);
  // Unloading without a path takes the active file, here tower as the last one loaded, and north
  // takes its place.
  EXPECT_EQ(r.file_manager->current_file_path, r.north);
  EXPECT_EQ(r.listed_files(), (Texts{r.north}));
  // An unloaded database keeps its entry in the settings and only has its flag set to false, so
  // the list of known files does not shrink.
  EXPECT_EQ(r.stored_entries(), (std::vector<qd::FileEntry>{{r.north, true}, {r.tower, false}}));

  ASSERT_TRUE(r.files.unload_file(r.north).success);
  EXPECT_EQ(r.file_manager->current_file_path, std::nullopt);
  EXPECT_EQ(r.file_manager->file_type, std::nullopt);
  EXPECT_TRUE(r.listed_files().empty());
  EXPECT_FALSE(r.data.has_loaded_files());
  EXPECT_EQ(r.stored_entries(), (std::vector<qd::FileEntry>{{r.north, false}, {r.tower, false}}));
  // With nothing left to unload the command reports failure, yet it logs this at DEBUG level only,
  // which is the last line expected below.
  EXPECT_FALSE(r.files.unload_file().success);

  const std::string uc = " quarvel_visualizer.ProjectUseCases.";
  // The comparison is exact, so an extra or missing line fails it. The repeated load of north also
  // logs "File load complete", which is why that line appears twice, before and after the bid's.
  EXPECT_EQ(r.use_case_lines(),
            (Texts{
                "INFO" + uc + "LoadFile: File load complete: " + r.north,
                "INFO" + uc + "LoadBid: Bid loaded: 10 (conditions=2, takeoffs=3)",
                "INFO" + uc + "LoadFile: File load complete: " + r.north,
                "INFO" + uc + "LoadFile: File load complete: " + r.tower,
                "INFO" + uc + "UnloadFile: File unloaded, data rebuilt from remaining files",
                "INFO" + uc + "UnloadFile: Last file unloaded, all data reset",
                "DEBUG" + uc + "UnloadFile: Unload skipped - no active file",
            }));
}

// The two cases need different undoing: a file that was not loaded has to be taken out again,
// while one that was loaded already has to stay loaded. The checks after the failed load are the
// same for both, since either way only north may remain.
TEST(ProjectLoadingRoad, ALoadWhoseStatisticsCannotBeReadLeavesEverythingAsItWas) {
  // Both databases lack the takeoff table, which the statistics count but the load does not read.
  const std::vector<std::pair<std::string, std::function<std::string(Road&)>>> cases = {
      {"a database not loaded, unchecked in the settings",
       [](Road& r) {
         // Loading and unloading tower leaves it in the settings as unchecked; the failed load
         // that follows must not leave that flag set to true.
         EXPECT_TRUE(r.files.load_file(r.tower).success);
         EXPECT_TRUE(r.files.unload_file(r.tower).success);
         return r.tower;
       }},
      {"the database loaded already", [](Road& r) { return r.north; }},
  };
  for (const auto& [label, prepare] : cases) {
    SCOPED_TRACE(label);
    Road r;
    ASSERT_TRUE(r.files.load_file(r.north).success);
    const std::string path = prepare(r);
    ASSERT_TRUE(r.operations.load_bid("10", r.north));
    // Selected against the page order, so that a selection rebuilt from the bid's pages instead of
    // being kept would be noticed.
    r.model.page_selection.select_pages({"201", "200"});
    const std::vector<qd::FileEntry> entries = r.stored_entries();
    // The hierarchy and the takeoffs are kept as shared pointers, so the comparisons further down
    // ask for the same object and not merely for equal contents.
    const qd::MergedHierarchyPtr hierarchy = r.model.hierarchy_manager.data();
    const std::shared_ptr<qd::BidTakeoffs> takeoffs = r.model.bid_takeoffs;
    const qd::BidInfo bid_info = r.model.current_bid_info;
    // Written only now, after the bid was read from the complete database, so that the load under
    // test is the first to meet the file without its table.
    auto lacking = path == r.north ? north_job() : tower_job();
    lacking.leave_out = {"BidTakeoffs"};
    qv_test::write(lacking, path);

    const qd::FileLoadResultDto result = r.files.load_file(path);
    EXPECT_FALSE(result.success);
    // 42S02 is the ODBC state for a table that was not found, which shows that the failure came
    // from the missing table and not from opening the file.
    EXPECT_THAT(result.error_message, testing::StartsWith("[42S02]"));
    EXPECT_THAT(result.error_message, testing::HasSubstr("BidTakeoffs"));
    // A failed load gives back no path and no statistics, even though the file itself could be
    // opened.
    EXPECT_EQ(result.file_path, "");
    EXPECT_TRUE(result.stats.empty());

    EXPECT_EQ(r.file_manager->project_repository().loaded_files().keys(), (Texts{r.north}));
    EXPECT_EQ(r.file_manager->project_repository().active_file_path(), r.north);
    EXPECT_EQ(r.file_manager->current_file_path, r.north);
    EXPECT_EQ(r.stored_entries(), entries);
    EXPECT_EQ(r.model.hierarchy_manager.data(), hierarchy);
    EXPECT_EQ(r.listed_files(), (Texts{r.north}));
    // The bid on show, in the very containers that others may hold.
    EXPECT_EQ(r.model.current_bid_uid, "10");
    EXPECT_EQ(r.model.current_bid_file_path, r.north);
    EXPECT_EQ(r.model.current_bid_info, bid_info);
    EXPECT_EQ(r.model.bid_takeoffs, takeoffs);
    // The same pointer alone would also be found if the list had been emptied in place, so its
    // size is checked as well.
    EXPECT_EQ(takeoffs->size(), 3u);
    EXPECT_EQ(r.model.bid_conditions->keys(), (Texts{"400", "401"}));
    EXPECT_EQ(r.pages(), (Texts{"200 Plan (2)", "201 Sections (1)"}));
    EXPECT_EQ(r.selection(), (Texts{"201", "200"}));
    EXPECT_THAT(r.log.lines(), testing::Contains(testing::StartsWith(
                                   "ERROR " + file_loading_logger + ": Statistics of " + path +
                                   " could not be read, load undone: [42S02]")));
  }
}

TEST(ProjectLoadingRoad, LoadsABidWithItsConditionsTakeoffsAndPages) {
  Road r;
  ASSERT_TRUE(r.files.load_file(r.north).success);
  ASSERT_TRUE(r.files.load_file(r.tower).success);
  // Drops the lines of the two file loads, so that the list at the end holds only those of the two
  // bid loads.
  r.log.clear();
  // A bid of the database that is not active.
  ASSERT_TRUE(r.operations.load_bid("10", r.north));
  EXPECT_EQ(r.model.bid_conditions->keys(), (Texts{"400", "401"}));
  EXPECT_EQ(r.model.bid_takeoffs->size(), 3u);
  EXPECT_EQ(r.pages(), (Texts{"200 Plan (2)", "201 Sections (1)"}));
  // A freshly loaded bid starts with no page selected.
  EXPECT_TRUE(r.selection().empty());
  EXPECT_EQ(r.model.current_bid_file_path, r.north);
  // Tower was active as the last file loaded; loading a bid of north makes north the current file.
  EXPECT_EQ(r.file_manager->current_file_path, r.north);
  // The name given is that of the bid, "Mall North", not that of its project, "Alpha Mall".
  EXPECT_EQ(r.statistics.get_current_project_name(), "Mall North");

  // An unknown bid uid is refused with a warning, and the bid on show stays.
  EXPECT_FALSE(r.operations.load_bid("99", r.north));
  EXPECT_EQ(r.model.current_bid_uid, "10");
  EXPECT_EQ(
      r.use_case_lines(),
      (Texts{"INFO quarvel_visualizer.ProjectUseCases.LoadBid: Bid loaded: 10 (conditions=2, takeoffs=3)",
             "WARNING quarvel_visualizer.ProjectUseCases.LoadBid: No bid data found for 99 in " + r.north}));
}

TEST(ProjectLoadingRoad, RefreshesAChangedDatabaseAndDropsADeletedBid) {
  Road r;
  ASSERT_TRUE(r.files.load_file(r.north).success);
  ASSERT_TRUE(r.operations.load_bid("10", r.north));
  r.model.page_selection.select_pages({"201", "200"});

  // The estimator moved the takeoff of page 201 to page 200.
  auto changed = north_job();
  // Row 2 is takeoff 502 and element 3 its page uid. Page 200 thereby goes from 2 takeoffs to 3
  // and page 201 from 1 to 0.
  changed.takeoffs[2][3] = "200";
  qv_test::write(changed, r.north);
  // Without a path the refresh takes the current database.
  const qd::FileLoadResultDto refreshed = r.files.refresh_database();
  ASSERT_TRUE(refreshed.success) << refreshed.error_message;
  EXPECT_EQ(refreshed.file_path, r.north);
  // Unlike a load, a refresh reports no statistics.
  EXPECT_TRUE(refreshed.stats.empty());
  // The emptied page stays in the list with a count of 0 but drops out of the selection, which
  // keeps only page 200.
  EXPECT_EQ(r.pages(), (Texts{"200 Plan (3)", "201 Sections (0)"}));
  EXPECT_EQ(r.selection(), (Texts{"200"}));

  // Then bid 10 was deleted with everything on it.
  auto deleted = north_job();
  // Each erase moves the remaining rows up, so erasing index 0 again and again removes the leading
  // rows one by one: bid 10, its pages 200 and 201, conditions 400 and 401, and takeoffs 500 to
  // 502. Bid 11 and its rows remain.
  deleted.bids.erase(std::size_t{0});
  for (int i = 0; i < 2; ++i) deleted.pages.erase(std::size_t{0});
  for (int i = 0; i < 2; ++i) deleted.conditions.erase(std::size_t{0});
  for (int i = 0; i < 3; ++i) deleted.takeoffs.erase(std::size_t{0});
  qv_test::write(deleted, r.north);
  r.log.clear();
  // The refresh still counts as a success when the bid on show is gone; the bid's data, pages and
  // selection are cleared and the loss is logged.
  ASSERT_TRUE(r.operations.refresh_database(r.north));
  EXPECT_EQ(r.model.current_bid_uid, std::nullopt);
  EXPECT_EQ(r.model.current_bid_info, std::nullopt);
  EXPECT_TRUE(r.model.bid_takeoffs->empty());
  EXPECT_TRUE(r.pages().empty());
  EXPECT_TRUE(r.selection().empty());
  EXPECT_EQ(r.statistics.get_current_project_name(), "");
  EXPECT_EQ(r.use_case_lines(),
            (Texts{"INFO quarvel_visualizer.ProjectUseCases.RefreshDatabase: Current bid 10 "
                   "no longer exists after refresh"}));
  EXPECT_THAT(r.log.messages(qs::LogLevel::INFO), testing::Contains("Database refreshed for " + r.north));

  // Tower exists on disk but was not loaded in this Road, and only loaded files can be refreshed.
  EXPECT_FALSE(r.operations.refresh_database(r.tower));
  EXPECT_THAT(
      r.use_case_lines(),
      testing::Contains("ERROR quarvel_visualizer.ProjectUseCases.RefreshDatabase: Database refresh failed "
                        "for " +
                        r.tower + ": File not found in loaded files: " + r.tower));
}

// A read that the reader gives up on raises past the use cases, which log only the failures they
// are told of: the one line comes from the service the commands go through.
TEST(ProjectLoadingRoad, ALoadOrRefreshThatTheReaderGivesUpOnIsLoggedOnceWithThePathAndTheReason) {
  // RefreshNamed passes the path and RefreshCurrent leaves it out; in the latter case the log line
  // must still name the file.
  enum class Command { Load, RefreshNamed, RefreshCurrent };
  struct Case {
    const char* name;
    std::function<std::string(Road&)> prepare;  // gives the path to load or refresh
    Command command;
    // The start of the expected message; the path, a colon and the text of the caught exception
    // complete it.
    const char* line;
  };
  const std::vector<Case> cases = {
      {"a load of a file that is not there", [](Road& r) { return (r.dir / "Gone Job.mdb").string(); }, Command::Load,
       "Failed to load file "},
      {"a load of a file that is no database",
       [](Road& r) {
         const std::string junk = (r.dir / "Junk.mdb").string();
         qv_test::write_file(junk, std::string(4096, 'x'));
         return junk;
       },
       Command::Load, "Failed to load file "},
      {"a refresh of a database deleted after loading",
       [](Road& r) {
         // The database must be loaded before it is removed, as otherwise the refresh would be
         // refused for a file not loaded and raise nothing.
         EXPECT_TRUE(r.files.load_file(r.north).success);
         std::filesystem::remove(r.north);
         return r.north;
       },
       Command::RefreshNamed, "Database refresh failed for "},
      {"a refresh of the current database overwritten with junk",
       [](Road& r) {
         EXPECT_TRUE(r.files.load_file(r.north).success);
         qv_test::write_file(r.north, std::string(8192, 'x'));
         return r.north;
       },
       Command::RefreshCurrent, "Database refresh failed for "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Road r;
    const std::string path = test.prepare(r);
    // Preparing a case may load a file; clearing the log leaves only what the command under test
    // writes.
    r.log.clear();
    std::string reason;
    try {
      if (test.command == Command::Load) r.files.load_file(path);
      if (test.command == Command::RefreshNamed) r.files.refresh_database(path);
      if (test.command == Command::RefreshCurrent) r.files.refresh_database();
      // Reached only if the command returned normally; the empty reason then ends the test at the
      // assertion below.
      ADD_FAILURE() << "the reader raised nothing";
    } catch (const std::exception& error) {
      reason = error.what();
    }
    ASSERT_FALSE(reason.empty());
    const Texts errors = r.log.messages(qs::LogLevel::ERROR);
    // Comparing the whole list proves that the failure was logged exactly once, so a second error
    // line from a use case would fail here.
    EXPECT_EQ(errors, Texts{test.line + path + ": " + reason});
    for (const auto& record : r.log.records()) {
      if (record.level == qs::LogLevel::ERROR) {
        EXPECT_EQ(record.name, file_loading_logger);
        EXPECT_NE(record.exception_text, "") << "the record carries the error";
      }
    }
  }
}

// A settings file edited by hand may hold "\u0000" in a path. The system's file calls would stop
// there and find the database named by the part before it.
TEST(ProjectLoadingRoad, APathHoldingANulCharacterIsNotFoundAndTheSettingsStayAsTheyAre) {
  Road r;
  // The character is added through the count constructor because a literal such as "\0.mdb" would
  // end at its first character and append nothing. The ending keeps the extension valid, while the
  // part before the nul names a database that exists.
  const std::string nul_path = r.north + std::string(1, '\0') + ".mdb";
  // Tower comes second to show that the reload goes on after the path it could not find.
  r.settings->save(qd::Config{.file_entries = {{nul_path, true}, {r.tower, true}}});
  const std::string stored = qv_test::read_file(r.settings->config_path());
  // Makes sure that the nul really reached the file as an escape; had the path been cut off on
  // saving, the checks below would prove nothing.
  ASSERT_NE(stored.find("\\u0000"), std::string::npos) << stored;

  EXPECT_EQ(r.reload.execute(), (Texts{r.tower}));
  EXPECT_THAT(r.log.messages(qs::LogLevel::WARNING),
              testing::Contains("File not found, will be kept in config as unchecked: " + nul_path));
  EXPECT_EQ(r.listed_files(), (Texts{r.tower}));
  // Compared as raw text, so neither the path nor its flag nor anything else in the file may have
  // been rewritten.
  EXPECT_EQ(qv_test::read_file(r.settings->config_path()), stored);

  r.log.clear();
  // This refusal comes back as a failed result and not as an exception, which is how a file that
  // is simply absent is reported by the same command.
  const qd::FileLoadResultDto refused = r.files.load_file(nul_path);
  EXPECT_FALSE(refused.success);
  // The caller gets the general message; the reason, "File not found", stands only in the log.
  EXPECT_EQ(refused.error_message, "Failed to load file");
  EXPECT_THAT(r.log.messages(qs::LogLevel::ERROR),
              testing::Contains("Failed to load file " + nul_path + ": File not found"));
  EXPECT_EQ(r.listed_files(), (Texts{r.tower}));
  EXPECT_EQ(r.file_manager->current_file_path, r.tower);
  EXPECT_EQ(qv_test::read_file(r.settings->config_path()), stored);
}

TEST(ProjectLoadingRoad, ReloadsTheCheckedDatabasesOfTheSettings) {
  Road r;
  const std::string missing = (r.dir / "Moved Job.mdb").string();
  const std::string broken = (r.dir / "Broken Job.mdb").string();
  qv_test::write_file(broken, "this is not an Access database");
  // One entry for each outcome: loaded, missing, unreadable and unchecked. Three of them are
  // checked, which gives the "3" in the log lines below.
  const std::vector<qd::FileEntry> entries = {
      {r.north, true}, {missing, true}, {broken, true}, {r.tower, false}};
  r.settings->save(qd::Config{.file_entries = entries});

  // Returns only the files that were loaded; neither failure stops the reload, and the unchecked
  // tower is not tried.
  EXPECT_EQ(r.reload.execute(), (Texts{r.north}));
  EXPECT_EQ(r.listed_files(), (Texts{r.north}));
  // The missing and the failing database stay as they were, still checked.
  EXPECT_EQ(r.stored_entries(), entries);

  const std::string uc = " quarvel_visualizer.ProjectUseCases.LoadFilesFromConfig: ";
  Texts lines;
  // Narrows the lines to the reload's own logger, since the load it calls for each file logs under
  // the name LoadFile.
  for (const auto& line : r.use_case_lines())
    if (line.find(uc) != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "INFO" + uc + "Loading 3 checked files from config");
  EXPECT_EQ(lines[1], "INFO" + uc + "Loaded file from config: " + r.north);
  EXPECT_EQ(lines[2], "WARNING" + uc + "File not found, will be kept in config as unchecked: " + missing);
  // Only the start is compared, as the rest of the line is the reason given by the reader. A
  // missing file is a warning, while one that is there but cannot be read is an error.
  EXPECT_THAT(lines[3], testing::StartsWith("ERROR" + uc + "Error loading file " + broken + ": "));
  // The two failures, missing and broken, and the one load add up to the three checked files.
  EXPECT_EQ(lines[4], "INFO" + uc + "Note: 2 files failed to load (kept in config)");
  EXPECT_EQ(lines[5], "INFO" + uc + "Loaded 1 of 3 checked files from config");
  // Becomes true once a record of the broken file also holds the text of the exception, which the
  // plain lines compared above do not show.
  bool carries_error = false;
  for (const auto& record : r.log.records())
    carries_error |=
        record.message.starts_with("Error loading file " + broken) && !record.exception_text.empty();
  EXPECT_TRUE(carries_error);
}

}  // namespace
