/*
 * Checks what LoggerFactory writes to its log file and to standard error by running each scenario
 * in a forked child and reading both files back in the parent. run_process() prepares the child,
 * lines_of() splits a file, and without_time_stamps() checks and removes the stamps so that whole
 * lines can be compared exactly. The child reports only through those files and its exit code:
 * variables it changes stay unchanged in the parent, and expectations belong in the parent, after
 * the child has ended.
 */
#include "quarvel_visualizer/infrastructure/logging/logger_factory.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/test_env.hpp"
#include "quarvel_visualizer/infrastructure/app_paths.hpp"

namespace fs = std::filesystem;
namespace qi = quarvel_visualizer::infrastructure;
using qi::LoggerFactory;
using quarvel_visualizer::support::get_logger;

namespace {

// The log is set up once per process, so every case runs as a process of its own (a fork of the
// test program) with `home` as its home folder, local time 5:30 ahead of UTC, and its standard
// error appended to `stderr_file`. Gives the child's exit code.
int run_process(const fs::path& home, const fs::path& stderr_file, const std::function<void()>& body) {
  // Text still in a buffer would be copied into the child and could then be written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    // POSIX counts the offset in TZ westwards, so minus 5:30 means ahead of UTC.
    // child_time_stamp() adds the same offset and has to change together with this.
    setenv("TZ", "QVT-05:30", 1);
    tzset();
    // Append mode, because a test may run several children on the same file.
    if (!std::freopen(stderr_file.c_str(), "a", stderr)) _exit(3);
    try {
      body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child failed: %s\n", e.what());
      _exit(2);
    }
    // _exit() and not a return, which would run the rest of the test a second time inside the
    // child.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // 0 means that the body finished, 2 that it threw, 3 that standard error could not be
  // redirected, and -1 that a signal ended the child.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> lines;
  const std::string text = qv_test::read_file(path);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // Text after the last line break is not in the result, so it has to be caught here: "a\nbc"
  // gives only "a", with start at 2 and a size of 4. An empty file gives no lines and passes.
  EXPECT_EQ(start, text.size()) << "the text does not end with a line break";
  return lines;
}

// The local time of the children, as their time stamps write it.
std::string child_time_stamp(std::time_t t) {
  // Shifting the time and then formatting it as UTC leaves the parent's own time zone out of it: 0
  // becomes "1970-01-01 05:30:00".
  t += 5 * 3600 + 30 * 60;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The clock the logger stamps its records with, to the second. std::time() may read a coarser
// clock that lags it by a tick, which would put a bound taken after the last record before it.
std::time_t seconds_now() {
  return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

// Lines with their leading time stamp checked against [from, to] and cut off; lines without one
// (the description of an exception) are kept whole.
std::vector<std::string> without_time_stamps(const std::vector<std::string>& lines, std::time_t from,
                                             std::time_t to) {
  static const std::regex stamped(R"(^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) - (.*)$)");
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::smatch m;
    if (!std::regex_match(line, m, stamped)) {
      out.push_back(line);
      continue;
    }
    // Comparing the text is enough, since the fields have fixed widths and run from year to
    // second. Callers without a lower bound pass 0.
    EXPECT_GE(m[1].str(), child_time_stamp(from)) << line;
    EXPECT_LE(m[1].str(), child_time_stamp(to)) << line;
    out.push_back(m[2].str());
  }
  return out;
}

using Lines = std::vector<std::string>;

TEST(LoggerFactory, WritesTheFileAndTheConsoleInTheirLayoutsFromTheirLevels) {
  qv_test::TempDir home;
  const auto err = home / "stderr.txt";
  const std::time_t from = seconds_now();
  const int code = run_process(home.path(), err, [&] {
    LoggerFactory::configure(qi::get_app_data_dir());
    auto& app = LoggerFactory::get_logger("quarvel_visualizer");
    app.info("Application initialized");
    // Below the level of both outputs, so it must appear in neither list.
    app.debug("Project data reset");
    // The two child() calls build the dotted name "quarvel_visualizer.ProjectUseCases.LoadFile".
    // The backslashes and the non-ASCII letters have to come through unchanged.
    app.child("ProjectUseCases").child("LoadFile").info("File load complete: %s", "C:\\jobs\\Ünïcode.mdb");
    get_logger("quarvel_visualizer.infrastructure.monitoring").warning("Queue at %d%%", 95);
    try {
      throw std::runtime_error("driver gone");
    } catch (...) {
      // Has to be called inside the handler: the description of the exception being handled
      // follows the message on a line of its own, without a stamp.
      app.exception("Error loading file %s: %s", "a.mdb", "driver gone");
    }
    auto& renderer = get_logger(std::string(qi::RENDERER_LOGGER_NAME) + ".render_canvas");
    // Missing from both outputs although WARNING passes elsewhere: the renderer's loggers only let
    // ERROR through here.
    renderer.warning("adapter is slow");
    renderer.error("device lost");
    // A second set-up elsewhere changes nothing: no folder, no file, no further handler.
    LoggerFactory::configure(home / "elsewhere", quarvel_visualizer::support::LogLevel::DEBUG);
    // Would show up if the DEBUG level of the second set-up had been taken.
    app.debug("still hidden");
    app.error("Refresh failed");
  });
  // Taken after the child has ended, so no record can be later than this bound.
  const std::time_t to = seconds_now();
  ASSERT_EQ(code, 0) << qv_test::read_file(err);

  const auto log = home / ".quarvel_visualizer" / "app.log";
  EXPECT_EQ(
      without_time_stamps(lines_of(log), from, to),
      (Lines{
          "quarvel_visualizer - INFO - Application initialized",
          "quarvel_visualizer.ProjectUseCases.LoadFile - INFO - File load complete: C:\\jobs\\Ünïcode.mdb",
          "quarvel_visualizer.infrastructure.monitoring - WARNING - Queue at 95%",
          "quarvel_visualizer - ERROR - Error loading file a.mdb: driver gone",
          "std::runtime_error: driver gone",
          "quarvel_visualizer.presentation.scene_graph.render_canvas - ERROR - device lost",
          "quarvel_visualizer - ERROR - Refresh failed",
      }));
  // The console puts the level before the name, the file the name before the level. The two INFO
  // lines of the file are absent, as the console starts at WARNING.
  EXPECT_EQ(without_time_stamps(lines_of(err), from, to),
            (Lines{
                "WARNING - quarvel_visualizer.infrastructure.monitoring - Queue at 95%",
                "ERROR - quarvel_visualizer - Error loading file a.mdb: driver gone",
                "std::runtime_error: driver gone",
                "ERROR - quarvel_visualizer.presentation.scene_graph.render_canvas - device lost",
                "ERROR - quarvel_visualizer - Refresh failed",
            }));
  EXPECT_FALSE(fs::exists(home / "elsewhere"));
}

TEST(LoggerFactory, CreatesTheFolderChainAndAppendsRunAfterRun) {
  qv_test::TempDir home;
  const auto err = home / "stderr.txt";
  const auto log_dir = home / "deep" / "er" / "logs";
  const auto log = log_dir / "app.log";

  // The file is opened at once, before any record.
  ASSERT_EQ(run_process(home.path(), err, [&] { LoggerFactory::configure(log_dir); }), 0);
  ASSERT_TRUE(fs::is_regular_file(log));
  EXPECT_EQ(fs::file_size(log), 0u);

  // Each run is a new process that sets up the log again, so a file truncated on opening would
  // hold only "run 2".
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(run_process(home.path(), err,
                          [&] {
                            LoggerFactory::configure(log_dir);
                            LoggerFactory::get_logger("quarvel_visualizer").info("run %d", run);
                          }),
              0)
        << qv_test::read_file(err);
  }
  EXPECT_EQ(without_time_stamps(lines_of(log), 0, seconds_now()),
            (Lines{"quarvel_visualizer - INFO - run 1", "quarvel_visualizer - INFO - run 2"}));
}

TEST(LoggerFactory, AFailedSetUpLeavesTheLogUnconfiguredForTheNextTry) {
  qv_test::TempDir home;
  const auto err = home / "stderr.txt";
  const auto blocked = home / "blocked";
  fs::create_directories(blocked / "app.log");  // a folder where the log file would go
  const auto good = home / "good";
  const int code = run_process(home.path(), err, [&] {
    try {
      LoggerFactory::configure(blocked);
      std::fprintf(stderr, "no error\n");
    } catch (const fs::filesystem_error& e) {
      // Prints a fixed word for the expected error, so that the comparison does not hang on the
      // system's wording; any other error shows its own text.
      std::fprintf(stderr, "caught: %s\n", e.code() == std::errc::is_a_directory ? "EISDIR" : e.what());
    }
    LoggerFactory::configure(good);
    get_logger("quarvel_visualizer").warning("second try");
  });
  ASSERT_EQ(code, 0);
  const auto err_lines = lines_of(err);
  // Exactly two lines: the caught error and one warning. A console handler left over from the
  // failed try would print the warning twice.
  ASSERT_EQ(err_lines.size(), 2u);
  EXPECT_EQ(err_lines[0], "caught: EISDIR");
  EXPECT_EQ(without_time_stamps(lines_of(good / "app.log"), 0, seconds_now()),
            (Lines{"quarvel_visualizer - WARNING - second try"}));
}

TEST(LoggerFactory, BeforeTheSetUpAMinimalConsoleLogTakesInfo) {
  qv_test::TempDir home;
  const auto err = home / "stderr.txt";
  const int code = run_process(home.path(), err, [&] {
    // Asking for a logger before any set-up is what installs the minimal handler.
    auto& app = LoggerFactory::get_logger("quarvel_visualizer");
    app.info("early %s", "bird");
    app.debug("hidden");
    LoggerFactory::get_logger("quarvel_visualizer");  // installs nothing further
    LoggerFactory::configure(home / "logs");
    app.info("file only");
  });
  // That handler's layout has no time stamp, so the lines are compared as they are. "file only"
  // names the two handlers of the set-up: INFO is too low for their console one.
  ASSERT_EQ(code, 0);
  // The minimal handler stays beside the two of the set-up and takes everything from INFO up.
  EXPECT_EQ(lines_of(err),
            (Lines{"INFO:quarvel_visualizer:early bird", "INFO:quarvel_visualizer:file only"}));
  EXPECT_EQ(without_time_stamps(lines_of(home / "logs" / "app.log"), 0, seconds_now()),
            (Lines{"quarvel_visualizer - INFO - file only"}));
}

TEST(LoggerFactory, RecordsOfSeveralThreadsStayWholeLines) {
  qv_test::TempDir home;
  const auto err = home / "stderr.txt";
  // 4 threads with 300 records each make 1200 lines. The pattern below has one digit for the
  // thread, so kThreads may not go above 10.
  constexpr int kThreads = 4, kRecords = 300;
  const int code = run_process(home.path(), err, [&] {
    LoggerFactory::configure(home / "logs");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([t] {
        auto& logger = get_logger("quarvel_visualizer.TransactionMonitor");
        // WARNING is high enough for both outputs, so each of them has to hold all the records.
        for (int i = 0; i < kRecords; ++i)
          logger.warning("thread %d record %d of a longer message text", t, i);
      });
    // Joined before the body returns: destroying a running std::thread would terminate the child.
    for (auto& thread : threads) thread.join();
  });
  ASSERT_EQ(code, 0);
  static const std::regex whole(
      R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - quarvel_visualizer\.TransactionMonitor - WARNING - thread \d record \d+ of a longer message text$)");
  const auto lines = lines_of(home / "logs" / "app.log");
  // The count finds lost records, and the pattern finds lines that ran into each other.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kRecords));
  for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
  EXPECT_EQ(lines_of(err).size(), static_cast<std::size_t>(kThreads * kRecords));
}

TEST(AppPaths, TheDataFolderIsInTheHomeFolderAndNotCreated) {
  qv_test::TempDir home;
  const auto err = home / "stderr.txt";
  const int code = run_process(home.path(), err, [&] {
    // Runs in the child, where HOME is the temporary folder; the throw reaches the parent as exit
    // code 2.
    if (qi::get_app_data_dir() != home / ".quarvel_visualizer") throw std::runtime_error("wrong folder");
  });
  EXPECT_EQ(code, 0) << qv_test::read_file(err);
  EXPECT_FALSE(fs::exists(home / ".quarvel_visualizer"));
}

}  // namespace
