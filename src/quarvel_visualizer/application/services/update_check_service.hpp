#pragma once

// Whether the version web service names a newer release than the running one.

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "quarvel_visualizer/infrastructure/external/version_api_client.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/support/version.hpp"

namespace quarvel_visualizer::application {

// "current_version" (the reply's value, unchanged), "download_url" (an https address or ""),
// "release_notes_url" (an https address or null), "is_newer", "your_version", in that order.
using VersionInfo = nlohmann::ordered_json;

// Whether `text` is an absolute https address with a host (scheme in any case), the only kind of
// address from the version service that may reach the browser: any other would let a hostile
// reply open local files, shares or other programs.
bool is_https_address(std::string_view text);

class UpdateCheckService {
 public:
  // The version of the running program; the window's application id and the About text take
  // theirs from here.
  static constexpr std::string_view CURRENT_VERSION = support::PROGRAM_VERSION;

  // The service shares the client: the start-up check's worker may hold the service beyond the
  // container's life, and the client must last as long. A null client is a wiring fault
  // (std::invalid_argument).
  UpdateCheckService(std::shared_ptr<infrastructure::IVersionApiClient> api_client, support::Logger& logger);

  // Asks the service once. (true, info) for a newer release; (false, info) for one that is not
  // newer or cannot be compared; (false, none) when no usable reply came or anything failed,
  // which is logged, or when the client's calls were cancelled, which the client has logged.
  // Never throws. An address in the reply that is not an absolute https one is
  // left out with a warning, so that nothing else ever reaches the browser.
  std::pair<bool, std::optional<VersionInfo>> check_for_updates();

  // Compares the first three dot-separated parts as integers, missing ones taken as 0. A part
  // may carry blanks around it and a sign; anything else, or a version that is not text, is
  // logged as a warning and gives false.
  bool _is_version_newer(const nlohmann::ordered_json& server_version, std::string_view current_version);

  const std::shared_ptr<infrastructure::IVersionApiClient> api_client;
  support::Logger& logger;
};

}  // namespace quarvel_visualizer::application
