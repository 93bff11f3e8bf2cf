// The program itself, build/bin/quarvel_visualizer, started as a user starts it: on a display of
// its own, with a temporary home folder, driven with the mouse through xdotool and looked at with
// ImageMagick (tests/program/drive_program.sh), and closed through File > Exit or its close box.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_env.hpp"
#include "program/program_run.hpp"

namespace {

namespace fs = std::filesystem;
using namespace qv_test::program;

// Runs the driver script; none of its waits may have run out.
qv_test::CommandResult drive(const Home& home, const std::string& environment) {
  qv_test::CommandResult run = run_driver(home, environment);
  EXPECT_EQ(run.output.find("gave up waiting for"), std::string::npos) << run.output << run.errors;
  return run;
}

// The position of each line in `text`, npos for a missing one.
std::vector<std::size_t> positions(const std::string& text, const std::vector<std::string>& lines) {
  std::vector<std::size_t> found;
  for (const std::string& line : lines) found.push_back(text.find(line));
  return found;
}

// One bid without a project, uid 10, whose one page, with a slab on it, lies in the last of a chain
// of `depth` folders. Its row is the second of the Bids tree, under the database's.
void write_deep_folder_bid(const fs::path& path, int depth) {
  qv_test::TakeoffTables tables;
  tables.bids = {{10, nullptr, "Deep Folders", "DF-1", 1, "2025-03-14 09:30:00", nullptr, nullptr, nullptr}};
  tables.pages = {{200, 10, "A-101 Ground Floor.pdf", depth, "A-101", 1}};
  tables.layers = {{1, 10, -1}};
  tables.conditions = {{101, 10, "Slab 4 in", 1, 4, 0, 0, 0, 0, 0, 0, 3170496, 0, "1", 1, 1}};
  tables.cdn_types = {{1, "Concrete"}};
  tables.takeoffs = {{1, 10, 101, "200", "0;0;600;0;600;400;0;400", 0, -1, 0}};
  tables.folder_rows = [depth, next = 0](qv_test::json& row) mutable {
    if (next == depth) return false;
    ++next;
    row = {next, 10, "Level " + std::to_string(next), nullptr,
           next == 1 ? qv_test::json(nullptr) : qv_test::json(next - 1)};
    return true;
  };
  qv_test::write(tables, path);
}

TEST(ProgramTest, OpensTheCheckedDatabaseShowsThePickedBidAndClosesInOrder) {
  Home home;
  // So that the monitor starts without its "not available" box.
  const CompanionService service;
  const qv_test::CommandResult run =
      drive(home, odbc_of_build() + " PICK_FIRST_BID=1 WAIT_FOR_LOG='Loaded 1 of 1 checked files from config'");

  EXPECT_NE(run.output.find("windows 1\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("exit 0\n"), std::string::npos) << run.output << run.errors;
  const std::size_t at = run.output.find("mesh_fraction ");
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_GT(std::stod(run.output.substr(at + 14)), 0.01) << run.output;

  const std::string log = home.log();
  const std::vector<std::size_t> shutdown = positions(
      log, {"Bid loaded: ", "Cleaning up 5 event subscriptions", "UIEventCoordinator cleanup complete",
            "AppController cleanup complete", "Application shutdown requested", "Lifecycle cleanup complete"});
  for (std::size_t i = 0; i < shutdown.size(); ++i) {
    ASSERT_NE(shutdown[i], std::string::npos) << i << "\n" << log;
    if (i > 0) {
      EXPECT_LT(shutdown[i - 1], shutdown[i]) << i << "\n" << log;
    }
  }
  // The version service's host never resolves here; nothing of the window may fail.
  EXPECT_EQ(log.find(" - ERROR - quarvel_visualizer.presentation"), std::string::npos) << log;
}

// The close box pressed while the GUI thread still reads and draws a bid of 100,000 takeoffs, with
// the change monitor waiting on the companion service and a web proxy in the environment, which
// the update check's built-in address never reaches: the close is handled once the pick is done,
// and every worker is stopped before the program ends with status 0. How long that takes is
// measured by bench_program_close.
TEST(ProgramTest, ClosedRightAfterPickingAHugeBidStopsItsWorkersAndEndsWithStatusZero) {
  Home home("Tower Block.mdb");
  write_large_bid(home.database, 100'000);
  const SilentProxy proxy;
  qv_test::CommandResult run;
  {
    const CompanionService service;
    run = close_right_after_picking_a_large_bid(home, proxy);
  }
  EXPECT_EQ(run.output.find("gave up waiting for"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("exit 0\n"), std::string::npos) << run.output << run.errors;

  const std::string log = home.log();
  EXPECT_NE(log.find("Bid loaded: 10 (conditions=3, takeoffs=100000)"), std::string::npos) << log;
  // The monitor was still waiting when the close came; the update check had ended at once.
  EXPECT_NE(log.find("Connected to transaction event: "), std::string::npos) << log;
  EXPECT_NE(log.find("Transaction monitor stopped"), std::string::npos) << log;
  EXPECT_NE(log.find("Version check URL error: Host updates.quarvel.invalid not found"), std::string::npos) << log;
  EXPECT_EQ(proxy.first_request_line(), "") << "nothing goes out, not even to a proxy";
  const std::string errors = qv_test::read_file(home.dir / "stderr.txt");
  for (const std::string* text : {&log, &errors}) {
    EXPECT_EQ(text->find("Destroyed while thread is still running"), std::string::npos) << *text;
  }
}

// A bid whose page folders chain tens of thousands deep, as only a broken or hostile file has
// them: picked, its page shown, its database closed through File > Close and the program quit.
// The panels build, expand and drop their rows of the tree by recursion, and the tree itself is
// released the same way.
TEST(ProgramTest, ABidWhoseFoldersChainTensOfThousandsDeepIsShownClosedAndQuitWithStatusZero) {
  for (const int depth : {30'000, 100'000}) {
    SCOPED_TRACE(depth);
    Home home("Deep Folders.mdb");
    write_deep_folder_bid(home.database, depth);
    const CompanionService service;
    const qv_test::CommandResult run =
        drive(home, odbc_of_build() +
                        " PICK_FIRST_BID=1 CLOSE_DATABASE=1 WAIT_FOR_LOG='Loaded 1 of 1 checked files from config'");

    EXPECT_NE(run.output.find("exit 0\n"), std::string::npos) << run.output << run.errors;
    const std::size_t at = run.output.find("mesh_fraction ");
    EXPECT_NE(at, std::string::npos) << run.output;
    if (at != std::string::npos) {
      // A program that ended before the viewer drew prints no number here: 0 then, so that the
      // loop goes on to the next depth.
      EXPECT_GT(std::strtod(run.output.c_str() + at + 14, nullptr), 0.01) << run.output;
    }
    const std::string log = home.log();
    const std::string warning = "Page folders of bid 10 nest " + std::to_string(depth) + " levels deep";
    const std::size_t first = log.find(warning);
    EXPECT_NE(first, std::string::npos) << log;
    if (first != std::string::npos) {
      EXPECT_EQ(log.find(warning, first + 1), std::string::npos) << "warned more than once\n" << log;
    }
  }
}

TEST(ProgramTest, StartsWithoutItsDatabasesShowingNoBoxAndClosesWithStatusZero) {
  struct Case {
    const char* name;
    void (*prepare)(Home& home, std::string& environment);
    const char* log_line;
    bool load_raises;  // the database's load fails inside the reader
  };
  const std::vector<Case> cases = {
      {"unreadable settings",
       [](Home& home, std::string& environment) {
         fs::remove(home.data_folder / "config.json");
         fs::create_directory(home.data_folder / "config.json");
         environment = odbc_of_build();
       },
       "No config found or error loading config", false},
      {"no driver registered",
       [](Home& home, std::string& environment) {
         fs::create_directory(home.dir / "odbc");
         environment = "ODBCSYSINI=" + qv_test::shell_quote((home.dir / "odbc").string());
       },
       "Loaded 0 of 1 checked files from config", true},
      {"a missing database in the settings",
       [](Home& home, std::string& environment) {
         fs::remove(home.database);
         environment = odbc_of_build();
       },
       "File not found, will be kept in config as unchecked: ", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Home home;
    std::string environment;
    test.prepare(home, environment);
    const qv_test::CommandResult run =
        drive(home, environment + " WAIT_FOR_LOG=" + qv_test::shell_quote(test.log_line));
    EXPECT_NE(run.output.find("windows 1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("exit 0\n"), std::string::npos) << run.output << run.errors;
    if (test.load_raises) {
      // The log file tells which database did not open, and the driver manager's reason.
      const std::string log = home.log();
      const std::string line = " - quarvel_visualizer.ProjectUseCases.LoadFilesFromConfig - ERROR - " +
                               ("Error loading file " + home.database.string() + ": [");
      const std::size_t at = log.find(line);
      ASSERT_NE(at, std::string::npos) << log;
      EXPECT_NE(log.find("[unixODBC][Driver Manager]", at), std::string::npos) << log;
    }
  }
}

TEST(ProgramTest, ADataFolderThatCannotBeMadeEndsWithStatusOneAndNoWindow) {
  qv_test::TempDir dir;
  const fs::path not_a_folder = dir / "home";
  qv_test::write_file(not_a_folder, "a file where the home folder should be");
  const qv_test::CommandResult run = qv_test::run_command(
      "env HOME=" + qv_test::shell_quote(not_a_folder.string()) + " " + odbc_of_build() + " " +
      on_own_display(qv_test::shell_quote((qv_test::build_dir() / "bin" / "quarvel_visualizer").string())));
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.errors.find("Start-up failed: "), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find(".quarvel_visualizer"), std::string::npos) << run.errors;
}

TEST(ProgramTest, WithoutADisplayEndsWithStatusOneAndOneLine) {
  qv_test::TempDir home;
  const qv_test::CommandResult run = qv_test::run_command(
      "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME=" + qv_test::shell_quote(home.path().string()) +
      " " + odbc_of_build() + " timeout 60 " +
      qv_test::shell_quote((qv_test::build_dir() / "bin" / "quarvel_visualizer").string()));
  EXPECT_EQ(run.exit_code, 1) << "124 is a program still running after 60 s\n" << run.errors;
  EXPECT_EQ(run.errors, "Start-up failed: no display could be opened\n");
  EXPECT_FALSE(fs::exists(home / ".quarvel_visualizer" / "app.log")) << "the log is set up after the display";
}

}  // namespace
