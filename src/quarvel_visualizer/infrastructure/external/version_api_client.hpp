#pragma once

// The client of the version web service: one HTTPS GET of "<base>/version" per call, answered
// with the reply's JSON value.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::infrastructure {

// (success, the reply's JSON value). A failure gives (false, null); so does nothing else but a
// reply that is the JSON null itself, which comes with true.
using VersionCheckResult = std::pair<bool, nlohmann::ordered_json>;

// What the update check needs of a version client, so that it can be served by another one.
class IVersionApiClient {
 public:
  virtual ~IVersionApiClient() = default;
  virtual VersionCheckResult check_version() = 0;
  // Whether the program's end has cancelled the calls, so that a failed one was no failure of
  // the service (the client has said so already).
  virtual bool cancelled() const { return false; }
};

class VersionApiClient : public IVersionApiClient {
 public:
  // The version service's host is not known to this build, so the default lies under ".invalid",
  // which never resolves and is never looked up; a build may set another (CMake cache variable
  // QV_VERSION_SERVICE_URL).
  static const std::string_view DEFAULT_BASE_URL;
  static constexpr int DEFAULT_TIMEOUT = 10;
  static constexpr std::string_view LOGGER_NAME = "quarvel_visualizer.infrastructure.external.version_api_client";
  // Far above any real version reply (a few hundred bytes): a service that answers more is broken
  // or hostile, and its reply is given up rather than read into memory without end.
  static constexpr qint64 MAX_REPLY_BYTES = 1024 * 1024;

  // `base_url` is kept without its trailing "/"s; `timeout` in seconds bounds the connection and
  // each wait for data, not the whole exchange. Without a logger the module's logger is used.
  explicit VersionApiClient(std::string_view base_url = DEFAULT_BASE_URL, int timeout = DEFAULT_TIMEOUT,
                            support::Logger* logger = nullptr);
  ~VersionApiClient() override;
  VersionApiClient(const VersionApiClient&) = delete;
  VersionApiClient& operator=(const VersionApiClient&) = delete;

  // GET of base_url + "/version" with Qt's default TLS trust, host check and redirect policy,
  // blocking the calling thread, which must not be the GUI thread (it runs an event loop of its
  // own) and needs a QCoreApplication to exist. A status outside 200-299, a failure before the
  // request went out (name, connection, TLS, certificate; a host under ".invalid" fails so at once,
  // without a lookup or any traffic), and any later failure (time-out,
  // dropped connection, a body that is not strict UTF-8 JSON) are each logged as errors and give
  // (false, null). So is a reply that announces or brings more than MAX_REPLY_BYTES, given up
  // as soon as it does, and one nested deeper than MAX_JSON_NESTING arrays and objects. The JSON
  // is read as Python's json module reads it (NaN and Infinity are numbers). An address Qt
  // cannot take as absolute throws std::invalid_argument.
  VersionCheckResult check_version() override;

  // Ends every call pending now, from any thread: each gives (false, null) soon after, and so
  // does every later call at once. It is the program's end: a call started just before it must
  // not be left to run out its time-out.
  void cancel();
  bool cancelled() const override;

  const std::string base_url;
  const int timeout;
  support::Logger& logger;

 private:
  struct PendingCall;
  mutable std::mutex pending_mutex_;
  std::vector<PendingCall*> pending_;
  bool cancelled_ = false;  // once cancelled, every call ends at once
};

}  // namespace quarvel_visualizer::infrastructure
