#pragma once

// The program's one top-level window. Its construction puts the user interface together: the UI
// state, the window's title, sizes and icon, the four handler objects (before any widget, as the
// panels take the coordinator's callbacks), the tabs, panels, viewer and menu bar through the
// component builder. It then arms two zero-delay timers: the reload of the databases checked in
// the settings, and the update check on a worker thread, whose answer comes back only through the
// queued `update_dialog_requested`. The first close request runs the shutdown; later ones are
// accepted at once.
//
// No exception leaves a timer, the update slot or the close handling: the timers and the update
// slot report it in the "Unexpected Error" box, the close handling logs each failing step and goes
// on, so the window still closes.

#include <QMainWindow>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/application/services/update_check_service.hpp"
#include "quarvel_visualizer/presentation/configurators/window_configurator.hpp"
#include "quarvel_visualizer/presentation/ui_state_manager.hpp"
#include "quarvel_visualizer/support/logging.hpp"

class QCloseEvent;
class QShowEvent;
class QTabWidget;

namespace quarvel_visualizer::application {
class VisualizationService;
}  // namespace quarvel_visualizer::application

namespace quarvel_visualizer::presentation {

class ExportHandler;
class FileOperationHandler;
class MenuController;
class OpenGLMeshViewer;
class ProjectView;
class StatusPanel;
class TakeoffSidebar;
class UIEventCoordinator;
class VisualizationHandler;

// The window's handler objects, made once per window and never replaced. Each holds the window.
struct WindowHandlers {
  WindowHandlers();
  WindowHandlers(WindowHandlers&&) noexcept;
  WindowHandlers& operator=(WindowHandlers&&) noexcept;
  ~WindowHandlers();

  std::unique_ptr<FileOperationHandler> file_ops;
  std::unique_ptr<VisualizationHandler> visualization;
  std::unique_ptr<ExportHandler> export_;  // "export" is taken by the language
  std::unique_ptr<UIEventCoordinator> ui_event;
};

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr const char* LOGGER_NAME = "quarvel_visualizer.presentation.main_window";

  // Builds the whole window, not shown. `app_controller` must outlive the window. A key the
  // controller cannot supply (event_bus, config_model, quarvel_model, visualization_service,
  // preferences_service, or one a handler asks for) throws the container's not-found error and no
  // window is made; only update_check_service may be missing.
  explicit MainWindow(application::AppController& app_controller);
  // The child widgets go first, while the handlers their callbacks reach still exist. A running
  // update check is cut off from the window: it ends without showing anything.
  ~MainWindow() override;

  application::AppController& app_controller;
  const std::shared_ptr<application::IEventBus> event_bus;
  const std::unique_ptr<UIStateManager> ui_state_manager;
  const WindowConfigurator window_configurator;
  WindowHandlers handlers;
  // The widgets belong to the window's Qt tree; these are plain references.
  QTabWidget* tab_widget = nullptr;
  QWidget* takeoff_tab = nullptr;
  TakeoffSidebar* takeoff_sidebar = nullptr;
  OpenGLMeshViewer* opengl_viewer = nullptr;
  StatusPanel* status_panel = nullptr;
  ProjectView* project_view = nullptr;
  std::shared_ptr<application::VisualizationService> _visualization_service;
  // None while the handlers are made; the coordinator copes with that.
  std::unique_ptr<MenuController> menu_controller;
  std::shared_ptr<application::UpdateCheckService> _update_service;

  // The thread of a started update check. The program's end joins it within a bound, after the
  // window and the container are gone; a last holder that lets go of it unjoined (a window made
  // without the program's end, as in tests) detaches it, since nothing else may wait for the web
  // service.
  class UpdateCheckThread {
   public:
    explicit UpdateCheckThread(std::function<void()> job);
    ~UpdateCheckThread();
    UpdateCheckThread(const UpdateCheckThread&) = delete;
    UpdateCheckThread& operator=(const UpdateCheckThread&) = delete;
    // True when the thread has ended within `bound` and is joined.
    bool join_for(std::chrono::milliseconds bound);

   private:
    std::future<void> finished_;  // ready once the thread has released all it held
    std::thread thread_;
  };
  // Null until the update check has started.
  std::shared_ptr<UpdateCheckThread> update_check_thread;

 signals:
  // Emitted by the update check's worker with the newer version's information; connected to
  // _show_update_dialog, so it is queued to the GUI thread.
  void update_dialog_requested(application::VersionInfo version_info);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // What a running update check holds of the window: cleared by the destructor under the mutex,
  // and the worker emits only under the mutex while it is set.
  struct UpdateLink {
    std::mutex mutex;
    MainWindow* window = nullptr;
  };

  WindowHandlers _create_handlers();
  void _load_files_from_config();
  void _ensure_monitoring_state();
  std::shared_ptr<application::UpdateCheckService> _resolve_update_service();
  void _check_for_updates();
  static void check_updates(const std::shared_ptr<application::UpdateCheckService>& service,
                            const std::shared_ptr<UpdateLink>& link);
  void _show_update_dialog(application::VersionInfo version_info);

  support::Logger& logger_;
  bool _is_closing = false;
  const std::shared_ptr<UpdateLink> update_link_ = std::make_shared<UpdateLink>();
};

}  // namespace quarvel_visualizer::presentation
