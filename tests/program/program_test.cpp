// The program itself, build/bin/quarvel_visualizer, started as a user starts it: on a display of
// its own, with a temporary home folder, driven with the mouse through xdotool and looked at with
// ImageMagick (tests/program/drive_program.sh), and closed through File > Exit or its close box.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"

namespace {

namespace fs = std::filesystem;

fs::path sample_database() { return qv_test::build_dir() / "samples" / "Harbor View Offices.mdb"; }

// A home folder whose settings check `database`: the sample, or one the caller writes.
struct Home {
  qv_test::TempDir dir;
  fs::path database;
  fs::path data_folder = dir / ".quarvel_visualizer";

  Home() : Home("Harbor View Offices.mdb") { fs::copy_file(sample_database(), database); }
  explicit Home(const std::string& database_name) : database(dir / database_name) {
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

// One bid, uid 10, of a project, with `count` takeoffs on its one page: slabs, walls and piers in
// turn, on a grid.
void write_large_bid(const fs::path& path, int count) {
  qv_test::TakeoffTables tables;
  tables.projects = {{1, "Tower Block", "A large bid"}};
  tables.bids = {{10, 1, "Tower Block", "TB-1", 1, "2025-03-14 09:30:00", nullptr, 1, nullptr}};
  tables.statuses = {{1, "Bidding"}};
  tables.pages = {{200, 10, "A-101 Ground Floor.pdf", 0, "A-101", 1}};
  tables.layers = {{1, 10, -1}};
  tables.conditions = {{101, 10, "Slab 4 in", 1, 4, 0, 0, 0, 0, 0, 0, 11579568, 0, "1", 1, 1},
                       {102, 10, "Wall 8 in", 0, 8, 120, 0, 0, 0, 0, 0, 3170496, 0, "2", 1, 1},
                       {103, 10, "Pier", 2, 0, 24, 24, 24, 0, 0, 1, 4227200, 0, "1", 1, 1}};
  tables.cdn_types = {{1, "Concrete"}, {2, "Masonry"}};
  tables.takeoff_rows = [count, next = 0](qv_test::json& row) mutable {
    if (next == count) return false;
    const int i = next++;
    const int x = i % 300 * 100, y = i / 300 * 100;
    const auto point = [](int px, int py) { return std::to_string(px) + ";" + std::to_string(py); };
    const std::string position = i % 3 == 0   ? point(x, y) + ";" + point(x + 60, y) + ";" + point(x + 60, y + 40) +
                                                  ";" + point(x, y + 40)
                                 : i % 3 == 1 ? point(x, y + 70) + ";" + point(x + 80, y + 70)
                                              : point(x + 85, y + 85);
    row = {i + 1, 10, 101 + i % 3, "200", position, 0, -1, 0};
    return true;
  };
  qv_test::write(tables, path);
}

// A web proxy on 127.0.0.1 that takes every connection and never answers: the system completes
// the connections into its queue, and nothing reads them until the test looks at what came.
class SilentProxy {
 public:
  SilentProxy() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    if (socket_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(socket_, 16) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ::close(socket_);
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentProxy() { ::close(socket_); }
  SilentProxy(const SilentProxy&) = delete;
  SilentProxy& operator=(const SilentProxy&) = delete;

  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The first line that the first client sent; empty when none came.
  std::string first_request_line() const {
    const int client = ::accept4(socket_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return {};
    char buffer[512];
    const ssize_t received = ::recv(client, buffer, sizeof buffer, 0);
    ::close(client);
    if (received <= 0) return {};
    const std::string text(buffer, static_cast<std::size_t>(received));
    return text.substr(0, text.find("\r\n"));
  }

 private:
  int socket_;
  int port_ = 0;
};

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

// The close box pressed while the GUI thread still reads and draws a bid of 100,000 takeoffs, with
// the change monitor waiting on the companion service and the update check waiting on a web proxy
// that never answers: the close is handled once the pick is done, and every worker is stopped
// before the program ends with status 0.
TEST(ProgramTest, ClosedRightAfterPickingAHugeBidEndsWithinFiveSecondsOfTheRead) {
  Home home("Tower Block.mdb");
  write_large_bid(home.database, 100'000);
  const SilentProxy proxy;
  ASSERT_EQ(qv_test::run_command(event_signaller("start") + " && " + event_signaller("online")).exit_code, 0);
  // The version service's address goes through the proxy that the environment names, as Qt
  // does for any user behind one. The bid's row is the third of the Bids tree, under the
  // database's and the project's.
  const qv_test::CommandResult run =
      drive(home, odbc_of_build() + " https_proxy=" + proxy.address() +
                      " no_proxy= WAIT_FOR_LOG='Loaded 1 files from config' CLOSE_AFTER_PICK_AT='200 109'");
  qv_test::run_command(event_signaller("stop"));

  EXPECT_EQ(run.output.find("missing log line"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("still running"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("exit 0\n"), std::string::npos) << run.output << run.errors;
  const std::size_t at = run.output.find("read_to_exit_ms ");
  ASSERT_NE(at, std::string::npos) << run.output;
  EXPECT_LT(std::stoi(run.output.substr(at + 16)), 5000) << run.output;

  const std::string log = home.log();
  EXPECT_NE(log.find("Bid loaded: 10 (conditions=3, takeoffs=100000)"), std::string::npos) << log;
  // Both workers were still waiting when the close came.
  EXPECT_NE(log.find("Connected to transaction event: "), std::string::npos) << log;
  EXPECT_NE(log.find("Transaction monitor stopped"), std::string::npos) << log;
  EXPECT_NE(log.find("Version check cancelled"), std::string::npos) << log;
  const std::string request = proxy.first_request_line();
  EXPECT_EQ(request.rfind("CONNECT ", 0), 0U) << request;
  const std::string errors = qv_test::read_file(home.dir / "stderr.txt");
  for (const std::string* text : {&log, &errors}) {
    EXPECT_EQ(text->find("Destroyed while thread is still running"), std::string::npos) << *text;
  }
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
