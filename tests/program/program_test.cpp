// The program itself, build/bin/quarvel_visualizer, started as a user starts it: on a display of
// its own, with a temporary home folder, driven with the mouse through xdotool and looked at with
// ImageMagick (tests/program/drive_program.sh), and closed through File > Exit.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_env.hpp"

namespace {

namespace fs = std::filesystem;

fs::path sample_database() { return qv_test::build_dir() / "samples" / "Harbor View Offices.mdb"; }

// A home folder whose settings check `database`.
struct Home {
  qv_test::TempDir dir;
  fs::path database = dir / "Harbor View Offices.mdb";
  fs::path data_folder = dir / ".quarvel_visualizer";

  Home() {
    fs::copy_file(sample_database(), database);
    fs::create_directories(data_folder);
    qv_test::write_file(data_folder / "config.json",
                        R"({"show_outlines": true, "color_mode": "QUARVEL", "file_entries": [{"file_path": ")" +
                            database.string() + R"(", "is_checked": true}]})");
  }
  std::string log() const { return qv_test::read_file(data_folder / "app.log"); }
};

std::string on_own_display(const std::string& command) {
  return "xvfb-run -a -s '-screen 0 1280x800x24' " + command;
}

// Runs the driver script on a display of its own; `environment` is prefixed to its command line.
qv_test::CommandResult drive(const Home& home, const std::string& environment) {
  const std::string script = (qv_test::source_dir() / "tests" / "program" / "drive_program.sh").string();
  return qv_test::run_command("env HOME=" + qv_test::shell_quote(home.dir.path().string()) + " " + environment + " " +
                              on_own_display(qv_test::shell_quote(script) + " " +
                                             qv_test::shell_quote((qv_test::build_dir() / "bin").string())));
}

std::string odbc_of_build() { return "ODBCSYSINI=" + qv_test::shell_quote(qv_test::build_dir().string()); }

// The position of each line in `text`, npos for a missing one.
std::vector<std::size_t> positions(const std::string& text, const std::vector<std::string>& lines) {
  std::vector<std::size_t> found;
  for (const std::string& line : lines) found.push_back(text.find(line));
  return found;
}

std::string event_signaller(const std::string& command) {
  return qv_test::shell_quote((qv_test::build_dir() / "bin" / "event_signaller").string()) + " " + command;
}

TEST(ProgramTest, OpensTheCheckedDatabaseShowsThePickedBidAndClosesInOrder) {
  Home home;
  // The takeoff application's companion service, on the system's own event names, so that the
  // monitor starts without its "not available" box.
  ASSERT_EQ(qv_test::run_command(event_signaller("start") + " && " + event_signaller("online")).exit_code, 0);
  const qv_test::CommandResult run =
      drive(home, odbc_of_build() + " PICK_FIRST_BID=1 WAIT_FOR_LOG='Loaded 1 of 1 checked files from config'");
  qv_test::run_command(event_signaller("stop"));

  EXPECT_NE(run.output.find("windows 1\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("missing log line"), std::string::npos) << run.output;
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

TEST(ProgramTest, StartsWithoutItsDatabasesShowingNoBoxAndClosesWithStatusZero) {
  struct Case {
    const char* name;
    void (*prepare)(Home& home, std::string& environment);
    const char* log_line;
  };
  const std::vector<Case> cases = {
      {"unreadable settings",
       [](Home& home, std::string& environment) {
         fs::remove(home.data_folder / "config.json");
         fs::create_directory(home.data_folder / "config.json");
         environment = odbc_of_build();
       },
       "No config found or error loading config"},
      {"no driver registered",
       [](Home& home, std::string& environment) {
         fs::create_directory(home.dir / "odbc");
         environment = "ODBCSYSINI=" + qv_test::shell_quote((home.dir / "odbc").string());
       },
       "Loaded 0 of 1 checked files from config"},
      {"a missing database in the settings",
       [](Home& home, std::string& environment) {
         fs::remove(home.database);
         environment = odbc_of_build();
       },
       "File not found, will be kept in config as unchecked: "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Home home;
    std::string environment;
    test.prepare(home, environment);
    const qv_test::CommandResult run =
        drive(home, environment + " WAIT_FOR_LOG=" + qv_test::shell_quote(test.log_line));
    EXPECT_EQ(run.output.find("missing log line"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("windows 1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("exit 0\n"), std::string::npos) << run.output << run.errors;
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

}  // namespace
