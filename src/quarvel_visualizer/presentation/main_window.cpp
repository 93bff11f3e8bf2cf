/*
 * Builds the window, reloads the databases listed in the settings, looks for a newer version in
 * the background and runs the shutdown. The handlers are made first, then the widgets that call
 * them, then the menu; the reload and the update check wait for the event loop. The update check
 * runs on its own thread and reaches the window only through a mutex-guarded link, by emitting a
 * signal that the GUI thread handles later. Closing cleans up the coordinator, then the
 * controller, then announces the quit; destruction cuts the link before it deletes the widgets.
 */
#include "quarvel_visualizer/presentation/main_window.hpp"

#include <QCloseEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <string_view>
#include <thread>
#include <vector>

#include "quarvel_visualizer/application/services/preferences_service.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/presentation/builders/component_builder.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/presentation/components/project_tree_view.hpp"
#include "quarvel_visualizer/presentation/components/status_panel.hpp"
#include "quarvel_visualizer/presentation/components/takeoff_sidebar.hpp"
#include "quarvel_visualizer/presentation/config.hpp"
#include "quarvel_visualizer/presentation/controllers/menu_controller.hpp"
#include "quarvel_visualizer/presentation/coordinators/ui_event_coordinator.hpp"
#include "quarvel_visualizer/presentation/dialogs/update_dialog.hpp"
#include "quarvel_visualizer/presentation/handlers/export_handler.hpp"
#include "quarvel_visualizer/presentation/handlers/file_operation_handler.hpp"
#include "quarvel_visualizer/presentation/handlers/visualization_handler.hpp"
#include "quarvel_visualizer/presentation/utils/error_reporting.hpp"

namespace quarvel_visualizer::presentation {

namespace {

constexpr std::string_view LOG_NO_UPDATE_SERVICE = "Update check service not available; skipping automatic check";
constexpr std::string_view LOG_LOADED_FROM_CONFIG = "Loaded %d files from config";
constexpr std::string_view LOG_UPDATE_CHECK_FAILED = "Error checking for updates: %s";
constexpr std::string_view LOG_UPDATE_NOT_STARTED = "Could not start the update check: %s";
constexpr std::string_view LOG_CLOSE_STEP_FAILED = "Error in %s while closing: %s";

// A failing shutdown step must not keep the window open, nor stop the steps after it.
template <class F>
void run_close_step(support::Logger& logger, std::string_view step, F&& body) noexcept {
  // The catch takes exceptions of any type, also those not derived from std::exception. Because of
  // noexcept, an error thrown by the logging itself would end the program.
  try {
    body();
  } catch (...) {
    logger.error(LOG_CLOSE_STEP_FAILED, step, support::exception_message(std::current_exception()));
  }
}

}  // namespace

// Defaulted here and not in the header, where the handler classes are only declared: destroying a
// unique_ptr needs the complete type, which the includes above supply.
WindowHandlers::WindowHandlers() = default;
WindowHandlers::WindowHandlers(WindowHandlers&&) noexcept = default;
WindowHandlers& WindowHandlers::operator=(WindowHandlers&&) noexcept = default;
WindowHandlers::~WindowHandlers() = default;

// The UI state is initialised before the handlers are made from it and, being declared ahead of
// them, is destroyed after them.
MainWindow::MainWindow(application::AppController& app_controller)
    : QMainWindow(nullptr),
      app_controller(app_controller),
      event_bus(app_controller.get_service<application::IEventBus>("event_bus")),
      ui_state_manager(
          std::make_unique<UIStateManager>(*app_controller.get_service<domain::ConfigAggregate>("config_model"))),
      window_configurator(DEFAULT_WINDOW_WIDTH, DEFAULT_WINDOW_HEIGHT),
      logger_(support::get_logger(LOGGER_NAME)) {
  window_configurator.configure(this);
  // Before any widget: the panels take the coordinator's callbacks.
  handlers = _create_handlers();

  ComponentBuilder builder(*this);
  const ComponentBundle bundle = builder.build_components(app_controller, *ui_state_manager, *handlers.ui_event);
  tab_widget = bundle.tab_widget;
  takeoff_tab = bundle.takeoff_tab;
  takeoff_sidebar = bundle.takeoff_sidebar;
  opengl_viewer = bundle.opengl_viewer;
  handlers.ui_event->set_takeoff_sidebar(takeoff_sidebar);
  handlers.ui_event->set_opengl_viewer(opengl_viewer);

  // Created without a parent: setCentralWidget makes the window its owner, and the layout
  // reparents the two bundle widgets to the container.
  auto* container = new QWidget();
  auto* layout = new QVBoxLayout(container);
  layout->setContentsMargins(NO_MARGINS);
  layout->setSpacing(NO_SPACING);
  layout->addWidget(bundle.central_widget);
  layout->addWidget(bundle.status_panel);
  setCentralWidget(container);
  status_panel = bundle.status_panel;
  project_view = bundle.project_view;

  _visualization_service = app_controller.get_service<application::VisualizationService>("visualization_service");
  _visualization_service->set_message_parent(this);

  menu_controller =
      builder.create_menu(*app_controller.get_service<application::PreferencesService>("preferences_service"),
                          *ui_state_manager, handlers, app_controller);

  connect(this, &MainWindow::update_dialog_requested, this, &MainWindow::_show_update_dialog);
  _update_service = _resolve_update_service();

  // Zero delay means a pass of the event loop after the constructor has returned. With `this` as
  // context, the call is dropped if the window is destroyed before that.
  QTimer::singleShot(0, this, [this] {
    run_reporting_errors(this, logger_, "_load_files_from_config", [this] { _load_files_from_config(); });
  });
  if (_update_service) {
    QTimer::singleShot(0, this, [this] {
      run_reporting_errors(this, logger_, "_check_for_updates", [this] { _check_for_updates(); });
    });
  }
  // Set last and without the mutex, since no worker exists before the timer above fires. If an
  // earlier step throws, the destructor does not run, and the link still holds null.
  update_link_->window = this;
}

MainWindow::~MainWindow() {
  {
    // Waits while the worker is emitting; afterwards the worker finds null and stays silent. The
    // block frees the mutex before the widgets are deleted, and the mutex itself can outlive the
    // window because the worker shares ownership of the link.
    const std::lock_guard lock(update_link_->mutex);
    update_link_->window = nullptr;
  }
  // The panels' callbacks reach the coordinator and the menu entries the menu controller, which
  // go before Qt would delete the widgets.
  qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

// Runs in the middle of the window's construction: the handlers get *this while the widget
// pointers and menu_controller are still null, so their constructors must not use them. The models
// are passed as references, so the container has to keep them alive once the local pointers go.
WindowHandlers MainWindow::_create_handlers() {
  WindowHandlers made;
  const auto quarvel_model = app_controller.get_service<domain::QuarvelAggregate>("quarvel_model");
  const auto config_model = app_controller.get_service<domain::ConfigAggregate>("config_model");
  const auto visualization_service =
      app_controller.get_service<application::VisualizationService>("visualization_service");
  made.file_ops = std::make_unique<FileOperationHandler>(*this, app_controller, *ui_state_manager);
  made.visualization = std::make_unique<VisualizationHandler>(*this, *quarvel_model, *config_model,
                                                              *visualization_service, app_controller);
  made.export_ = std::make_unique<ExportHandler>(*this, *quarvel_model, *config_model, app_controller);
  made.ui_event = std::make_unique<UIEventCoordinator>(*this, app_controller, *ui_state_manager);
  return made;
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  raise();
}

std::shared_ptr<application::UpdateCheckService> MainWindow::_resolve_update_service() {
  std::shared_ptr<application::UpdateCheckService> service;
  try {
    service = app_controller.get_service<application::UpdateCheckService>("update_check_service");
  } catch (...) {
    // The check is optional: whatever its construction throws, the window goes on without it.
    service = nullptr;
  }
  if (!service) logger_.info(LOG_NO_UPDATE_SERVICE);
  return service;
}

void MainWindow::_load_files_from_config() {
  const std::vector<std::string> loaded_files = app_controller.load_files_from_config();
  // With nothing loaded, the tree is not built and the monitoring is left as it is.
  if (loaded_files.empty()) return;
  const auto model = app_controller.get_service<domain::QuarvelAggregate>("quarvel_model");
  const domain::MergedHierarchyPtr hierarchy = model->hierarchy_manager.data();
  const std::optional<std::string> file_type = model->file_manager->file_type;
  handlers.ui_event->current_file_type = file_type;
  handlers.ui_event->cache_bid_data(hierarchy);
  project_view->build_complete_structure(hierarchy, file_type);
  logger_.info(LOG_LOADED_FROM_CONFIG, loaded_files.size());
  _ensure_monitoring_state();
}

void MainWindow::_ensure_monitoring_state() {
  const auto visualization_service =
      app_controller.get_service<application::VisualizationService>("visualization_service");
  const auto data_service = app_controller.get_service<domain::ProjectDataService>("project_data_service");
  // Decides by the data service's present state and not by the paths just returned: monitoring
  // runs with a file loaded and stops with none.
  if (data_service->has_loaded_files()) {
    visualization_service->ensure_database_monitoring();
  } else {
    visualization_service->stop_database_monitoring();
  }
}

void MainWindow::_check_for_updates() {
  const std::shared_ptr<application::UpdateCheckService> service =
      _update_service ? _update_service : _resolve_update_service();
  if (!service) return;
  // Nothing but the program's end waits for the web request. The worker holds the service and
  // the link, never the window itself.
  try {
    // Starting a thread can throw when the system has no resources left; the check is then logged
    // and skipped, and update_check_thread keeps its old value.
    update_check_thread =
        std::make_shared<UpdateCheckThread>([service, link = update_link_] { check_updates(service, link); });
  } catch (const std::exception& error) {
    logger_.error(LOG_UPDATE_NOT_STARTED, error.what());
  }
}

MainWindow::UpdateCheckThread::UpdateCheckThread(std::function<void()> job) {
  std::promise<void> finished;
  finished_ = finished.get_future();
  // The job, with what it holds, is released before the thread's end makes `finished` ready.
  thread_ = std::thread([job = std::move(job), finished = std::move(finished)]() mutable {
    // Stores the value now but makes the future ready only when the thread exits, so its place
    // ahead of job() signals nothing early. An exception leaving the job would end the program,
    // which is why check_updates catches everything.
    finished.set_value_at_thread_exit();
    job();
  });
}

MainWindow::UpdateCheckThread::~UpdateCheckThread() {
  // Destroying a std::thread that is still joinable would call std::terminate.
  if (thread_.joinable()) thread_.detach();
}

// Waits on the future because std::thread::join takes no time limit. After a false return the
// thread is still joinable and the call can be repeated; after a successful join, further calls
// return true at once.
bool MainWindow::UpdateCheckThread::join_for(std::chrono::milliseconds bound) {
  if (!thread_.joinable()) return true;
  if (finished_.wait_for(bound) != std::future_status::ready) return false;
  thread_.join();
  return true;
}

void MainWindow::check_updates(const std::shared_ptr<application::UpdateCheckService>& service,
                               const std::shared_ptr<UpdateLink>& link) {
  try {
    // The request runs without the mutex, so destroying the window never has to wait for the web
    // service.
    auto [update_available, version_info] = service->check_for_updates();
    if (!update_available || !version_info || !version_info->is_object() || version_info->empty()) return;
    // Under the mutex the window cannot be destroyed; once destroyed it is no longer linked.
    const std::lock_guard lock(link->mutex);
    // Emitting from the worker only queues the signal, so the mutex is held briefly and the dialog
    // opens later, outside it.
    if (link->window) emit link->window->update_dialog_requested(std::move(*version_info));
  } catch (...) {
    // Looks the logger up by name because logger_ belongs to a window that may be gone by now.
    support::get_logger(LOGGER_NAME)
        .exception(LOG_UPDATE_CHECK_FAILED, support::exception_message(std::current_exception()));
  }
}

void MainWindow::_show_update_dialog(application::VersionInfo version_info) {
  run_reporting_errors(this, logger_, "_show_update_dialog", [this, &version_info] {
    const std::shared_ptr<application::VisualizationService> service =
        _visualization_service
            ? _visualization_service
            : app_controller.get_service<application::VisualizationService>("visualization_service");
    // Set before the dialog opens and cleared on both ways out; the rethrow below lets
    // run_reporting_errors still see the failure.
    service->set_update_dialog_active(true);
    // The change monitor must not keep its messages back after a dialog that failed.
    try {
      show_update_dialog(this, version_info);
    } catch (...) {
      service->set_update_dialog_active(false);
      throw;
    }
    service->set_update_dialog_active(false);
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (_is_closing) {
    event->accept();
    return;
  }
  // Set before the steps, so a close request arriving while they run is accepted and does not
  // start them a second time.
  _is_closing = true;
  // The coordinator is cleaned up first, before the controller's own clean-up.
  if (handlers.ui_event) run_close_step(logger_, "the UI clean-up", [this] { handlers.ui_event->cleanup(); });
  run_close_step(logger_, "the controller clean-up", [this] { app_controller.cleanup(); });
  run_close_step(logger_, "the quit announcement",
                 [this] { event_bus->publish<infrastructure::ApplicationQuitRequestedEvent>(); });
  QMainWindow::closeEvent(event);
}

}  // namespace quarvel_visualizer::presentation
