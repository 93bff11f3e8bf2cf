#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "quarvel_visualizer/domain/repositories/i_config_repository.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::infrastructure {

// The settings store over "config.json" in the per-user data folder. The file is UTF-8 JSON
// holding ASCII only (other characters as \u escapes), indented by two spaces, members in the
// record's order, with no line break at the end. Nothing is kept between calls.
class JsonConfigRepository final : public domain::IConfigRepository {
 public:
  // Without a path the settings live at get_app_data_dir() / "config.json". Touches no file.
  explicit JsonConfigRepository(std::optional<std::filesystem::path> config_path = std::nullopt,
                                support::Logger* logger = nullptr);

  // Reads JSON as Python's json module does (NaN and the infinities included). Throws
  // ConfigNotFoundError (the path) when nothing is at the path, ConfigIoError ("Unable to read
  // config " and the path) when it cannot be read, ConfigInvalidContentError ("Invalid JSON in "
  // and the path, or the UTF-8 decoder's message) for content that is not JSON, and
  // JsonNestingError for arrays and objects nested deeper than the settings ever are.
  // Invalid content is first kept as "<name>.invalid" beside the file (replacing an older copy),
  // since the defaults are saved over it next; when that copy cannot be written, ConfigIoError.
  domain::Config load() override;
  // Writes a temporary of a unique name beside the file, forces it to disk and renames it over the
  // file, so that the file holds either the old or the new settings whatever happens meanwhile,
  // also while another program saves its own (the last save wins); a failed save removes the
  // temporary. An I/O failure is logged ("Failed to save configuration %s: %s") and
  // thrown as ConfigIoError.
  void save(const domain::Config& config) override;
  // Saves and returns the default settings.
  domain::Config reset() override;

  std::filesystem::path config_path() const override { return config_path_; }
  support::Logger& logger() const { return *logger_; }

 private:
  static std::filesystem::path _default_config_path();
  void keep_invalid_file(std::string_view content) const;

  std::filesystem::path config_path_;
  support::Logger* logger_;
};

}  // namespace quarvel_visualizer::infrastructure
