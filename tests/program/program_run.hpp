#pragma once

// One run of the program, build/bin/quarvel_visualizer, as a user starts it: a temporary home
// folder whose settings check a database, the takeoff application's companion service on the
// system's own event names, and tests/program/drive_program.sh on a display of its own. The
// program tests and the benchmark of a close during a huge pick share it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"

namespace qv_test::program {

namespace fs = std::filesystem;

inline fs::path sample_database() { return build_dir() / "samples" / "Harbor View Offices.mdb"; }

// A home folder whose settings check `database`: the sample, or one the caller writes.
struct Home {
  TempDir dir;
  fs::path database;
  fs::path data_folder = dir / ".quarvel_visualizer";

  Home() : Home("Harbor View Offices.mdb") { fs::copy_file(sample_database(), database); }
  explicit Home(const std::string& database_name) : database(dir / database_name) {
    fs::create_directories(data_folder);
    write_file(data_folder / "config.json",
               R"({"show_outlines": true, "color_mode": "QUARVEL", "file_entries": [{"file_path": ")" +
                   database.string() + R"(", "is_checked": true}]})");
  }
  std::string log() const { return read_file(data_folder / "app.log"); }
};

// `command` on a fresh display of its own, which stays up until the command ends.
inline std::string on_own_display(const std::string& command) {
  return shell_quote((source_dir() / "tests" / "run-on-own-display").string()) + " " + command;
}

// Runs the driver script on a display of its own; `environment` is prefixed to its command line.
inline CommandResult run_driver(const Home& home, const std::string& environment) {
  const std::string script = (source_dir() / "tests" / "program" / "drive_program.sh").string();
  return run_command("env HOME=" + shell_quote(home.dir.path().string()) + " " + environment + " " +
                     on_own_display(shell_quote(script) + " " + shell_quote((build_dir() / "bin").string())));
}

inline std::string odbc_of_build() { return "ODBCSYSINI=" + shell_quote(build_dir().string()); }

inline std::string event_signaller(const std::string& command) {
  return shell_quote((build_dir() / "bin" / "event_signaller").string()) + " " + command;
}

// The companion service, started and online, while it lives.
class CompanionService {
 public:
  CompanionService() {
    if (run_command(event_signaller("start") + " && " + event_signaller("online")).exit_code != 0) {
      throw std::runtime_error("the event signaller could not start the companion service");
    }
  }
  ~CompanionService() { run_command(event_signaller("stop")); }
  CompanionService(const CompanionService&) = delete;
  CompanionService& operator=(const CompanionService&) = delete;
};

// One bid, uid 10, of a project, with `count` takeoffs on its one page: slabs, walls and piers in
// turn, on a grid. Its row is the third of the Bids tree, under the database's and the project's.
inline void write_large_bid(const fs::path& path, int count) {
  TakeoffTables tables;
  tables.projects = {{1, "Tower Block", "A large bid"}};
  tables.bids = {{10, 1, "Tower Block", "TB-1", 1, "2025-03-14 09:30:00", nullptr, 1, nullptr}};
  tables.statuses = {{1, "Bidding"}};
  tables.pages = {{200, 10, "A-101 Ground Floor.pdf", 0, "A-101", 1}};
  tables.layers = {{1, 10, -1}};
  tables.conditions = {{101, 10, "Slab 4 in", 1, 4, 0, 0, 0, 0, 0, 0, 11579568, 0, "1", 1, 1},
                       {102, 10, "Wall 8 in", 0, 8, 120, 0, 0, 0, 0, 0, 3170496, 0, "2", 1, 1},
                       {103, 10, "Pier", 2, 0, 24, 24, 24, 0, 0, 1, 4227200, 0, "1", 1, 1}};
  tables.cdn_types = {{1, "Concrete"}, {2, "Masonry"}};
  tables.takeoff_rows = [count, next = 0](json& row) mutable {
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
  write(tables, path);
}

// Where the driver clicks the large bid's row: the third of the Bids tree.
inline constexpr const char* LARGE_BID_ROW = "200 109";

// A web proxy on 127.0.0.1 that takes every connection and never answers: the system completes
// the connections into its queue, and nothing reads them until the caller looks at what came.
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

// A pick closed at once: the large bid's row of `home` clicked and the window closed by its close
// box, with `proxy` named in the environment as a user behind one names it (the update check's
// built-in address never reaches it). The click comes once the change monitor's worker waits on
// the companion service and the update check's worker has failed: the close finds both so,
// however late the machine let them run.
inline CommandResult close_right_after_picking_a_large_bid(const Home& home, const SilentProxy& proxy) {
  const std::string awaited =
      "Connected to transaction event: Global\\QUARVELMdbCommit\n"
      "Version check URL error: Host updates.quarvel.invalid not found";
  return run_driver(home, odbc_of_build() + " https_proxy=" + proxy.address() + " no_proxy= WAIT_FOR_LOG=" +
                              shell_quote(awaited) + " CLOSE_AFTER_PICK_AT='" + LARGE_BID_ROW + "'");
}

}  // namespace qv_test::program
