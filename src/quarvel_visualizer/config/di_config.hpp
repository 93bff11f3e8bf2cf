#pragma once

// The composition root: sets up the log and wires the whole system into one service container.

#include <filesystem>
#include <memory>
#include <optional>

#include "quarvel_visualizer/application/service_container.hpp"

namespace quarvel_visualizer::config {

// A complete container whose last entry is `app_controller`. The log goes to `log_dir`, or to the
// per-user data folder when none is given (set up once per process; a later call keeps the first
// set-up). Nothing is caught: a log folder that cannot be made raises
// std::filesystem::filesystem_error, and any failure of the wiring reaches the caller.
std::unique_ptr<application::ServiceContainer> configure_application(
    const std::optional<std::filesystem::path>& log_dir = std::nullopt);

}  // namespace quarvel_visualizer::config
