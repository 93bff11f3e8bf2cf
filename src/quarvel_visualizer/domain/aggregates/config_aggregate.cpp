/*
 * Holds one settings record and keeps it in step with the store it was given. Construction and
 * later loads share one path: a record that the store returns is checked and applied, while a
 * failure leads to the defaults, which are written back only when the file was absent or its
 * content invalid. The setters change the held record first and then save it. One flag links the
 * two directions: a load that fails in another way sets it, and saves then only log a warning
 * until a load or reset clears it.
 */
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"

#include <stdexcept>
#include <system_error>
#include <utility>

namespace quarvel_visualizer::domain {

namespace {

constexpr const char* CONFIG_LOADED = "Configuration loaded from %s";
constexpr const char* CONFIG_NOT_FOUND = "Configuration file not found at %s. Creating defaults.";
constexpr const char* CONFIG_INVALID = "%s; resetting to defaults";
constexpr const char* CONFIG_UNREADABLE = "Error reading configuration: %s";
constexpr const char* CONFIG_LOAD_UNEXPECTED = "Unexpected error loading configuration: %s";
constexpr const char* COLOR_MODE_REPLACED = "Invalid color_mode '%s' in config; using default '%s'";
constexpr const char* PERSISTING_CORRECTION = "Persisting corrected configuration defaults";
constexpr const char* DEFAULTS_SAVE_FAILED = "Failed to save default configuration to %s: %s";
constexpr const char* CONFIG_SAVED = "Configuration saved to %s";
constexpr const char* CONFIG_SAVE_FAILED = "Error saving configuration: %s";
constexpr const char* CONFIG_SAVE_UNEXPECTED = "Unexpected error saving configuration: %s";
constexpr const char* CONFIG_SAVE_WITHHELD =
    "Configuration not saved to %s: the file could not be read when loading";
constexpr const char* RESETTING = "Resetting configuration to defaults";
constexpr const char* RESET_DONE = "Configuration reset to defaults and saved to %s";
constexpr const char* RESET_FAILED = "Failed to reset configuration: %s";

// Input and output failures: the store's own kind, and the standard library's file and stream
// errors should one come through.
bool is_io_failure(const std::exception& error) {
  // The second cast covers std::filesystem::filesystem_error and std::ios_base::failure alike,
  // since both derive from std::system_error.
  return dynamic_cast<const ConfigIoError*>(&error) || dynamic_cast<const std::system_error*>(&error);
}

}  // namespace

// Matching is exact, so "solid" is invalid. The default mode of Config must stay in this set,
// because _apply_config falls back to it without a further check.
const std::unordered_set<std::string> ConfigAggregate::VALID_COLOR_MODES = {"Solid Grayscale", "Solid",
                                                                            "QUARVEL"};

ConfigAggregate::ConfigAggregate(std::shared_ptr<IConfigRepository> repository, support::Logger* logger)
    : logger_(logger ? logger
                     : &support::get_logger("quarvel_visualizer.domain.aggregates.config_aggregate")),
      repository_(std::move(repository)) {
  // Must come before the load, which uses the store at once.
  if (!repository_) throw std::invalid_argument("ConfigAggregate needs a settings repository");
  _load_config();
}

void ConfigAggregate::load() {
  _load_config();
}

void ConfigAggregate::_load_config() {
  // Handlers are tried in order, so the two cases in which defaults may be written stand before
  // the general one, which leaves the file alone.
  try {
    Config loaded = repository_->load();
    // Cleared before the record is applied: applying may save a corrected colour mode, and
    // save_config would skip that write while the flag of an earlier failed load still stood.
    saves_withheld_ = false;
    _apply_config(std::move(loaded));
    logger_->info(CONFIG_LOADED, repository_->config_path());
  } catch (const ConfigNotFoundError&) {
    logger_->info(CONFIG_NOT_FOUND, repository_->config_path());
    _reset_to_defaults(true);
  } catch (const ConfigInvalidContentError& error) {
    logger_->error(CONFIG_INVALID, error.what());
    _reset_to_defaults(true);
  } catch (const std::exception& error) {
    if (is_io_failure(error)) {
      logger_->error(CONFIG_UNREADABLE, error.what());
    } else {
      logger_->exception(CONFIG_LOAD_UNEXPECTED, error.what());
    }
    _reset_to_defaults(false);
  }
}

void ConfigAggregate::_apply_config(Config config) {
  const Config defaults;
  const bool mode_valid = VALID_COLOR_MODES.contains(config.color_mode);
  if (!mode_valid) logger_->warning(COLOR_MODE_REPLACED, config.color_mode, defaults.color_mode);
  // The corrected record must be in place before the save below, which writes config_. With a
  // stored mode "Blue", outlines off and two entries, only the mode changes, to "Solid Grayscale".
  config_ = Config{.show_outlines = config.show_outlines,
                   .color_mode = mode_valid ? config.color_mode : defaults.color_mode,
                   .file_entries = std::move(config.file_entries)};
  if (mode_valid) return;
  logger_->info(PERSISTING_CORRECTION);
  try {
    save_config();
  } catch (const std::exception&) {
    // Already logged by save_config; the load goes on with the corrected record held.
  }
}

void ConfigAggregate::_reset_to_defaults(bool save) {
  config_ = Config{};
  // Without a save the file keeps content that the defaults do not reflect; protect it.
  saves_withheld_ = !save;
  if (!save) return;
  try {
    // Goes to the store directly, so a failure is logged as a failed default save and is not
    // thrown on. The flag stays clear in that case, and the next setter tries to write again.
    repository_->save(config_);
  } catch (const std::exception& error) {
    logger_->exception(DEFAULTS_SAVE_FAILED, repository_->config_path(), error.what());
  }
}

void ConfigAggregate::save_config() {
  // A withheld save returns normally, so a caller cannot tell it from a completed one except by
  // the log.
  if (saves_withheld_) {
    logger_->warning(CONFIG_SAVE_WITHHELD, repository_->config_path());
    return;
  }
  try {
    repository_->save(config_);
  } catch (const std::exception& error) {
    if (is_io_failure(error)) {
      logger_->error(CONFIG_SAVE_FAILED, error.what());
    } else {
      logger_->exception(CONFIG_SAVE_UNEXPECTED, error.what());
    }
    // Passes on the original exception with its own type; the held record keeps its changes.
    throw;
  }
  logger_->info(CONFIG_SAVED, repository_->config_path());
}

void ConfigAggregate::set_color_mode(const std::string& color_mode) {
  if (!VALID_COLOR_MODES.contains(color_mode))
    throw std::invalid_argument("Invalid color mode: " + color_mode);
  // Not rolled back: if the save throws, the new mode stays in memory while the exception reaches
  // the caller.
  config_.color_mode = color_mode;
  save_config();
}

void ConfigAggregate::set_show_outlines(bool show_outlines) {
  config_.show_outlines = show_outlines;
  save_config();
}

void ConfigAggregate::reset_config() {
  logger_->info(RESETTING);
  try {
    // When the store throws, the flag is left as it was, so saves withheld since a failed load
    // remain withheld although the defaults are now held.
    config_ = repository_->reset();
    saves_withheld_ = false;
    logger_->info(RESET_DONE, repository_->config_path());
  } catch (const std::exception& error) {
    logger_->exception(RESET_FAILED, error.what());
    config_ = Config{};
  }
}

}  // namespace quarvel_visualizer::domain
