#pragma once

// The application side of the main window's menu bar: what stands behind each entry of the menu
// table (the window's file and export handlers, the display preferences, the reset with its
// question, the About dialog, closing the window), the entries' first checked states from the UI
// state, and the enable rules, applied again whenever what is loaded or selected changes.
//
// A menu entry that fails shows the "Unexpected Error" box; the marks are then read again from the
// settings, so that they show the preferences in force after a failed save. Everything runs on
// the GUI thread.

#include <QString>

#include <memory>
#include <string>

#include "quarvel_visualizer/presentation/components/menu_builder.hpp"

class QMenuBar;

namespace quarvel_visualizer::domain {
class QuarvelAggregate;
}  // namespace quarvel_visualizer::domain

namespace quarvel_visualizer::application {
class AppController;
class PreferencesService;
}  // namespace quarvel_visualizer::application

namespace quarvel_visualizer::presentation {

class MainWindow;
class UIStateManager;
struct WindowHandlers;

class MenuController {
 public:
  // Looks the model up under quarvel_model (the container's not-found error when it is missing);
  // builds no menu. Everything given must outlive the controller.
  MenuController(MainWindow& window, application::PreferencesService& preferences_controller,
                 UIStateManager& ui_state_manager, WindowHandlers& handlers,
                 application::AppController& app_controller);

  // Builds the bar once, keeps its maps, sets the marks and the enabled states, and gives the bar
  // for the caller to install.
  QMenuBar* create_menu();

  // Sets the colour-mode and "Show Outlines" marks from the UI state, then enables "Open...",
  // "Refresh Database" and "Close" while a database is selected, the "Export" submenu and its
  // entries while the UI state's pages hold a takeoff of the current bid, and the "Takeoff" and
  // "HTML Export Options" submenus and "Help". Does nothing before create_menu. Runs no callback.
  void update_menu_states();

  MainWindow& window;
  application::PreferencesService& preferences_controller;
  UIStateManager& ui_state_manager;
  WindowHandlers& handlers;
  application::AppController& app_controller;
  QMenuBar* menu_bar = nullptr;
  MenuActions _actions;
  Menus _menus;
  VariableActions _variable_actions;
  const std::shared_ptr<domain::QuarvelAggregate> quarvel_model;

 private:
  MenuCallbacks _get_menu_callbacks();
  MenuStateGetters _get_state_getters();
  void _sync_variable_actions();
  MenuStateValue _current_state_value(const std::string& key) const;
  bool _should_enable_export() const;
  void _handle_reset_preferences();
  void _show_about_dialog();
  void _on_quit();
};

}  // namespace quarvel_visualizer::presentation
