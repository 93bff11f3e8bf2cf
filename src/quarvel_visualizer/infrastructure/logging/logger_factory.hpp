#pragma once

#include <filesystem>
#include <string_view>

#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::infrastructure {

// The package logger of the 3D viewer's scene-graph renderer, whose modules log through its
// children; only their errors are written.
inline constexpr std::string_view RENDERER_LOGGER_NAME = "quarvel_visualizer.presentation.scene_graph";

// Sets up the one log of the process: "app.log" in the data folder and the console (standard
// error), both on the root logger, so that every named logger ends in them.
class LoggerFactory {
 public:
  LoggerFactory() = delete;

  // Runs once per process; later calls change nothing. Creates `log_dir` with its parents and
  // opens "app.log" there for appending at once. File lines read
  // "2025-01-31 09:15:02 - name - LEVEL - message" from `level` up, console lines
  // "2025-01-31 09:15:02 - LEVEL - name - message" from `console_level` up. A failure to create the
  // folder or open the file is thrown (std::filesystem::filesystem_error) and leaves the factory
  // unconfigured, so that a later call tries again.
  static void configure(const std::filesystem::path& log_dir,
                        support::LogLevel level = support::LogLevel::INFO,
                        support::LogLevel console_level = support::LogLevel::WARNING);

  // The logger of that name. Before `configure` has run, a root logger without handlers first
  // gets a minimal console handler ("LEVEL:name:message") and the level INFO.
  static support::Logger& get_logger(std::string_view name);
  // Whether `configure` has succeeded in this process.
  static bool is_configured() { return configured_; }

 private:
  static bool configured_;
};

}  // namespace quarvel_visualizer::infrastructure
