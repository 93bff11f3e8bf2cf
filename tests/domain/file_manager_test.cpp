/*
 * Drives the file manager against an in-memory repository and checks the current path and type,
 * the calls passed down and the log lines written. The manager keeps its own current file while
 * the repository keeps its active file. After a successful load, an unload of the current file or
 * a bid load the two agree, but a test can set them apart by assigning the manager's field. Most
 * tests load files first, clear the log capture, then act and compare. The last test leaves the
 * fixture and checks how a manager obtains a repository when given none.
 */
#include "quarvel_visualizer/domain/services/file_manager.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "domain/fakes.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qs = quarvel_visualizer::support;
using namespace qv_domain_test;
using Strings = std::vector<std::string>;

namespace {

// Members are initialised in declaration order, so the repository and the logger must stand before
// the manager that is built from them.
struct FileManagerTest : ::testing::Test {
  std::shared_ptr<FakeProjectRepository> repository = std::make_shared<FakeProjectRepository>();
  qs::Logger& log = qs::get_logger("test.FileManager");
  qd::FileManager manager{repository, &log};
  qs::LogCapture capture;

  // A failed assertion here returns from this helper alone, skipping the clear, and the test body
  // carries on. The clear lets later log checks start after the setup loads.
  void load_all(const Strings& paths) {
    for (const auto& path : paths) ASSERT_TRUE(manager.load_file(path).success) << path;
    capture.clear();
  }
};

TEST_F(FileManagerTest, LoadFileMakesASuccessfulLoadCurrentAndLogsBothOutcomes) {
  ASSERT_TRUE(manager.load_file("C:/jobs/a.mdb").success);
  EXPECT_EQ(manager.current_file_path, "C:/jobs/a.mdb");
  EXPECT_EQ(manager.file_type, "mdb");

  // The fake refuses a path without the ".mdb" ending before it touches its active file, so a.mdb
  // must stay current.
  const qd::FileLoadDto failed = manager.load_file("C:/jobs/notes.txt");
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(manager.current_file_path, "C:/jobs/a.mdb");

  // A path the repository holds already is loaded again and becomes current.
  ASSERT_TRUE(manager.load_file("C:/jobs/b.mdb").success);
  ASSERT_TRUE(manager.load_file("C:/jobs/a.mdb").success);
  EXPECT_EQ(manager.current_file_path, "C:/jobs/a.mdb");

  EXPECT_EQ(capture.lines(),
            (Strings{
                "INFO test.FileManager: File loaded: C:/jobs/a.mdb",
                "ERROR test.FileManager: Failed to load file C:/jobs/notes.txt: Unsupported file extension",
                "INFO test.FileManager: File loaded: C:/jobs/b.mdb",
                "INFO test.FileManager: File loaded: C:/jobs/a.mdb",
            }));
}

TEST_F(FileManagerTest, MissingPathsAreAnsweredWithoutTheRepository) {
  const qd::FileLoadDto load = manager.load_file("");
  EXPECT_FALSE(load.success);
  EXPECT_EQ(load.error_message, "No file path provided");

  const qd::FileLoadDto refresh = manager.refresh_database(std::nullopt);
  EXPECT_FALSE(refresh.success);
  EXPECT_EQ(refresh.error_message, "file_path is required for refresh_database");
  EXPECT_FALSE(manager.refresh_database("").success);

  // With no current file, a call without a path has nothing to unload, and an empty path counts as
  // no path.
  EXPECT_FALSE(manager.unload_file());
  EXPECT_FALSE(manager.unload_file(""));

  const qd::BidLoadDto bid = manager.load_bid("B1");
  // The conditions and takeoffs are reached through pointers, so a refused bid load must still
  // carry containers and not null.
  EXPECT_TRUE(bid.bid_conditions->empty());
  EXPECT_TRUE(bid.bid_takeoffs->empty());
  EXPECT_TRUE(bid.bid_pages.empty());
  EXPECT_TRUE(bid.pages.empty());

  // The fake records a call before doing anything else, so an empty list proves that none of the
  // requests above reached it. Of these refusals, the bid load alone writes a log line.
  EXPECT_TRUE(repository->calls.empty());
  EXPECT_EQ(capture.lines(), (Strings{"ERROR test.FileManager: file_path is required for load_bid"}));
  EXPECT_FALSE(manager.current_file_path.has_value());
}

TEST_F(FileManagerTest, ARepositoryErrorReachesTheCallerAndLeavesTheCurrentFile) {
  load_all({"a.mdb"});
  // The fake throws before it changes its active path, and the manager must let the exception
  // through without having set b.mdb as current.
  repository->load_error = std::make_exception_ptr(std::runtime_error("database is locked"));
  EXPECT_THROW(manager.load_file("b.mdb"), std::runtime_error);
  EXPECT_EQ(manager.current_file_path, "a.mdb");
  EXPECT_EQ(manager.file_type, "mdb");
}

TEST_F(FileManagerTest, UnloadingTheCurrentFileTakesTheRepositorysNextActiveFile) {
  load_all({"one.mdb", "two.mdb", "three.mdb"});
  ASSERT_TRUE(manager.load_file("two.mdb").success);  // current, and the repository's active file
  capture.clear();

  // The fake erases two.mdb, leaving one.mdb and three.mdb, and makes the first of them active.
  // The manager then has to take over one.mdb and its type.
  EXPECT_TRUE(manager.unload_file());
  EXPECT_EQ(repository->calls.back(), "unload_file two.mdb");
  EXPECT_EQ(manager.current_file_path, "one.mdb");
  EXPECT_EQ(manager.file_type, "mdb");
  EXPECT_EQ(capture.lines(), (Strings{"INFO test.FileManager: File manager: File unloaded: two.mdb"}));

  // Another file, even one whose path differs from the current one only in letter case.
  load_all({"ONE.mdb"});
  manager.current_file_path = "one.mdb";  // as the UI sets it when a bid of that file is picked
  // ONE.mdb is the fake's active file here, so its removal moves the active file, while three.mdb
  // is not active at all. Neither is the manager's current file, which stays as set.
  EXPECT_TRUE(manager.unload_file("ONE.mdb"));
  EXPECT_TRUE(manager.unload_file("three.mdb"));
  EXPECT_EQ(manager.current_file_path, "one.mdb");

  // This is the last loaded file, so the repository has no next active file and both current
  // fields become empty.
  EXPECT_TRUE(manager.unload_file("one.mdb"));
  EXPECT_FALSE(manager.current_file_path.has_value());
  EXPECT_FALSE(manager.file_type.has_value());
}

TEST_F(FileManagerTest, ARefusedUnloadChangesAndLogsNothing) {
  load_all({"a.mdb"});
  EXPECT_FALSE(manager.unload_file("never-loaded.mdb"));
  EXPECT_EQ(manager.current_file_path, "a.mdb");
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(FileManagerTest, LoadBidTakesTheRepositorysActiveFileWhateverItAnswered) {
  load_all({"a.mdb", "b.mdb"});
  manager.current_file_path = "a.mdb";  // picked by the user; the repository's active file is b

  // The fake does not hold this path and returns an empty result without moving its active file.
  // The manager still copies that active file, so current goes from a.mdb to b.mdb.
  const qd::BidLoadDto declined = manager.load_bid("B1", "elsewhere.mdb");
  EXPECT_TRUE(declined.bid_pages.empty());
  EXPECT_EQ(manager.current_file_path, "b.mdb");

  const qd::BidLoadDto read = manager.load_bid("B1", "a.mdb");
  EXPECT_EQ(read.bid_pages.at("1"), "Read from a.mdb");
  EXPECT_EQ(repository->calls.back(), "load_bid B1 a.mdb");
  EXPECT_EQ(manager.current_file_path, "a.mdb");
  EXPECT_EQ(manager.file_type, "mdb");
}

TEST_F(FileManagerTest, RefreshLogsItsOutcomeAndNeverMovesTheCurrentFile) {
  // The file loaded last, b.mdb, is current. Refreshing a.mdb succeeds and c.mdb fails, and
  // neither may change that.
  load_all({"a.mdb", "b.mdb"});
  EXPECT_TRUE(manager.refresh_database("a.mdb").success);
  const qd::FileLoadDto failed = manager.refresh_database("c.mdb");
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(manager.current_file_path, "b.mdb");
  EXPECT_EQ(
      capture.lines(),
      (Strings{
          "INFO test.FileManager: Database refreshed for a.mdb",
          "ERROR test.FileManager: Failed to refresh database c.mdb: File not found in loaded files: c.mdb",
      }));
}

TEST(FileManagerDefaults, TheDefaultRepositoryComesFromTheInstalledFactory) {
  EXPECT_THROW(
      {
        try {
          // This must run before a factory is installed below. The handler checks the message and
          // rethrows, so that the outer expectation still sees the exception.
          qd::FileManager unwired;
        } catch (const std::logic_error& error) {
          EXPECT_STREQ(error.what(), "Default project repository is not configured");
          throw;
        }
      },
      std::logic_error);

  // Its destructor removes the factory even when an assertion ends the test early, so later tests
  // start without one. The installed function holds this object's address, so it must outlive any
  // use of the factory.
  ScopedRepositoryFactory factory;
  auto settings = std::make_shared<FakeConfigRepository>();
  // The null repository sends the manager to the factory and the null logger makes it use its own
  // named one. Both that logger and the settings must reach the factory unchanged.
  const qd::FileManager manager(nullptr, nullptr, settings);
  EXPECT_EQ(manager.logger().name(), "quarvel_visualizer.domain.services.file_manager");
  ASSERT_EQ(factory.calls.size(), 1u);
  EXPECT_EQ(factory.calls[0].logger, &manager.logger());
  EXPECT_EQ(factory.calls[0].config_repository, settings);
  EXPECT_EQ(&manager.project_repository(), factory.calls[0].made.get());
  EXPECT_EQ(manager.config_repository(), settings);
}

}  // namespace
