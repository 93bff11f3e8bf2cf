#pragma once

#include <memory>
#include <string>
#include <unordered_set>

#include "quarvel_visualizer/domain/entities/config.hpp"
#include "quarvel_visualizer/domain/repositories/i_config_repository.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::domain {

// The settings of the running process: one Config read and written through the settings store.
// The held colour mode is always valid; unusable stored settings fall back to the defaults; every
// change is written at once.
//
// When the settings file exists but could not be read (or the load failed for an unexpected
// reason), the defaults are held without touching the file, and nothing is written over it until
// a later load succeeds: the setters still change the values held in memory, but the file keeps
// the remembered databases that the defaults would otherwise wipe out.
class ConfigAggregate {
 public:
  static const std::unordered_set<std::string> VALID_COLOR_MODES;

  // Loads the settings at once; never fails because of them. A null store is a wiring fault
  // (std::invalid_argument).
  explicit ConfigAggregate(std::shared_ptr<IConfigRepository> repository, support::Logger* logger = nullptr);

  support::Logger& logger() const { return *logger_; }
  const std::shared_ptr<IConfigRepository>& repository() const { return repository_; }

  // Reads the settings again and replaces the held record; never fails.
  void load();
  bool show_outlines() const { return config_.show_outlines; }
  const std::string& color_mode() const { return config_.color_mode; }
  // Throws std::invalid_argument("Invalid color mode: " + mode) for a mode outside the set, before
  // anything changes; otherwise stores and saves it, even when it is the current mode.
  void set_color_mode(const std::string& color_mode);
  void set_show_outlines(bool show_outlines);
  // Resets the stored settings through the store, the remembered databases included; never fails.
  void reset_config();
  // The held record itself; a caller may change it and then call `save_config`.
  Config& config() { return config_; }
  const Config& config() const { return config_; }
  // Writes the held record; a failed save is logged and thrown again.
  void save_config();

 private:
  void _load_config();
  void _apply_config(Config config);
  void _reset_to_defaults(bool save);

  support::Logger* logger_;
  std::shared_ptr<IConfigRepository> repository_;
  Config config_;
  // Set while the held record stands in for a settings file that could not be read.
  bool saves_withheld_ = false;
};

}  // namespace quarvel_visualizer::domain
