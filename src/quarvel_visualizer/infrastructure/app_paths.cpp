/*
 * Builds the per-user data path from Qt's home folder at each call, caching nothing.
 */
#include "quarvel_visualizer/infrastructure/app_paths.hpp"

#include <QDir>

namespace quarvel_visualizer::infrastructure {

std::filesystem::path get_app_data_dir() {
  return std::filesystem::path(QDir::homePath().toStdString()) / APP_DATA_DIR_NAME;
}

}  // namespace quarvel_visualizer::infrastructure
