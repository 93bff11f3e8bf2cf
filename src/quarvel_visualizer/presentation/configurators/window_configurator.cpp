/*
 * Locates the package root from the running executable, builds resource paths below it and applies
 * the icon found there, together with title and sizes, to windows. Paths do not depend on the
 * working directory as long as the executable's own path can be read.
 */
#include "quarvel_visualizer/presentation/configurators/window_configurator.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>
#include <QWidget>

#include <filesystem>
#include <system_error>
#include <utility>

#include "quarvel_visualizer/presentation/utils/qt_text.hpp"

namespace quarvel_visualizer::presentation {

namespace {

namespace fs = std::filesystem;

// With the executable in /opt/app, an existing folder /opt/app/quarvel_visualizer is the root.
// Without such a folder, an executable in /repo/build/bin leads to /repo.
fs::path package_root() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  const fs::path folder = executable.parent_path();
  const fs::path installed = folder / "quarvel_visualizer";
  if (fs::is_directory(installed, error)) return installed;
  return folder.parent_path().parent_path();
}

}  // namespace

QString resource_path(std::initializer_list<std::string_view> parts) {
  fs::path path = package_root();
  for (const std::string_view part : parts) path /= fs::path(part);
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  // Resolving can fail, for example on a folder that may not be read; the path is then made
  // absolute and tidied as text, with links left unresolved.
  if (error) resolved = fs::absolute(path, error).lexically_normal();
  return to_qstring(resolved.native());
}

void set_window_icon(QWidget* window) {
  window->setWindowIcon(QIcon(resource_path({"resources", "icon.ico"})));
}

void register_app_id() {
  QGuiApplication::setDesktopFileName(to_qstring(MY_APP_ID));
}

WindowConfigurator::WindowConfigurator(int width, int height, QString title)
    : width(width), height(height), title(std::move(title)) {}

void WindowConfigurator::configure(QMainWindow* window) const {
  window->setWindowTitle(title);
  window->resize(width, height);
  window->setMinimumSize(width, height);
  set_window_icon(window);
}

}  // namespace quarvel_visualizer::presentation
