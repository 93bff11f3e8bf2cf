/*
 * Turns the open, refresh and close commands into calls on the controller and the file loading
 * service. Opening works on the difference between two lists of checked paths, the settings' list
 * before the dialog and the edited one after it, so a database checked in both is left alone.
 * Refresh and close share one rule for their target: the selected path if there is one, else an
 * empty optional that leaves the choice to the callee. Failed results and thrown read errors end
 * in the same message box, while a successful load or refresh is published on the event bus.
 */
#include "quarvel_visualizer/presentation/handlers/file_operation_handler.hpp"

#include <QString>

#include <algorithm>
#include <exception>

#include "quarvel_visualizer/application/services/file_loading_service.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/presentation/dialogs/open_files_dialog.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"
#include "quarvel_visualizer/presentation/ui_state_manager.hpp"
#include "quarvel_visualizer/presentation/utils/message_boxes.hpp"
#include "quarvel_visualizer/presentation/utils/qt_text.hpp"
#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::presentation {

namespace {

using infrastructure::AppEvents;

// The checked paths of a list, each once, in list order.
std::vector<std::string> checked_paths(const std::vector<domain::FileEntry>& entries) {
  std::vector<std::string> paths;
  for (const domain::FileEntry& entry : entries) {
    // An unchecked entry neither adds a path nor cancels one: A checked, A unchecked, B checked
    // and A checked again give A, B. Without the search, a path listed twice would be loaded or
    // unloaded twice.
    if (entry.is_checked && std::find(paths.begin(), paths.end(), entry.file_path) == paths.end()) {
      paths.push_back(entry.file_path);
    }
  }
  return paths;
}

// The paths of `paths` that `others` does not hold, in order.
std::vector<std::string> missing_from(const std::vector<std::string>& paths, const std::vector<std::string>& others) {
  // open_files uses this in both directions: with A, B checked before and B, C after, (old, new)
  // gives A to unload and (new, old) gives C to load.
  std::vector<std::string> missing;
  std::copy_if(paths.begin(), paths.end(), std::back_inserter(missing), [&others](const std::string& path) {
    return std::find(others.begin(), others.end(), path) == others.end();
  });
  return missing;
}

}  // namespace

// The bus is kept as a plain reference while the shared pointer it came from is dropped here, so
// another owner has to keep the bus alive as long as this handler.
FileOperationHandler::FileOperationHandler(MainWindow& window, application::AppController& app_controller,
                                           UIStateManager& ui_state_manager)
    : window(window),
      app_controller(app_controller),
      ui_state_manager(&ui_state_manager),
      event_bus(*app_controller.get_service<application::IEventBus>("event_bus")) {}

void FileOperationHandler::open_files() {
  const auto config_model = app_controller.get_service<domain::ConfigAggregate>("config_model");
  // Loads and unloads write their own entries into the settings file: the list to show is the
  // file's, not the one held since the last read.
  config_model->load();
  const std::vector<std::string> old_paths = checked_paths(config_model->config().file_entries);

  const std::optional<std::vector<domain::FileEntry>> file_entries =
      show_open_files_dialog(&window, config_model->config().file_entries, &app_controller);
  // An empty optional ends the command with nothing unloaded, stored or loaded. An empty list is a
  // different answer: it unloads every path that was checked.
  if (!file_entries) return;
  const std::vector<std::string> new_paths = checked_paths(*file_entries);

  // The unloads come before the store because they write to the settings file too; the edited list
  // saved afterwards has the last word.
  for (const std::string& path : missing_from(old_paths, new_paths)) {
    app_controller.unload_file(path);
  }
  config_model->config().file_entries = *file_entries;
  try {
    config_model->save_config();
  } catch (const std::exception&) {
    // The settings aggregate has logged it; the edited list stays held and the loads go on.
  }
  const std::vector<std::string> to_load = missing_from(new_paths, old_paths);
  if (!to_load.empty()) _load_specific_files(to_load);
}

void FileOperationHandler::_load_specific_files(const std::vector<std::string>& file_paths) {
  const auto file_loading = app_controller.get_service<application::FileLoadingService>("file_loading_service");
  for (const std::string& path : file_paths) {
    // Starts as a failure, so when load_file throws, the catch only adds the text and the common
    // branch below shows the box.
    domain::FileLoadResultDto result{false};
    try {
      result = file_loading->load_file(path);
    } catch (const std::exception& error) {
      // A file removed or damaged after it was listed: the reader's own text says why.
      result.error_message = error.what();
    }
    if (result.success) {
      _handle_load_success(result);
    } else {
      show_message(&window, QMessageBox::Warning, QStringLiteral("Error Loading File"),
                   QStringLiteral("Failed to load ") + to_qstring(path) + QStringLiteral(":\n") +
                       to_qstring(result.error_message));
    }
  }
}

void FileOperationHandler::_handle_load_success(const domain::FileLoadResultDto& result) {
  // The flag tells a load from a refresh: false here, true in refresh_database.
  event_bus.publish<AppEvents::FILE_LOADED>(result.file_path, false);
}

std::optional<std::string> FileOperationHandler::_target_file_path() const {
  if (ui_state_manager && support::has_text(ui_state_manager->selected_file_path)) {
    return ui_state_manager->selected_file_path;
  }
  return std::nullopt;
}

void FileOperationHandler::unload_file() {
  const std::optional<std::string> target = _target_file_path();
  const auto model = app_controller.get_service<domain::QuarvelAggregate>("quarvel_model");
  // A copy taken before the unload, because the branches below ask what was current when the
  // command began.
  const std::optional<std::string> current = model->file_manager->current_file_path;
  const bool had_current = support::has_text(current);
  if (app_controller.unload_file(target)) {
    // The unload marked the entry unchecked in the settings file, behind the settings aggregate's
    // back; without a fresh read its next save would write the entry back as checked.
    app_controller.get_service<domain::ConfigAggregate>("config_model")->load();
    return;
  }
  if (!had_current) {
    show_message(&window, QMessageBox::Information, QStringLiteral("No File Loaded"),
                 QStringLiteral("There is no file currently loaded."));
  } else {
    // value_or evaluates *current even when a target is set; had_current, true in this branch, is
    // what makes that read valid.
    show_message(&window, QMessageBox::Critical, QStringLiteral("Close Failed"),
                 QStringLiteral("Failed to close database:\n") + to_qstring(target.value_or(*current)));
  }
}

void FileOperationHandler::refresh_database() {
  const std::optional<std::string> target = _target_file_path();
  const auto file_loading = app_controller.get_service<application::FileLoadingService>("file_loading_service");
  domain::FileLoadResultDto result{false};
  try {
    result = file_loading->refresh_database(target);
  } catch (const std::exception& error) {
    result.error_message = error.what();
  }
  if (!result.success) {
    show_message(&window, QMessageBox::Critical, QStringLiteral("Refresh Failed"),
                 QStringLiteral("Failed to refresh database:\n") + to_qstring(result.error_message));
    return;
  }
  event_bus.publish<AppEvents::FILE_LOADED>(result.file_path, true);
}

}  // namespace quarvel_visualizer::presentation
