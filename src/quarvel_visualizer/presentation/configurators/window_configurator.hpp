#pragma once

// Where the program's resource files lie, the icon of every top-level window, the main window's
// title and sizes, and the process's application id.

#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>

#include "quarvel_visualizer/application/services/update_check_service.hpp"

class QMainWindow;
class QWidget;

namespace quarvel_visualizer::presentation {

inline constexpr std::string_view APP_VERSION = application::UpdateCheckService::CURRENT_VERSION;

// The application id: "corvath.quarvel.3d.v" followed directly by APP_VERSION.
inline const std::string MY_APP_ID = std::string("corvath.quarvel.3d.v").append(APP_VERSION);

// The absolute path of `parts` below the package root, links followed as far as the path exists;
// a path that does not exist is returned as built. The package root is the folder
// "quarvel_visualizer" beside the executable when there is one (the installed layout), else the
// folder two levels above the executable's (the repository root, as build/bin lies below it).
// The executable's path comes from the kernel, so a link to the program leads to the real one.
QString resource_path(std::initializer_list<std::string_view> parts = {});

// Sets `window`'s icon from "icon.ico" of the resources folder. A missing or unreadable file
// leaves the platform's default icon; nothing is checked or reported.
void set_window_icon(QWidget* window);

// Registers MY_APP_ID as the process's application id (the desktop file name, which the window
// system uses to group the program's windows). Call once, before the application object exists.
void register_app_id();

// Title, size, minimum size and icon of the main window.
class WindowConfigurator {
 public:
  WindowConfigurator(int width, int height, QString title = QStringLiteral("QUARVEL 3D Visualizer"));

  // Applies title, size, a minimum size equal to it, and the icon, in that order.
  void configure(QMainWindow* window) const;

  const int width;
  const int height;
  const QString title;
};

}  // namespace quarvel_visualizer::presentation
