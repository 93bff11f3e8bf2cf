/*
 * Loads and saves the settings as one JSON file. A load goes from a status check through a raw
 * read and a UTF-8 check to the parser, and the parsed data becomes a Config; content that fails
 * the UTF-8 check or the syntax is copied aside before the error leaves. A save turns the whole
 * Config into text first, then makes the folder and replaces the file. Lower-level read, write and
 * folder failures are turned into ConfigIoError, so callers can tell an unreachable file from a
 * bad one.
 */
#include "quarvel_visualizer/infrastructure/persistence/repositories/json_config_repository.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "quarvel_visualizer/infrastructure/app_paths.hpp"
#include "quarvel_visualizer/infrastructure/persistence/python_json.hpp"
#include "quarvel_visualizer/support/file_writer.hpp"
#include "quarvel_visualizer/support/unicode.hpp"

namespace quarvel_visualizer::infrastructure {

namespace {

namespace fs = std::filesystem;
using domain::Config;
using domain::ConfigInvalidContentError;
using domain::ConfigIoError;
using domain::ConfigNotFoundError;

constexpr std::string_view kLoggerName =
    "quarvel_visualizer.infrastructure.persistence.repositories.json_config_repository";
constexpr const char* INVALID_KEPT = "Invalid settings file kept as %s";
constexpr const char* INVALID_NOT_KEPT = "Cannot keep a copy of the invalid settings file %s: %s";
constexpr const char* LONE_SURROGATES_READ =
    "Settings file %s holds %s lone surrogate escapes, read as U+FFFD; the first is at character %s";

// Owns one descriptor and closes it on each way out, including the throws in the read loop.
// Copying is deleted because two owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string read_settings_file(const fs::path& path) {
  const auto unreadable = [&] { return ConfigIoError("Unable to read config " + path.string()); };
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw unreadable();
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
    // A signal that interrupts the read before any byte arrives is no failure; the same read is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw unreadable();  // a folder at the path fails here
    if (n == 0) return content;
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

// The bytes from `start` up to `end` (exclusive) cannot be decoded.
ConfigInvalidContentError decode_error(std::string_view text, std::size_t start, std::size_t end,
                                       std::string_view reason) {
  std::string where;
  // `end` is exclusive: start 5 and end 6 name the single byte with its value, while start 5 and
  // end 7 give "bytes in position 5-6".
  if (end - start == 1) {
    char byte[8];
    // Without the cast, a byte such as 0xff could be sign-extended as a negative char and print as
    // more than two digits.
    std::snprintf(byte, sizeof byte, "0x%02x", static_cast<unsigned char>(text[start]));
    where = "byte " + std::string(byte) + " in position " + std::to_string(start);
  } else {
    where = "bytes in position " + std::to_string(start) + "-" + std::to_string(end - 1);
  }
  return ConfigInvalidContentError("'utf-8' codec can't decode " + where + ": " + std::string(reason));
}

// Throws ConfigInvalidContentError at the first byte sequence that is not UTF-8 (overlong forms,
// surrogates and code points beyond U+10FFFF included), worded as Python's decoder words it.
void check_utf8(std::string_view text) {
  if (const auto invalid = support::first_invalid_utf8(text))
    throw decode_error(text, invalid->start, invalid->end, invalid->reason);
}

// Two spaces per level, ", " and ": " as the JSON writers of the settings always wrote them, and
// every character outside ASCII as a lower-case \u escape (a surrogate pair beyond the BMP).
// A text that is not UTF-8 cannot be written and throws nlohmann::json::type_error.
std::string settings_text(const Config& config) {
  return config.to_dict().dump(2, ' ', true);
}

}  // namespace

JsonConfigRepository::JsonConfigRepository(std::optional<fs::path> config_path, support::Logger* logger)
    : config_path_(config_path ? std::move(*config_path) : _default_config_path()),
      logger_(logger ? logger : &support::get_logger(kLoggerName)) {}

Config JsonConfigRepository::load() {
  std::error_code error;
  const auto type = fs::status(config_path_, error).type();
  // The status call follows links, so a link whose target is gone also counts as not found. A
  // status that cannot be determined, for example behind a folder without search permission, is an
  // I/O error instead.
  if (type == fs::file_type::not_found) throw ConfigNotFoundError(config_path_.string());
  if (type == fs::file_type::none) throw ConfigIoError("Unable to read config " + config_path_.string());
  const std::string content = read_settings_file(config_path_);
  nlohmann::ordered_json data;
  LoneSurrogates lone_surrogates;
  try {
    // Runs inside the try so that bad UTF-8 reaches the handler below that keeps a copy, just as
    // bad syntax does.
    check_utf8(content);
    data = parse_python_json(content, MAX_JSON_NESTING, &lone_surrogates);
  } catch (const JsonSyntaxError&) {
    keep_invalid_file(content);
    throw ConfigInvalidContentError("Invalid JSON in " + config_path_.string());
  } catch (const ConfigInvalidContentError&) {
    keep_invalid_file(content);
    throw;
  } catch (const JsonNestingError& e) {
    // Rethrown with the path added; this branch writes no ".invalid" copy.
    throw JsonNestingError(std::string(e.what()) + " in " + config_path_.string());
  }
  if (!lone_surrogates.empty())
    logger_->warning(LONE_SURROGATES_READ, config_path_, lone_surrogates.size(), lone_surrogates.front());
  // Outside the try: whatever the conversion throws goes to the caller unchanged and leaves no
  // copy.
  return Config::from_dict(data);
}

void JsonConfigRepository::keep_invalid_file(std::string_view content) const {
  fs::path kept = config_path_;
  // Appends to the file name itself, giving "config.json.invalid"; the / operator would name an
  // entry below the file.
  kept += ".invalid";
  try {
    support::write_file_replacing(kept, content);
  } catch (const support::FileWriteError& e) {
    // Without the copy, the defaults must not be saved over the file: a read failure holds them
    // without writing.
    logger_->error(INVALID_NOT_KEPT, config_path_, e.what());
    throw ConfigIoError(e.what());
  }
  logger_->warning(INVALID_KEPT, kept);
}

void JsonConfigRepository::save(const Config& config) {
  // Built before the disk is touched, so text that cannot be encoded throws with the folder and
  // the old file unchanged.
  const std::string text = settings_text(config);
  const fs::path folder = config_path_.parent_path();
  try {
    std::error_code error;
    // A bare file name has an empty parent and needs no folder; `error` then stays clear. A folder
    // that already exists is no error either.
    if (!folder.empty()) fs::create_directories(folder, error);
    if (error) throw ConfigIoError("Cannot create folder " + folder.string() + ": " + error.message());
    try {
      support::write_file_replacing(config_path_, text);
    } catch (const support::FileWriteError& e) {
      // Converted here so that the outer handler logs folder and write failures alike, once each.
      throw ConfigIoError(e.what());
    }
  } catch (const ConfigIoError& e) {
    logger_->error("Failed to save configuration %s: %s", config_path_, e.what());
    throw;
  }
}

Config JsonConfigRepository::reset() {
  Config defaults;
  // If the save throws, the caller gets the error and no defaults.
  save(defaults);
  return defaults;
}

fs::path JsonConfigRepository::_default_config_path() {
  return get_app_data_dir() / "config.json";
}

}  // namespace quarvel_visualizer::infrastructure
