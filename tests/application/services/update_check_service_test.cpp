/*
 * Checks that asking for a newer version ends in a plain answer, whatever the service replies. The
 * first tests give the service a scripted client, so a reply or an exception goes straight into
 * version comparison, address filtering and logging. The later ones put the real client before a
 * local HTTP server, to test the limits on size and nesting and the cancelling of a waiting check.
 * Most tests compare the returned pair, a flag and optional version information, with the log
 * lines captured during the call, so the capture has to exist before the check starts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/local_http_server.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/application/services/update_check_service.hpp"

namespace qa = quarvel_visualizer::application;
namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using nlohmann::ordered_json;

namespace {

// Stands in for the web service: gives what the test set, or throws it.
class ScriptedClient : public qi::IVersionApiClient {
 public:
  // The function runs at each check, not here, so an exception it throws comes out of
  // check_version as one from a real client would.
  explicit ScriptedClient(std::function<qi::VersionCheckResult()> reply) : reply_(std::move(reply)) {}
  qi::VersionCheckResult check_version() override { return reply_(); }

 private:
  std::function<qi::VersionCheckResult()> reply_;
};

qs::Logger& test_logger() {
  return qs::get_logger("quarvel_visualizer.UpdateCheck");
}

TEST(UpdateCheckVersionComparison, ComparesThreePartsAsWholeNumbers) {
  struct Case {
    ordered_json server;
    bool newer;
    bool parse_warning;
  };
  // The first three parts are compared as numbers: 1.0.10 beats 1.0.3, though as text "10" sorts
  // before "3". A fourth part is not even read, so "1.0.3.x" gives no warning. Numbers may exceed
  // 64 bits. The three parts are all parsed before any comparison: "2.x" is refused although its 2
  // would already win. What cannot be parsed, including a JSON value that is not text, counts as
  // not newer and leaves one warning.
  const Case cases[] = {
      {"1.0.3", false, false},
      {"1.0.4", true, false},
      {"1.1", true, false},
      {"2", true, false},
      {"1.0.10", true, false},
      {"1.0.3.9", false, false},
      {"1.0.3.x", false, false},
      {"1.0.2", false, false},
      {"0.9.9", false, false},
      {"01.00.04", true, false},
      {" 1 . 0 .\t4 ", true, false},
      {"+1.0.4", true, false},
      {"-2.0.0", false, false},
      {"1.-0.4", true, false},
      {"99999999999", true, false},
      {"1.0.99999999999999999999999", true, false},
      {"1.0.3-beta", false, true},
      {"2.x", false, true},
      {"1_0", false, true},
      {"1.0.4_0", false, true},
      {"1..4", false, true},
      {"1.0.", false, true},
      {"+", false, true},
      {"١.0.4", false, true},
      {2, false, true},
      {true, false, true},
  };
  for (const Case& c : cases) {
    // The comparison does not ask the client, but the constructor refuses a null one, so it gets a
    // client that reports failure.
    qa::UpdateCheckService service(
        std::make_shared<ScriptedClient>([] { return qi::VersionCheckResult{false, nullptr}; }), test_logger());
    // A new capture for each case, so the warnings counted below belong to this comparison alone.
    qs::LogCapture log;
    // The second version is given here, which keeps the table valid when the program's own version
    // changes.
    EXPECT_EQ(service._is_version_newer(c.server, "1.0.3"), c.newer) << c.server.dump();
    const auto warnings = log.messages(qs::LogLevel::WARNING);
    EXPECT_EQ(warnings.size(), c.parse_warning ? 1u : 0u) << c.server.dump();
    // The check of the count does not stop the test, so an empty list has to be kept away from
    // warnings[0].
    if (c.parse_warning && !warnings.empty()) {
      EXPECT_TRUE(warnings[0].starts_with("Failed to parse version strings: ")) << warnings[0];
    }
  }
}

TEST(UpdateCheck, AnswersEachReplyWithItsResultAndLogLine) {
  struct Case {
    const char* name;
    qi::VersionCheckResult reply;
    bool newer;
    ordered_json info;  // null: no version_info
    qs::LogLevel level;
    std::string line;  // the last line of that level
  };
  // Builds the full information for a reply without addresses: the download address becomes an
  // empty text, the release notes null. "1.0.3" stands for the running version here and in the log
  // lines below, so these expectations depend on CURRENT_VERSION.
  const auto info = [](ordered_json version, bool newer) {
    return ordered_json{{"current_version", version},
                        {"download_url", ""},
                        {"release_notes_url", nullptr},
                        {"is_newer", newer},
                        {"your_version", "1.0.3"}};
  };
  // An empty object, null, an empty text and 0 all count as no reply, even when the client reports
  // success. In the same way an empty text, 0 or false as version counts as missing. A version
  // such as 2 or true is present but not comparable: the answer is "up to date", and the value is
  // still handed on unchanged. A non-empty reply that is not an object ends as an error.
  const Case cases[] = {
      {"up to date", {true, {{"current_version", "1.0.3"}}}, false, info("1.0.3", false), qs::LogLevel::INFO,
       "Application is up to date (version 1.0.3)"},
      {"newer", {true, {{"current_version", "1.0.4"}}}, true, info("1.0.4", true), qs::LogLevel::INFO,
       "Update available: 1.0.3 -> 1.0.4"},
      {"not comparable", {true, {{"current_version", "1.0.4-beta"}}}, false, info("1.0.4-beta", false),
       qs::LogLevel::INFO, "Application is up to date (version 1.0.3)"},
      {"a number", {true, {{"current_version", 2}}}, false, info(2, false), qs::LogLevel::INFO,
       "Application is up to date (version 1.0.3)"},
      {"true", {true, {{"current_version", true}}}, false, info(true, false), qs::LogLevel::INFO,
       "Application is up to date (version 1.0.3)"},
      {"no reply", {false, nullptr}, false, nullptr, qs::LogLevel::WARNING,
       "Failed to check for updates: no response from server"},
      {"{}", {true, ordered_json::object()}, false, nullptr, qs::LogLevel::WARNING,
       "Failed to check for updates: no response from server"},
      {"null", {true, nullptr}, false, nullptr, qs::LogLevel::WARNING,
       "Failed to check for updates: no response from server"},
      {"\"\"", {true, ""}, false, nullptr, qs::LogLevel::WARNING,
       "Failed to check for updates: no response from server"},
      {"0", {true, 0}, false, nullptr, qs::LogLevel::WARNING, "Failed to check for updates: no response from server"},
      {"missing version", {true, {{"download_url", "https://example.com/d"}}}, false, nullptr,
       qs::LogLevel::WARNING, "Server response missing version information"},
      {"empty version", {true, {{"current_version", ""}}}, false, nullptr, qs::LogLevel::WARNING,
       "Server response missing version information"},
      {"version 0", {true, {{"current_version", 0}}}, false, nullptr, qs::LogLevel::WARNING,
       "Server response missing version information"},
      {"version false", {true, {{"current_version", false}}}, false, nullptr, qs::LogLevel::WARNING,
       "Server response missing version information"},
      {"[1]", {true, ordered_json::array({1})}, false, nullptr, qs::LogLevel::ERROR, "Error checking for updates: "},
      {"a text", {true, "1.0.4"}, false, nullptr, qs::LogLevel::ERROR, "Error checking for updates: "},
  };
  for (const Case& c : cases) {
    qa::UpdateCheckService service(std::make_shared<ScriptedClient>([&c] { return c.reply; }), test_logger());
    qs::LogCapture log;
    const auto [newer, version_info] = service.check_for_updates();
    EXPECT_EQ(newer, c.newer) << c.name;
    // Information comes back whenever the reply named a version, also when that version is not
    // newer; only failed checks leave it out.
    EXPECT_EQ(version_info.has_value(), !c.info.is_null()) << c.name;
    if (version_info && !c.info.is_null()) {
      EXPECT_EQ(*version_info, c.info) << c.name << ": " << version_info->dump();
      EXPECT_EQ(version_info->begin().key(), "current_version") << c.name;
    }
    const auto lines = log.messages(c.level);
    // Has to stop the test, because back() on an empty list is undefined.
    ASSERT_FALSE(lines.empty()) << c.name;
    // Compares the beginning only, since the error lines go on with the text of the failure.
    EXPECT_TRUE(lines.back().starts_with(c.line)) << c.name << ": " << lines.back();
    // The opening line is logged before the client is asked, so it is there for failed checks too.
    EXPECT_EQ(log.messages(qs::LogLevel::INFO).front(), "Checking for updates...") << c.name;
  }
}

// A reply of any size leaves log lines of a few hundred bytes; what the check gives on is whole.
TEST(UpdateCheck, AHugeReplyLeavesShortLogLines) {
  const std::string long_tail(500'000, 'x');
  const ordered_json long_array(std::vector<int>(100'000, 7));
  // Each reply brings its bulk to a different place: a version that cannot be parsed, an ignored
  // fourth part together with a refused address, a number of 500,000 digits, a version that is an
  // array, and a reply that is no object at all.
  const ordered_json replies[] = {
      {{"current_version", "1.0.4-" + long_tail}},
      {{"current_version", "2.0.0." + long_tail}, {"download_url", long_array}},
      {{"current_version", "1." + std::string(500'000, '9')}},
      {{"current_version", long_array}},
      long_array,
  };
  for (const ordered_json& reply : replies) {
    qa::UpdateCheckService service(
        std::make_shared<ScriptedClient>([&reply] { return qi::VersionCheckResult{true, reply}; }), test_logger());
    qs::LogCapture log;
    const auto [newer, info] = service.check_for_updates();
    // Replies that end as an error give no information. Where there is some, the version must be
    // the complete one, since shortening is meant for the log only.
    if (info) {
      EXPECT_EQ((*info)["current_version"], reply["current_version"]);
    }
    const auto lines = log.lines();
    // At least the opening line and one for the outcome.
    EXPECT_GE(lines.size(), 2u);
    for (const std::string& line : lines) {
      EXPECT_LT(line.size(), 1000u) << line.substr(0, 100);
      // A line above 200 bytes must carry the note that ends in " bytes)", so a reader can tell
      // that a value was shortened.
      if (line.size() > 200) {
        EXPECT_NE(line.find(" bytes)"), std::string::npos) << line.substr(0, 100);
      }
    }
  }
}

TEST(UpdateCheck, NeverThrowsWhatTheClientThrows) {
  // The return type is written out because a lambda that only throws would count as returning void
  // and would not fit the client's function type.
  qa::UpdateCheckService service(std::make_shared<ScriptedClient>([]() -> qi::VersionCheckResult {
                                   throw std::invalid_argument("unknown url type: 'x'");
                                 }),
                                 test_logger());
  qs::LogCapture log;
  const auto [newer, info] = service.check_for_updates();
  EXPECT_FALSE(newer);
  EXPECT_FALSE(info.has_value());
  const auto records = log.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().level, qs::LogLevel::ERROR);
  EXPECT_NE(records.back().message.find("unknown url type: 'x'"), std::string::npos) << records.back().message;
  // The message alone is not enough: the record must also carry the exception's text.
  EXPECT_FALSE(records.back().exception_text.empty()) << "the failure travels with the record";
}

TEST(UpdateCheck, KeepsOnlyHttpsAddressesFromTheReply) {
  struct Case {
    ordered_json address;
    bool kept;
  };
  const Case cases[] = {
      {"https://example.com/quarvel/1.0.4", true},
      {"HTTPS://Example.com/x", true},
      {"http://example.com/x", false},
      {"file:///etc/passwd", false},
      {"smb://host/share/setup.exe", false},
      {"javascript:alert(1)", false},
      {"quarvel-custom://run", false},
      {"downloads/setup.exe", false},
      {"https:///x", false},
      {"https://exa mple.com/x", false},
      {42, false},
      {ordered_json::array({"https://example.com/x"}), false},
  };
  for (const Case& c : cases) {
    // The same address goes into both fields, because a dropped one is replaced differently in
    // each.
    const ordered_json reply{{"current_version", "1.0.4"}, {"download_url", c.address}, {"release_notes_url", c.address}};
    qa::UpdateCheckService service(
        std::make_shared<ScriptedClient>([&reply] { return qi::VersionCheckResult{true, reply}; }), test_logger());
    qs::LogCapture log;
    const auto [newer, info] = service.check_for_updates();
    ASSERT_TRUE(info.has_value()) << c.address.dump();
    // A refused address does not spoil the check; the newer version is still reported.
    EXPECT_TRUE(newer);
    EXPECT_EQ((*info)["download_url"], c.kept ? c.address : ordered_json("")) << c.address.dump();
    EXPECT_EQ((*info)["release_notes_url"], c.kept ? c.address : ordered_json(nullptr)) << c.address.dump();
    // One warning for each dropped field, so a bad address in both gives two.
    EXPECT_EQ(log.messages(qs::LogLevel::WARNING).size(), c.kept ? 0u : 2u) << c.address.dump();
  }
}

TEST(UpdateCheck, AsksTheRealClientOnALocalServer) {
  qv_test::LocalHttpServer server;
  server.set_response(qv_test::LocalHttpServer::response(
      200, R"({"current_version": "1.1.0", "download_url": "https://example.com/setup.exe"})"));
  // The client adds "version" to this base address, as the request line at the end of the test
  // shows.
  auto client = std::make_shared<qi::VersionApiClient>(server.url("/quarvel3d/api/"));
  qa::UpdateCheckService service(client, test_logger());
  // A missing client is refused at construction, not at the first check.
  EXPECT_THROW(qa::UpdateCheckService(nullptr, test_logger()), std::invalid_argument);
  // The check waits for the reply, so it goes to a worker instead of being called directly on this
  // thread.
  const auto [newer, info] = qv_test::run_on_worker([&service] { return service.check_for_updates(); });
  EXPECT_TRUE(newer);
  ASSERT_TRUE(info.has_value());
  // Comparing the written text also fixes the order of the keys. The reply has no release notes,
  // so that field appears as null.
  EXPECT_EQ(info->dump(),
            R"({"current_version":"1.1.0","download_url":"https://example.com/setup.exe","release_notes_url":null,)"
            R"("is_newer":true,"your_version":"1.0.3"})");
  // Comparing the whole list shows that one check sends one request.
  EXPECT_EQ(server.request_lines(), std::vector<QByteArray>{"GET /quarvel3d/api/version HTTP/1.1"});
}

// The reply of a broken or hostile version service: nested without end, or larger than any real
// reply. The check fails as for no reply, the program goes on, and the body is not read whole.
QByteArray nested(char open, char close, std::size_t depth) {
  // For depth 3 and square brackets this gives "[[[]]]", so the text is twice as many bytes long
  // as it is deep.
  return QByteArray(static_cast<qsizetype>(depth), open) + QByteArray(static_cast<qsizetype>(depth), close);
}

TEST(UpdateCheck, AReplyNestedTooDeepOrTooLargeIsAFailedCheck) {
  using qv_test::LocalHttpServer;
  const qsizetype limit = qi::VersionApiClient::MAX_REPLY_BYTES;
  struct Case {
    const char* name;
    QByteArray response;
    std::string client_error;
  };
  // Size and depth are separate limits. 400,000 arrays take 800,000 bytes, below 1,048,576, so the
  // depth is what is reported; a million take 2,000,000 and fail by size. The object around the
  // version counts as a level: 512 arrays inside it make 513, one too many. Blanks count towards
  // the size although JSON ignores them.
  const Case cases[] = {
      // Deep enough for any recursive walk to run out of stack, and short enough to be read.
      {"400,000 arrays", LocalHttpServer::response(200, nested('[', ']', 400'000)),
       "Version check request error: JSON nested deeper than 512 levels"},
      {"a version 400,000 arrays deep",
       LocalHttpServer::response(200, "{\"current_version\": " + nested('[', ']', 400'000) + "}"),
       "Version check request error: JSON nested deeper than 512 levels"},
      {"a version 150,000 objects deep",
       LocalHttpServer::response(200, "{\"current_version\": " + QByteArray("{\"a\":").repeated(150'000) +
                                          QByteArray(150'000, '}') + "}"),
       "Version check request error: JSON nested deeper than 512 levels"},
      {"one level beyond the limit",
       LocalHttpServer::response(200, "{\"current_version\": \"1.1.0\", \"x\": " + nested('[', ']', 512) + "}"),
       "Version check request error: JSON nested deeper than 512 levels"},
      {"a million arrays", LocalHttpServer::response(200, nested('[', ']', 1'000'000)),
       "Version check request error: reply larger than 1048576 bytes"},
      {"blanks before a good reply", LocalHttpServer::response(200, QByteArray(limit, ' ') + R"({"current_version": "1.1.0"})"),
       "Version check request error: reply larger than 1048576 bytes"},
      // Announced, then held back: only the announcement can end the check before its time-out.
      {"an announced 400 MB", "HTTP/1.1 200 OK\r\nContent-Length: 400000000\r\n\r\n",
       "Version check request error: reply larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    LocalHttpServer server;
    server.set_response(c.response, false);
    // The long time-out keeps it from ending the check before the limit under test does.
    qa::UpdateCheckService service(std::make_shared<qi::VersionApiClient>(server.url("/quarvel3d/api/"), 30),
                                   test_logger());
    qs::LogCapture log;
    const auto [newer, info] = qv_test::run_on_worker([&service] { return service.check_for_updates(); });
    EXPECT_FALSE(newer) << c.name;
    EXPECT_FALSE(info.has_value()) << c.name;
    // The whole list is compared, so the client's reason must be logged once and nothing else at
    // this level.
    EXPECT_EQ(log.messages(qs::LogLevel::ERROR), std::vector<std::string>{c.client_error}) << c.name;
    // The service adds the same warning it gives for a client without a reply; the reason is found
    // only in the error line.
    EXPECT_EQ(log.messages(qs::LogLevel::WARNING),
              std::vector<std::string>{"Failed to check for updates: no response from server"})
        << c.name;
  }
}

TEST(UpdateCheck, AnEndlessReplyIsGivenUpAtTheLimit) {
  qv_test::LocalHttpServer server;
  constexpr qint64 k400MB = 400'000'000;
  // No Content-Length is sent, so the size is not known beforehand and the client can stop only by
  // counting what arrives. The blanks also keep the JSON from ever beginning.
  server.set_streamed_response("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", QByteArray(64 * 1024, ' '), k400MB);
  qa::UpdateCheckService service(std::make_shared<qi::VersionApiClient>(server.url("/quarvel3d/api/"), 30),
                                 test_logger());
  qs::LogCapture log;
  const auto [newer, info] = qv_test::run_on_worker([&service] { return service.check_for_updates(); });
  EXPECT_FALSE(newer);
  EXPECT_FALSE(info.has_value());
  EXPECT_EQ(log.messages(qs::LogLevel::ERROR),
            std::vector<std::string>{"Version check request error: reply larger than 1048576 bytes"});
  // If the server had sent the full 400,000,000 bytes, the client would have read on past its
  // limit.
  EXPECT_FALSE(server.stream_reached_its_bound());
  // What the connection's buffers held when the client let go, far below the whole.
  EXPECT_LT(server.bytes_written(), 64 * qi::VersionApiClient::MAX_REPLY_BYTES);
}

// A real reply is small and shallow; one that is large and deep but within the limits is read.
TEST(UpdateCheck, AReplyAtTheLimitsStillNamesTheNewerVersion) {
  using qv_test::LocalHttpServer;
  // 511 arrays inside one object make 512 levels, the deepest that is still accepted; the test
  // above fails with one more.
  const QByteArray deepest = "{\"current_version\": \"1.1.0\", \"x\": " + nested('[', ']', 511) + "}";
  // Fills the body up to exactly the largest size allowed. Blanks before the object are valid
  // JSON, so only the size changes.
  const qsizetype padding = qi::VersionApiClient::MAX_REPLY_BYTES - deepest.size();
  LocalHttpServer server;
  server.set_response(LocalHttpServer::response(200, QByteArray(padding, ' ') + deepest));
  qa::UpdateCheckService service(std::make_shared<qi::VersionApiClient>(server.url("/quarvel3d/api/")), test_logger());
  qs::LogCapture log;
  const auto [newer, info] = qv_test::run_on_worker([&service] { return service.check_for_updates(); });
  EXPECT_TRUE(newer);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ((*info)["current_version"], "1.1.0");
  // A reply on the limit must not even be logged as a problem.
  EXPECT_TRUE(log.messages(qs::LogLevel::ERROR).empty());
}

// The program's end cancels a check that still waits for the service: that is no failure of the
// service, and the log says only that the check was cancelled.
TEST(UpdateCheck, ACheckCancelledWhileItWaitsLogsOnlyTheCancel) {
  // The cancel may come before the check begins or while it waits. Both must end alike, so a
  // cancel that comes early may not be forgotten when the call starts.
  for (const bool cancelled_before_the_call : {false, true}) {
    // With no response set, the check cannot end by an answer; the cancel has to end it.
    qv_test::LocalHttpServer server;  // silent
    auto client = std::make_shared<qi::VersionApiClient>(server.url("/quarvel3d/api/"), 30);
    qa::UpdateCheckService service(client, test_logger());
    if (cancelled_before_the_call) client->cancel();
    qs::LogCapture log;
    // The launch policy forces a thread of its own. A deferred call would run only inside get(),
    // and the waits below would never see it ready.
    auto check = std::async(std::launch::async, [&service] { return service.check_for_updates(); });
    if (!cancelled_before_the_call) {
      // Waits until the request has reached the server, so that the cancel meets a check already
      // under way. Without this the second case could be tested twice.
      ASSERT_TRUE(qv_test::serve_until([&] { return !server.request_lines().empty(); }));
      client->cancel();
    }
    // Each look waits 2 ms at most, so the thread returns to serving between looks instead of
    // blocking on the future.
    ASSERT_TRUE(qv_test::serve_until(
        [&] { return check.wait_for(std::chrono::milliseconds(2)) == std::future_status::ready; }));
    const auto [newer, info] = check.get();
    EXPECT_FALSE(newer);
    EXPECT_FALSE(info.has_value());
    // The full list shows that neither an "up to date" line nor a second cancel line is written.
    EXPECT_EQ(log.messages(qs::LogLevel::INFO), (std::vector<std::string>{"Checking for updates...", "Version check cancelled"}))
        << cancelled_before_the_call;
    EXPECT_TRUE(log.messages(qs::LogLevel::WARNING).empty()) << cancelled_before_the_call;
    EXPECT_TRUE(log.messages(qs::LogLevel::ERROR).empty()) << cancelled_before_the_call;
  }
}

// The version is written once, in CMake's project() line: the program runs that version, and no
// source of it spells the version out again, so that the next release changes that line alone.
TEST(UpdateCheck, RunsTheVersionThatTheProjectNames) {
  const std::string cmake = qv_test::read_file(qv_test::source_dir() / "CMakeLists.txt");
  std::smatch found;
  // The pattern expects the name and VERSION on one line with single blanks, so reformatting
  // project() in another way fails here. Without a match found[1] would be empty, hence the
  // ASSERT.
  ASSERT_TRUE(std::regex_search(cmake, found, std::regex(R"(project\(quarvel_visualizer VERSION ([0-9.]+))")));
  const std::string version = found[1];
  EXPECT_EQ(qa::UpdateCheckService::CURRENT_VERSION, version);
  // The quotes are part of the search, so it finds the version as a complete string literal, not
  // as a piece of a longer text or number.
  const std::string quoted = '"' + version + '"';
  // Covers every regular file under src, whatever its ending; the tests lie outside that folder
  // and may name the version.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(qv_test::source_dir() / "src")) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(qv_test::read_file(entry.path()).find(quoted), std::string::npos) << entry.path();
  }
}

}  // namespace
