/*
 * Connects the menu bar to the services behind it and keeps its entries in step with the program's
 * state. create_menu gives MenuBuilder the callbacks and state getters, then keeps the actions and
 * menus it returns so that update_menu_states can enable and mark them later. Nothing here watches
 * the state, so code that changes the database or page selection has to call update_menu_states.
 * Callbacks run inside a guard that shows a failure and then brings the marks back to the stored
 * settings.
 */
#include "quarvel_visualizer/presentation/controllers/menu_controller.hpp"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <string_view>
#include <utility>
#include <vector>

#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/application/services/preferences_service.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/presentation/dialogs/about_dialog.hpp"
#include "quarvel_visualizer/presentation/handlers/export_handler.hpp"
#include "quarvel_visualizer/presentation/handlers/file_operation_handler.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"
#include "quarvel_visualizer/presentation/ui_state_manager.hpp"
#include "quarvel_visualizer/presentation/utils/error_reporting.hpp"
#include "quarvel_visualizer/presentation/utils/message_boxes.hpp"
#include "quarvel_visualizer/presentation/utils/qt_text.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::presentation {

namespace {

constexpr const char* LOGGER_NAME = "quarvel_visualizer.presentation.controllers.menu_controller";

using ExportOperation = void (ExportHandler::*)(const std::vector<std::string>&);

// A key without an action is passed over in silence, so a misspelt key shows up only as an entry
// that does not change.
void set_enabled(const MenuActions& actions, const std::string& key, bool enabled) {
  if (QAction* const* action = actions.get(key)) (*action)->setEnabled(enabled);
}
void set_enabled(const Menus& menus, const std::string& key, bool enabled) {
  if (QMenu* const* menu = menus.get(key)) (*menu)->setEnabled(enabled);
}

}  // namespace

MenuController::MenuController(MainWindow& window, application::PreferencesService& preferences_controller,
                               UIStateManager& ui_state_manager, WindowHandlers& handlers,
                               application::AppController& app_controller)
    : window(window),
      preferences_controller(preferences_controller),
      ui_state_manager(ui_state_manager),
      handlers(handlers),
      app_controller(app_controller),
      quarvel_model(app_controller.get_service<domain::QuarvelAggregate>("quarvel_model")) {}

QMenuBar* MenuController::create_menu() {
  // The callbacks and getters capture this controller, so it has to outlive the menu's actions.
  MenuCallbacks callbacks = _get_menu_callbacks();
  MenuStateGetters state_getters = _get_state_getters();
  MenuBuilder builder(&window, std::move(callbacks), std::move(state_getters));
  MenuBuildResult result = builder.create_menu();
  menu_bar = result.menu_bar;
  _actions = std::move(result.actions);
  _menus = std::move(result.menus);
  _variable_actions = std::move(result.variable_actions);
  _sync_variable_actions();
  update_menu_states();
  return menu_bar;
}

void MenuController::update_menu_states() {
  // Without a menu bar there is nothing to update, so the call does nothing.
  if (!menu_bar) return;
  _sync_variable_actions();
  set_enabled(_actions, "open_files", true);
  const bool refresh_enabled = ui_state_manager.is_database_selected();
  set_enabled(_actions, "refresh_database", refresh_enabled);
  const bool unload_enabled = ui_state_manager.is_database_selected();
  set_enabled(_actions, "unload_file", unload_enabled);
  const bool export_enabled = _should_enable_export();
  set_enabled(_menus, "export", export_enabled);
  for (const char* key : {"export_as_obj", "export_as_dxf", "export_as_fbx", "export_as_html"})
    set_enabled(_actions, key, export_enabled);
  set_enabled(_menus, "html export options", true);
  set_enabled(_menus, "takeoff", true);
  set_enabled(_menus, "help", true);
}

MenuCallbacks MenuController::_get_menu_callbacks() {
  // One guard for every entry: a failure is shown, then the marks are read again from the
  // settings, so that an entry whose save failed does not keep showing the refused choice.
  const auto run_guarded = [this](std::string_view key, const std::function<void()>& body) {
    support::Logger& logger = support::get_logger(LOGGER_NAME);
    // Starts as true and is cleared only once the body has returned. run_reporting_errors keeps
    // the exception to itself, so this flag is how the failure is noticed here.
    bool failed = true;
    run_reporting_errors(&window, logger, key, [&] {
      body();
      failed = false;
    });
    if (!failed) return;
    // Guarded on its own because reading the settings again can fail too, and that error should be
    // shown rather than escape into Qt's event handling.
    run_reporting_errors(&window, logger, key, [this] {
      ui_state_manager.update_from_config();
      update_menu_states();
    });
  };
  const auto guarded = [run_guarded](std::string_view key, std::function<void()> body) {
    // Each callback holds its own copy of run_guarded, since the locals of this function are gone
    // when a menu entry runs. The key is kept as a view, not a copy, so it must be a string
    // literal or something else that lives as long as the callback.
    return std::function<void()>([run_guarded, key, body = std::move(body)] { run_guarded(key, body); });
  };
  // The export entries look the handler and the model's page selection up each time they run.
  const auto exporting = [this, guarded](std::string_view key, ExportOperation operation) {
    return guarded(key, [this, operation] {
      ExportHandler& exporter = *handlers.export_;
      const std::vector<std::string> page_uids = app_controller.get_selected_page_uids();
      (exporter.*operation)(page_uids);
    });
  };
  // Bound once, unlike the export handler: file_ops must be set before the menu is created, and
  // replacing it later would leave these callbacks with the old object.
  FileOperationHandler& file_ops = *handlers.file_ops;
  application::PreferencesService& preferences = preferences_controller;

  MenuCallbacks callbacks;
  callbacks["open_files"] = guarded("open_files", [&file_ops] { file_ops.open_files(); });
  callbacks["refresh_database"] = guarded("refresh_database", [&file_ops] { file_ops.refresh_database(); });
  callbacks["unload_file"] = guarded("unload_file", [&file_ops] { file_ops.unload_file(); });
  callbacks["quit"] = guarded("quit", [this] { _on_quit(); });
  callbacks["export_as_obj"] = exporting("export_as_obj", &ExportHandler::export_as_obj);
  callbacks["export_as_dxf"] = exporting("export_as_dxf", &ExportHandler::export_as_dxf);
  callbacks["export_as_fbx"] = exporting("export_as_fbx", &ExportHandler::export_as_fbx);
  callbacks["export_as_html"] = exporting("export_as_html", &ExportHandler::export_as_html);
  // Wraps run_guarded directly because `guarded` makes callbacks without arguments, and this one
  // needs the new checked state.
  callbacks["toggle_outlines"] = std::function<void(bool)>([run_guarded, &preferences](bool checked) {
    run_guarded("toggle_outlines", [&preferences, checked] { preferences.toggle_outlines(checked); });
  });
  callbacks["set_solid_colors"] = guarded("set_solid_colors", [&preferences] { preferences.set_solid_colors(); });
  callbacks["set_grayscale_colors"] =
      guarded("set_grayscale_colors", [&preferences] { preferences.set_grayscale_colors(); });
  callbacks["set_quarvel_colors"] =
      guarded("set_quarvel_colors", [&preferences] { preferences.set_quarvel_colors(); });
  callbacks["reset_preferences"] = guarded("reset_preferences", [this] { _handle_reset_preferences(); });
  callbacks["show_about"] = guarded("show_about", [this] { _show_about_dialog(); });
  return callbacks;
}

// Each getter reads the state when it is called, so it returns the current value and not the one
// from the time the menu was built.
MenuStateGetters MenuController::_get_state_getters() {
  return {
      {"outlines", [this] { return MenuStateValue(ui_state_manager.state.show_outlines); }},
      {"color_mode", [this] { return MenuStateValue(to_qstring(ui_state_manager.state.color_mode)); }},
  };
}

// Answers the same keys as _get_state_getters; a new variable entry needs its key in both, or its
// marks will not follow the state after the menu is built.
MenuStateValue MenuController::_current_state_value(const std::string& key) const {
  if (key == "outlines") return ui_state_manager.state.show_outlines;
  if (key == "color_mode") return to_qstring(ui_state_manager.state.color_mode);
  return {};
}

void MenuController::_sync_variable_actions() {
  for (const auto& [key, actions] : _variable_actions) {
    const MenuStateValue current_value = _current_state_value(key);
    for (QAction* action : actions) {
      // Signals stay connected: setChecked emits toggled, never triggered, so no callback runs,
      // and the exclusive group must see the change to let a later pick of the old entry through.
      const QVariant data = action->data();
      // An action without data is a plain on/off entry and follows a bool. One with data is a
      // choice among several and is checked when its data equals the current text, so of three
      // colour entries only the one naming the current mode is marked. A value of the other type
      // unchecks the action.
      if (!data.isValid()) {
        const bool* flag = std::get_if<bool>(&current_value);
        action->setChecked(flag && *flag);
      } else {
        const QString* text = std::get_if<QString>(&current_value);
        action->setChecked(text && data.toString() == *text);
      }
    }
  }
}

bool MenuController::_should_enable_export() const {
  const std::vector<std::string>& selected_pages = ui_state_manager.selected_page_uids;
  // With no page selected the answer is no, without asking the model.
  if (selected_pages.empty()) return false;
  // Works on the UI state's list of pages, while the export entries ask the app controller for
  // theirs, so both have to be current for an enabled entry to export what was checked here.
  return quarvel_model->page_selection.has_takeoffs_for_pages(selected_pages);
}

void MenuController::_handle_reset_preferences() {
  const bool confirmed = ask_yes_no(&window, QStringLiteral("Reset Preferences"),
                                    QStringLiteral("This will reset all visualization preferences to their "
                                                   "default values.\n\nAre you sure you want to continue?"));
  // Declining leaves the preferences, the state and the marks as they were.
  if (!confirmed) return;
  preferences_controller.reset_preferences();
  // Has to follow the reset and precede the marks, which are drawn from this state. If the reset
  // throws, neither this nor the message box is reached, and the entry's guard reports the error.
  ui_state_manager.update_from_config();
  // The marks follow at once, before the box, instead of showing the old mode under it.
  _sync_variable_actions();
  QMessageBox::information(&window, QStringLiteral("Preferences Reset"),
                           QStringLiteral("All preferences have been reset to their default values."));
}

void MenuController::_show_about_dialog() { AboutDialog::show_dialog(&window); }

// Takes the same way as closing the window by hand, so its close event is sent and may still be
// refused.
void MenuController::_on_quit() { window.close(); }

}  // namespace quarvel_visualizer::presentation
