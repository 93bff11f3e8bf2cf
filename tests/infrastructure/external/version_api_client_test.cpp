/*
 * Runs VersionApiClient against a small HTTP server in the same program and compares the success
 * flag, the JSON value and the logged line for each kind of outcome. Most tests go through
 * check(), which builds a client, makes its call through run_on_worker() and hands back the pair.
 * The replaced getaddrinfo() notes names in a list that the whole program shares, so a test that
 * reads the list has to empty it first. The TLS tests share certificates made once with the
 * openssl command, and change Qt's process-wide default configuration only while a
 * TrustedAuthority object lives.
 */
#include <dlfcn.h>
#include <netdb.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "common/local_http_server.hpp"
#include "common/test_env.hpp"
#include "quarvel_visualizer/infrastructure/external/version_api_client.hpp"

// Every name that this test program asks the system's resolver for, so that a test can tell that
// no lookup was tried. A definition in the program comes before the C library's for every library
// that the program loads, Qt's among them; each call goes on to the C library's.
namespace {
// Guards `lookups`: Qt resolves host names on threads of its own, while the test thread reads and
// clears the list.
std::mutex lookups_mutex;
// Names in the order of the calls, kept across tests until forget_lookups() empties the list.
std::vector<std::string> lookups;
}  // namespace

// C linkage keeps the symbol unmangled, so the dynamic linker can bind other libraries' calls to
// it. It has to stay outside the unnamed namespace, which would give it internal linkage and hide
// it from them.
extern "C" int getaddrinfo(const char* name, const char* service, const addrinfo* hints, addrinfo** result) {
  {
    // Held only for the note, not for the lookup below, which may block for seconds and would keep
    // lookups_made() waiting.
    const std::lock_guard lock(lookups_mutex);
    // getaddrinfo() allows a null name when a service is given, but a std::string cannot be built
    // from null, so it is noted as "".
    lookups.emplace_back(name ? name : "");
  }
  using Resolver = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  // RTLD_NEXT searches the libraries after this program; a plain getaddrinfo() call would come
  // back here and recurse without end. The static is set once, even when several threads arrive
  // together.
  static const auto resolve = reinterpret_cast<Resolver>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return resolve(name, service, hints, result);
}

namespace qi = quarvel_visualizer::infrastructure;
namespace qs = quarvel_visualizer::support;
using nlohmann::ordered_json;
using qv_test::LocalHttpServer;

namespace {

const std::string kBase = "/quarvel3d/api/";

// The one ERROR line the call logged, or "" when there was none or more than one.
std::string error_line(const qs::LogCapture& log) {
  const auto errors = log.messages(qs::LogLevel::ERROR);
  return errors.size() == 1 ? errors.front() : "";
}

// The lambda refers to the local client, so the call has to be over when run_on_worker() returns.
// The time-out is in seconds, and 10 is also the client's own default.
qi::VersionCheckResult check(const std::string& base_url, int timeout = 10) {
  qi::VersionApiClient client(base_url, timeout);
  return qv_test::run_on_worker([&client] { return client.check_version(); });
}

// Success depends on the status and on whether the body parses, not on what the JSON holds: "null"
// with status 200 succeeds with a null value, so the flag alone tells it from a failure.
TEST(VersionApiClient, GivesTheRepliesJsonValueOrLogsWhyNot) {
  struct Case {
    const char* name;
    QByteArray response;
    bool success;
    ordered_json value;
    std::string error_prefix;  // "" when nothing is logged
  };
  // The byte-order mark is well-formed UTF-8 and "{}" follows it, yet the body is refused: the
  // client does not skip the mark. In these literals the character after a \x escape must not be a
  // hex digit, or the escape would swallow it.
  const Case cases[] = {
      {"object", LocalHttpServer::response(200, R"({"current_version": "1.0.4"})"), true,
       {{"current_version", "1.0.4"}}, ""},
      {"empty object", LocalHttpServer::response(200, "{}"), true, ordered_json::object(), ""},
      {"empty array", LocalHttpServer::response(200, "[]"), true, ordered_json::array(), ""},
      {"null", LocalHttpServer::response(200, "null"), true, nullptr, ""},
      {"created", LocalHttpServer::response(201, "{}"), true, ordered_json::object(), ""},
      {"not found", LocalHttpServer::response(404, "{}"), false, nullptr, "Version check HTTP error 404"},
      {"server error", LocalHttpServer::response(500, ""), false, nullptr, "Version check HTTP error 500"},
      {"empty body", LocalHttpServer::response(200, ""), false, nullptr, "Version check request error: "},
      {"not JSON", LocalHttpServer::response(200, "version 2"), false, nullptr, "Version check request error: "},
      {"bad UTF-8", LocalHttpServer::response(200, "{\"a\": \"\xff\"}"), false, nullptr,
       "Version check request error: "},
      {"overlong UTF-8", LocalHttpServer::response(200, "{\"a\": \"\xc0\xaf\"}"), false, nullptr,
       "Version check request error: "},
      {"byte-order mark", LocalHttpServer::response(200, "\xef\xbb\xbf{}"), false, nullptr,
       "Version check request error: "},
  };
  for (const Case& c : cases) {
    // A new server for each case, so that the request count below starts from zero.
    LocalHttpServer server;
    server.set_response(c.response);
    qs::LogCapture log;
    const auto [success, value] = check(server.url(kBase));
    EXPECT_EQ(success, c.success) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
    if (c.error_prefix.empty()) {
      EXPECT_TRUE(log.messages(qs::LogLevel::ERROR).empty()) << c.name;
    } else {
      // The rest of the text is left open. Two ERROR lines fail here as well, because error_line()
      // then gives "", which does not start with the prefix.
      EXPECT_TRUE(error_line(log).starts_with(c.error_prefix)) << c.name << ": " << error_line(log);
    }
    EXPECT_EQ(server.request_lines().size(), 1u) << c.name << ": nothing is retried";
  }
}

TEST(VersionApiClient, AsksForTheVersionBelowTheBaseWhateverItsTrailingSlashes) {
  for (const std::string base : {"/quarvel3d/api", "/quarvel3d/api/", "/quarvel3d/api///"}) {
    LocalHttpServer server;
    server.set_response(LocalHttpServer::response(200, "{}"));
    // This client only shows its trimmed base_url and sends nothing, so the single request counted
    // below is the one from check(). "/quarvel3d/api///" loses all three slashes before "/version"
    // is added.
    const qi::VersionApiClient client(server.url(base));
    EXPECT_EQ(client.base_url, server.url("/quarvel3d/api"));
    EXPECT_TRUE(check(server.url(base)).first) << base;
    // ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(server.request_lines().size(), 1u) << base;
    EXPECT_EQ(server.request_lines().front(), "GET /quarvel3d/api/version HTTP/1.1") << base;
  }
}

TEST(VersionApiClient, AServerThatStopsAnsweringEndsInARequestErrorAfterTheTimeOut) {
  struct Case {
    const char* name;
    std::optional<QByteArray> response;
  };
  // The second reply promises 100 bytes and brings 9, so it covers a stall after the headers have
  // arrived: a time-out that stopped at the first byte would leave that call hanging.
  const Case cases[] = {
      {"silent", std::nullopt},
      {"headers, then nothing", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"current"},
  };
  for (const Case& c : cases) {
    LocalHttpServer server;
    if (c.response) server.set_response(*c.response, false);
    qs::LogCapture log;
    const auto [success, value] = check(server.url(kBase), 1);
    EXPECT_FALSE(success) << c.name;
    EXPECT_TRUE(value.is_null()) << c.name;
    EXPECT_EQ(error_line(log), "Version check request error: timed out") << c.name;
  }
}

TEST(VersionApiClient, ARequestThatCannotGoOutIsAUrlError) {
  quint16 closed_port = 0;
  {
    // listen() without a port takes one that the system has free. The probe closes at the end of
    // the block, before the request, so the connection is refused instead of left waiting.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closed_port = probe.serverPort();
  }
  qs::LogCapture log;
  const auto [success, value] = check("http://127.0.0.1:" + std::to_string(closed_port) + kBase);
  EXPECT_FALSE(success);
  EXPECT_TRUE(value.is_null());
  EXPECT_TRUE(error_line(log).starts_with("Version check URL error: ")) << error_line(log);
}

// Gives a copy taken under the lock, so the caller compares a list that no other thread can still
// change.
std::vector<std::string> lookups_made() {
  const std::lock_guard lock(lookups_mutex);
  return lookups;
}

// Call it directly before the step to be observed, or names from earlier tests in the same run are
// counted too.
void forget_lookups() {
  const std::lock_guard lock(lookups_mutex);
  lookups.clear();
}

// A name under ".invalid" never resolves, so it is not even asked for: the check fails at once as
// a name that was not found, and nothing leaves the machine.
TEST(VersionApiClient, AHostUnderInvalidIsNotFoundWithoutALookup) {
  struct Case {
    std::string base_url;
    std::string host;
  };
  // `host` is the name as the log line gives it: in lower case, without the port, but with a final
  // dot kept. The bare name "invalid" counts as well as names below it.
  const Case cases[] = {
      {"https://updates.quarvel.invalid/quarvel3d/api", "updates.quarvel.invalid"},
      {"https://Updates.Quarvel.INVALID/quarvel3d/api", "updates.quarvel.invalid"},
      {"https://a.invalid./x", "a.invalid."},
      {"https://invalid/x", "invalid"},
      {"http://a.invalid:8080/x", "a.invalid"},
  };
  for (const Case& c : cases) {
    forget_lookups();
    qs::LogCapture log;
    const auto [success, value] = check(c.base_url);
    EXPECT_FALSE(success) << c.base_url;
    EXPECT_TRUE(value.is_null()) << c.base_url;
    EXPECT_EQ(error_line(log), "Version check URL error: Host " + c.host + " not found") << c.base_url;
    EXPECT_EQ(lookups_made(), std::vector<std::string>{}) << c.base_url;
  }
  // What the resolver is asked for otherwise is seen.
  LocalHttpServer server;
  server.set_response(LocalHttpServer::response(200, "{}"));
  forget_lookups();
  std::string address = server.url(kBase);
  address.replace(address.find("127.0.0.1"), 9, "localhost");
  EXPECT_TRUE(check(address).first) << address;
  // Without this the empty lists above would prove little: they would look the same if Qt's calls
  // never reached the recorder.
  EXPECT_EQ(lookups_made(), std::vector<std::string>{"localhost"});
}

TEST(VersionApiClient, TheBuiltInServiceIsNeverLookedUpSoTheCheckEndsInOneUrlError) {
  const qi::VersionApiClient client;
  EXPECT_EQ(client.timeout, 10);
  // Addresses are compared: asking for the same logger name has to give the same object.
  EXPECT_EQ(&client.logger, &qs::get_logger("quarvel_visualizer.infrastructure.external.version_api_client"));
  // The checks above hold for any address; those below would send a request to the service, so
  // they are left out when the default is another one.
  if (qi::VersionApiClient::DEFAULT_BASE_URL != "https://updates.quarvel.invalid/quarvel3d/api/") {
    GTEST_SKIP() << "this build names a real version service";
  }
  EXPECT_EQ(client.base_url, "https://updates.quarvel.invalid/quarvel3d/api");
  forget_lookups();
  qs::LogCapture log;
  const auto [success, value] = check(client.base_url);
  EXPECT_FALSE(success);
  EXPECT_EQ(error_line(log), "Version check URL error: Host updates.quarvel.invalid not found");
  EXPECT_EQ(lookups_made(), std::vector<std::string>{});
}

TEST(VersionApiClient, AnAddressQtCannotTakeThrows) {
  // Outside EXPECT_THROW on purpose: the constructor accepts the text, and only the call reports
  // it, by an exception instead of a (false, null) result.
  qi::VersionApiClient client("not an address");
  EXPECT_THROW(client.check_version(), std::invalid_argument);
}

TEST(VersionApiClient, ACancelFromAnotherThreadEndsThePendingCall) {
  LocalHttpServer server;  // silent
  qi::VersionApiClient client(server.url(kBase), 30);
  qs::LogCapture log;
  // The future of std::async waits for its thread when destroyed. Being declared after the client
  // it goes first, so the client outlives the call even when an ASSERT leaves the test early.
  auto call = std::async(std::launch::async, [&client] { return client.check_version(); });
  // Cancelling only once the request has arrived makes this the case of a pending call; the next
  // test has the cancel come first.
  ASSERT_TRUE(qv_test::serve_until([&] { return !server.request_lines().empty(); }));
  client.cancel();
  ASSERT_TRUE(qv_test::serve_until(
      [&] { return call.wait_for(std::chrono::milliseconds(2)) == std::future_status::ready; }));
  const auto [success, value] = call.get();
  EXPECT_FALSE(success);
  EXPECT_TRUE(value.is_null());
  EXPECT_TRUE(log.messages(qs::LogLevel::ERROR).empty());
  EXPECT_EQ(log.messages(qs::LogLevel::INFO), std::vector<std::string>{"Version check cancelled"});
}

// The program's end may cancel just before its update check's call is under way: that call must
// not wait out its time-out (30 s here, against the end's 2 s bound).
TEST(VersionApiClient, ACallAfterACancelEndsAtOnce) {
  LocalHttpServer server;  // silent
  qi::VersionApiClient client(server.url(kBase), 30);
  client.cancel();
  qs::LogCapture log;
  auto call = std::async(std::launch::async, [&client] { return client.check_version(); });
  // The 10 s bound is well below the client's 30 s, so a call that forgot the earlier cancel fails
  // here instead of passing late.
  ASSERT_TRUE(qv_test::serve_until(
      [&] { return call.wait_for(std::chrono::milliseconds(2)) == std::future_status::ready; },
      std::chrono::seconds(10)));
  const auto [success, value] = call.get();
  EXPECT_FALSE(success);
  EXPECT_TRUE(value.is_null());
  EXPECT_TRUE(log.messages(qs::LogLevel::ERROR).empty());
  EXPECT_EQ(log.messages(qs::LogLevel::INFO), std::vector<std::string>{"Version check cancelled"});
}

// A throw-away certificate authority and two server certificates it signed: one for 127.0.0.1
// and one for another name. The authority joins Qt's default trust only inside TrustedAuthority.
class VersionApiClientTls : public testing::Test {
 protected:
  // Runs once, before the first test of the fixture; its tests only read the files.
  static void SetUpTestSuite() {
    folder_ = new qv_test::TempDir();
    // Each command gets a shell of its own, hence the cd every time and the bare file names.
    const auto run = [](const std::string& command) {
      const auto result = qv_test::run_command("cd " + qv_test::shell_quote(folder_->path().string()) + " && " + command);
      if (result.exit_code != 0) throw std::runtime_error(command + ": " + result.errors);
    };
    // -nodes leaves the keys without a passphrase, so they can be read unattended. The key type
    // has to agree with QSsl::Ec in server_tls().
    const std::string key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509 " + key + " -keyout ca.key -out ca.crt -days 2 -subj /CN=Throwaway-Test-CA"
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
    for (const auto& [name, alt] : {std::pair<std::string, std::string>{"local", "IP:127.0.0.1"},
                                    {"other", "DNS:other.example"}}) {
      // `openssl x509 -req` does not take extensions over from the request by default, so the
      // alternative name is handed to it in this file.
      qv_test::write_file(folder_->path() / (name + ".ext"),
                          "subjectAltName=" + alt + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
      run("openssl req " + key + " -keyout " + name + ".key -out " + name + ".csr -subj /CN=" + name);
      run("openssl x509 -req -in " + name + ".csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 -out " + name +
          ".crt -extfile " + name + ".ext");
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  static QByteArray read(const std::string& name) {
    return QByteArray::fromStdString(qv_test::read_file(folder_->path() / name));
  }
  static QSslConfiguration server_tls(const std::string& name) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(read(name + ".crt")));
    tls.setPrivateKey(QSslKey(read(name + ".key"), QSsl::Ec));
    // The server asks its client for no certificate; the client's check of the server is not
    // touched by this.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
  }

  // Qt 6.4 reads no SSL_CERT_FILE: a test authority can only join through the default settings.
  class TrustedAuthority {
   public:
    TrustedAuthority() : previous_(QSslConfiguration::defaultConfiguration()) {
      // The authority is added to a copy of the defaults, so those already trusted stay so, and
      // the destructor can put the old settings back.
      QSslConfiguration trusting = previous_;
      trusting.addCaCertificates(QSslCertificate::fromData(read("ca.crt")));
      QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedAuthority() { QSslConfiguration::setDefaultConfiguration(previous_); }

   private:
    QSslConfiguration previous_;
  };

  static inline qv_test::TempDir* folder_ = nullptr;
};

TEST_F(VersionApiClientTls, ACertificateOfATrustedAuthorityForTheHostSucceeds) {
  LocalHttpServer server(server_tls("local"));
  server.set_response(LocalHttpServer::response(200, R"({"current_version": "1.0.4"})"));
  const TrustedAuthority trust;
  qs::LogCapture log;
  const auto [success, value] = check(server.url(kBase));
  EXPECT_TRUE(success) << error_line(log);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(value, (ordered_json{{"current_version", "1.0.4"}}));
}

TEST_F(VersionApiClientTls, AnUntrustedCertificateOrOneForAnotherNameIsAUrlError) {
  struct Case {
    const char* name;
    const char* certificate;
    bool trusted;
  };
  // Each case is wrong in one respect only: the right name from an unknown authority, then a known
  // authority with the wrong name.
  for (const Case& c : {Case{"untrusted authority", "local", false}, Case{"another name", "other", true}}) {
    LocalHttpServer server(server_tls(c.certificate));
    server.set_response(LocalHttpServer::response(200, "{}"));
    // Optional, so that the trust can be left out and otherwise lasts to the end of this round.
    std::optional<TrustedAuthority> trust;
    if (c.trusted) trust.emplace();
    qs::LogCapture log;
    const auto [success, value] = check(server.url(kBase));
    EXPECT_FALSE(success) << c.name;
    EXPECT_TRUE(error_line(log).starts_with("Version check URL error: ")) << c.name << ": " << error_line(log);
    // The handshake fails first, so no request line ever reaches the server.
    EXPECT_TRUE(server.request_lines().empty()) << c.name;
  }
}

}  // namespace
