/*
 * Asks the version client for a JSON reply, checks its shape, compares the version it names with
 * the running one and returns the outcome with the reply's addresses. check_for_updates drives
 * this and hands the comparison to _is_version_newer, which splits both versions into signed digit
 * strings and compares them from the left. Values quoted from the reply are shortened by logged
 * first, and addresses pass through reply_address. An exception on the way ends in the outer catch
 * as a logged (false, none).
 */
#include "quarvel_visualizer/application/services/update_check_service.hpp"

#include <QString>
#include <QUrl>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quarvel_visualizer/support/unicode.hpp"

namespace quarvel_visualizer::application {

namespace {

using nlohmann::ordered_json;

// The truth value of a JSON reply or field: null, {}, [], "", 0 and false count as empty.
bool is_empty(const ordered_json& value) {
  // There is no default label, so a compiler can warn when a kind of value is not handled.
  switch (value.type()) {
    case ordered_json::value_t::null: return true;
    case ordered_json::value_t::object:
    case ordered_json::value_t::array: return value.empty();
    case ordered_json::value_t::string: return value.get_ref<const std::string&>().empty();
    case ordered_json::value_t::binary: return value.get_binary().empty();
    case ordered_json::value_t::boolean: return !value.get<bool>();
    case ordered_json::value_t::number_integer: return value.get<std::int64_t>() == 0;
    case ordered_json::value_t::number_unsigned: return value.get<std::uint64_t>() == 0;
    case ordered_json::value_t::number_float: return value.get<double>() == 0.0;
    case ordered_json::value_t::discarded: return true;
  }
  return true;
}

// A reply's value in a log line is cut to this many bytes, so that a reply of any size leaves a
// line of a few hundred bytes.
constexpr std::size_t kLoggedReplyBytes = 200;

std::string logged(std::string text) {
  if (text.size() <= kLoggedReplyBytes) return text;
  const std::size_t size = text.size();
  // The full size was taken before this cut, so a text of 5000 bytes keeps at most 200 of them and
  // ends in "... (5000 bytes)".
  text.resize(support::first_code_points_within_bytes(text, kLoggedReplyBytes).size());
  return text + "... (" + std::to_string(size) + " bytes)";
}

// A text as it is, any other value as JSON.
std::string logged(const ordered_json& value) {
  return logged(value.is_string() ? value.get<std::string>() : value.dump());
}

// A fixed ASCII set, so the answer does not depend on the C locale as that of std::isspace does.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A version part as a sign and its digits without leading zeros, so that parts of any length
// compare exactly.
struct VersionPart {
  bool negative = false;
  std::string digits = "0";  // zero has no sign
};

// -1, 0 or 1 as the magnitude of `a` is below, equal to or above that of `b`.
int compare_magnitude(const VersionPart& a, const VersionPart& b) {
  // Without leading zeros the longer number is the larger one: "10" is above "9", although it
  // sorts before it as text.
  if (a.digits.size() != b.digits.size()) return a.digits.size() < b.digits.size() ? -1 : 1;
  const int order = a.digits.compare(b.digits);
  // string::compare promises only the sign of its result, so it is reduced to -1, 0 or 1 here.
  return (order > 0) - (order < 0);
}

int compare(const VersionPart& a, const VersionPart& b) {
  // Different signs decide at once, which holds because zero is never negative. Between two
  // negative parts the larger magnitude is the smaller number, so -3 is below -2.
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  return a.negative ? -compare_magnitude(a, b) : compare_magnitude(a, b);
}

// Blanks around the part and a sign are allowed; underscores and any other character are not.
VersionPart parse_part(std::string_view text) {
  // Captures the text before the trimming below narrows the view, so the error quotes the part as
  // it was received.
  const auto not_a_number = [original = logged(std::string(text))] {
    return std::invalid_argument("invalid literal for int() with base 10: '" + original + "'");
  };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  VersionPart part;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    part.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Reached by an empty part, such as the middle one of "1..2", by blanks alone and by a lone
  // sign.
  if (text.empty()) throw not_a_number();
  for (const char c : text) {
    if (c < '0' || c > '9') throw not_a_number();
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // The loop above leaves at least one digit: "007" becomes "7" and "000" becomes "0".
  part.digits = std::string(text);
  // "-0" has to equal "0", and compare looks at the signs first.
  if (part.digits == "0") part.negative = false;
  return part;
}

// "1.2" gives 1, 2, 0. A fourth part is never read, so "1.2.3.beta" parses, while "1.2.3-beta"
// throws because its third part is "3-beta". A trailing dot, as in "1.2.", leaves an empty part
// and throws too.
std::array<VersionPart, 3> parse_version(std::string_view version) {
  std::array<VersionPart, 3> parts{};
  std::size_t start = 0;
  for (std::size_t index = 0; index < 3; ++index) {
    const std::size_t dot = version.find('.', start);
    parts[index] = parse_part(version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A key that is missing, null or "" yields `absent` silently; any other unusable value yields it
// with a warning.
ordered_json reply_address(const ordered_json& response, const char* key, ordered_json absent,
                           support::Logger& logger) {
  const auto found = response.find(key);
  if (found == response.end() || found->is_null() || *found == "") return absent;
  // The type test comes first because get_ref throws on a value that is not a string.
  if (found->is_string() && is_https_address(found->get_ref<const std::string&>())) return *found;
  logger.warning("Ignoring %s that is not an https address: %s", key, logged(found->dump()));
  return absent;
}

}  // namespace

bool is_https_address(std::string_view text) {
  // Strict mode rejects malformed text that QUrl's default tolerant mode would try to correct. The
  // host is tested separately because "https:page" has the right scheme but names no host.
  const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
  return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
         !url.host().isEmpty();
}

UpdateCheckService::UpdateCheckService(std::shared_ptr<infrastructure::IVersionApiClient> client,
                                       support::Logger& logger)
    : api_client(std::move(client)), logger(logger) {
  // Tests the member, since the parameter has been moved from by now.
  if (!api_client) throw std::invalid_argument("UpdateCheckService needs a version client");
}

std::pair<bool, std::optional<VersionInfo>> UpdateCheckService::check_for_updates() {
  try {
    logger.info("Checking for updates...");
    const auto [success, response] = api_client->check_version();
    if (!success && api_client->cancelled()) return {false, std::nullopt};
    if (!success || is_empty(response)) {
      logger.warning("Failed to check for updates: no response from server");
      return {false, std::nullopt};
    }
    // A non-empty array or a number such as 42 passes the emptiness test and is refused here, by
    // way of the catch below.
    if (!response.is_object()) throw std::invalid_argument("reply is not a JSON object: " + logged(response.dump()));
    const auto version = response.find("current_version");
    if (version == response.end() || is_empty(*version)) {
      logger.warning("Server response missing version information");
      return {false, std::nullopt};
    }
    const bool is_newer = _is_version_newer(*version, CURRENT_VERSION);
    // ordered_json keeps its keys in insertion order, so the order of these assignments is the
    // order of the fields.
    VersionInfo info = VersionInfo::object();
    info["current_version"] = *version;
    info["download_url"] = reply_address(response, "download_url", "", logger);
    info["release_notes_url"] = reply_address(response, "release_notes_url", nullptr, logger);
    info["is_newer"] = is_newer;
    info["your_version"] = std::string(CURRENT_VERSION);
    if (is_newer) {  // only a text version can be newer
      logger.info("Update available: %s -> %s", CURRENT_VERSION, logged(*version));
    } else {
      logger.info("Application is up to date (version %s)", CURRENT_VERSION);
    }
    return {is_newer, std::move(info)};
  } catch (...) {
    // Also covers exceptions that do not derive from std::exception, which is why the text comes
    // from current_exception and not from what().
    logger.exception("Error checking for updates: %s", support::describe_exception(std::current_exception()));
    return {false, std::nullopt};
  }
}

bool UpdateCheckService::_is_version_newer(const nlohmann::ordered_json& server_version,
                                           std::string_view current_version) {
  const std::string shown = logged(server_version);
  try {
    if (!server_version.is_string()) throw std::invalid_argument("version is not text: " + shown);
    const auto server = parse_version(server_version.get_ref<const std::string&>());
    const auto current = parse_version(current_version);
    for (std::size_t index = 0; index < 3; ++index) {
      const int order = compare(server[index], current[index]);
      // The first part that differs decides: 1.10.0 is newer than 1.9.9 because 10 is above 9, and
      // the last parts are not compared.
      if (order != 0) return order > 0;
    }
    return false;
  } catch (const std::invalid_argument& error) {
    // An unreadable current_version ends here as well, since both versions are parsed inside the
    // try.
    logger.warning("Failed to parse version strings: %s vs %s (%s)", shown, current_version, error.what());
    return false;
  }
}

}  // namespace quarvel_visualizer::application
