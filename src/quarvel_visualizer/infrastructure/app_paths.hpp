#pragma once

#include <filesystem>
#include <string_view>

namespace quarvel_visualizer::infrastructure {

inline constexpr std::string_view APP_DATA_DIR_NAME = ".quarvel_visualizer";

// The per-user folder of the settings and the log: the home folder joined with
// APP_DATA_DIR_NAME. It is neither created nor checked here.
std::filesystem::path get_app_data_dir();

}  // namespace quarvel_visualizer::infrastructure
