#pragma once

// The File menu's database commands: "Open..." (the Open Databases dialog over the settings'
// list, then the unloads, the store and the loads it implies), "Refresh Database" and "Close",
// each on the database selected in the Bids tree or else the model's current one. Every load
// and refresh is announced with FILE_LOADED before the next database is read. Failures are shown
// in modal boxes over the window, their texts as plain text; nothing is thrown for them. GUI
// thread only; no state between commands.

#include <optional>
#include <string>
#include <vector>

#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/domain/dtos/file_dto.hpp"

namespace quarvel_visualizer::presentation {

class MainWindow;
class UIStateManager;

class FileOperationHandler {
 public:
  // Takes the event bus from the controller; a missing one throws the container's error.
  FileOperationHandler(MainWindow& window, application::AppController& app_controller,
                       UIStateManager& ui_state_manager);

  void open_files();
  void refresh_database();
  void unload_file();

  // Loads each path in turn; a failure (a result or a thrown read error) gets its box and the
  // loop goes on.
  void _load_specific_files(const std::vector<std::string>& file_paths);
  void _handle_load_success(const domain::FileLoadResultDto& result);

  MainWindow& window;
  application::AppController& app_controller;
  UIStateManager* ui_state_manager;
  application::IEventBus& event_bus;

 private:
  std::optional<std::string> _target_file_path() const;
};

}  // namespace quarvel_visualizer::presentation
