#pragma once

// Builds the main window's widget tree (the "Bids" and "Takeoff" tabs with the project tree, the
// pages sidebar beside the framed 3D viewer, and the status strip) and its menu bar. It installs
// only the menu bar on the window; placing the central widget and the status strip is the
// window's job.

#include <memory>

class QMainWindow;
class QTabWidget;
class QWidget;

namespace quarvel_visualizer::application {
class AppController;
class PreferencesService;
}  // namespace quarvel_visualizer::application

namespace quarvel_visualizer::presentation {

class MainWindow;
class MenuController;
class OpenGLMeshViewer;
class ProjectView;
class StatusPanel;
class TakeoffSidebar;
class UIEventCoordinator;
class UIStateManager;
struct WindowHandlers;

// The pieces the window keeps. They belong to Qt's parent chain: `central_widget` has no parent
// until the caller places it, and `status_panel` is its child outside every layout.
struct ComponentBundle {
  QWidget* central_widget;
  QTabWidget* tab_widget;
  QWidget* takeoff_tab;
  ProjectView* project_view;
  TakeoffSidebar* takeoff_sidebar;
  OpenGLMeshViewer* opengl_viewer;
  StatusPanel* status_panel;
};

class ComponentBuilder {
 public:
  explicit ComponentBuilder(MainWindow& window) : window(window) {}

  // The panels' selection callbacks are `ui_event_handler`'s, which must outlive the panels (or
  // their clean-up); the project tree also takes the event_bus service. `ui_state_manager` is
  // not consulted. A panel that cannot be made, or a missing service, throws.
  ComponentBundle build_components(application::AppController& app_controller, UIStateManager& ui_state_manager,
                                   UIEventCoordinator& ui_event_handler);

  // Makes the menu controller, has it build the menu bar and installs the bar on the window.
  std::unique_ptr<MenuController> create_menu(application::PreferencesService& preferences_service,
                                              UIStateManager& ui_state_manager, WindowHandlers& handlers,
                                              application::AppController& app_controller);

  MainWindow& window;
};

}  // namespace quarvel_visualizer::presentation
