#pragma once

// The event hub of the main window: it reacts to the five application events (a database loaded,
// unloaded or picked, a preference changed, a scene built) by bringing the panels, the viewer, the
// menus and the database monitoring up to date, and its three selection operations are the
// callbacks of the Bids tree and the pages sidebar. It keeps three maps, rebuilt from the merged
// hierarchy, that trace a picked bid to its database, that database's file type and the bid's
// record. Everything runs on the GUI thread; a reaction called on another thread logs the wiring
// fault and touches nothing.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quarvel_visualizer/application/app_controller.hpp"
#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/domain/entities/hierarchy_records.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/presentation/coordinators/event_coordinator.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"

namespace quarvel_visualizer::domain {
class QuarvelAggregate;
}
namespace quarvel_visualizer::application {
class ProjectOperationsService;
class VisualizationService;
}  // namespace quarvel_visualizer::application

namespace quarvel_visualizer::presentation {

class MainWindow;
class UIStateManager;
class TakeoffSidebar;
class OpenGLMeshViewer;

class UIEventCoordinator {
 public:
  static constexpr const char* LOGGER_NAME = "quarvel_visualizer.presentation.coordinators.ui_event_coordinator";

  // Takes the event bus, the model, the project operations and the visualization service from the
  // controller (a missing one throws the container's "Service '...' not found"), the window's
  // sidebar and viewer when it already has them, and subscribes the five reactions at once.
  UIEventCoordinator(MainWindow& main_window, application::AppController& app_controller,
                     UIStateManager& ui_state_manager);
  // Releases what `cleanup` has not, without a log line: the bus holds the reactions by address.
  ~UIEventCoordinator();
  UIEventCoordinator(const UIEventCoordinator&) = delete;
  UIEventCoordinator& operator=(const UIEventCoordinator&) = delete;

  // Stores the sidebar (null for none); with a bid selected in the UI state it shows that bid.
  void set_takeoff_sidebar(TakeoffSidebar* sidebar);
  void set_opengl_viewer(OpenGLMeshViewer* viewer);
  // Replaces the three maps by those of `hierarchy` (null: nothing loaded), sets whether any
  // database is loaded and starts or stops the database monitoring to match. Logs nothing and
  // leaves `current_file_type` alone.
  void cache_bid_data(const domain::MergedHierarchyPtr& hierarchy);
  // Unsubscribes, releases the maps, cleans up the viewer and the sidebar and drops every
  // reference; afterwards every operation returns at once. Harmless when repeated.
  void cleanup();

  // The Bids tree's bid callback: an empty uid undoes the pick. A picked bid's database becomes
  // the active one, the bid is loaded, the sidebar shows its pages and its first page is selected,
  // so that page's scene is on view before this returns. A read error of the database is logged,
  // the sidebar emptied, and "Error Loading Bid" shown once the tree's signal has returned.
  void handle_bid_selection(const std::string& bid_uid, const std::optional<std::string>& file_path = std::nullopt,
                            const std::optional<std::string>& file_type = std::nullopt);
  // The sidebar's selection callback: the pages that can be shown become the selection and their
  // scene is published; an empty list empties selection and viewer.
  void handle_page_selection(const std::vector<std::string>& page_uids);
  // A double-clicked page goes to the visualization handler; an empty list changes nothing.
  void handle_page_double_click(const std::vector<std::string>& page_uids);

  void _load_takeoff_sidebar(const std::string& bid_uid, const std::optional<std::string>& file_path = std::nullopt);
  void _handle_normal_page_selection(const std::vector<std::string>& page_uids);
  void _handle_empty_page_selection();

  void _on_file_loaded(const infrastructure::FileLoadedEvent& event);
  void _on_file_unloaded(const infrastructure::FileUnloadedEvent& event);
  void _on_file_selected(const infrastructure::FileSelectedEvent& event);
  void _on_preferences_updated(const infrastructure::PreferencesUpdatedEvent& event);
  void _on_native_scene_updated(const infrastructure::NativeSceneUpdatedEvent& event);
  void _update_ui_after_file_load(bool is_refresh);
  void _update_monitoring_state();
  void _update_export_menu_state();
  void _clear_viewer();

  // Null after `cleanup`.
  MainWindow* main_window;
  application::AppController* app_controller;
  UIStateManager* ui_state_manager;
  application::IEventBus* event_bus;
  domain::QuarvelAggregate* quarvel_model;
  application::ProjectOperationsService* project_operations;
  application::VisualizationService* visualization_service;
  TakeoffSidebar* takeoff_sidebar = nullptr;
  OpenGLMeshViewer* opengl_viewer = nullptr;
  // Key "<file path>:<bid uid>"; the hierarchy's own records. None after `cleanup`.
  std::optional<support::OrderedMap<std::string, domain::BidSummaryPtr>> _bid_data_cache;
  std::optional<std::unordered_map<std::string, std::string>> _bid_to_file_map;
  std::optional<std::unordered_map<std::string, std::string>> _file_type_map;
  std::optional<std::string> current_file_type;
  bool _has_loaded_files = false;
  std::vector<EventSubscription> _subscriptions;

 private:
  void _setup_event_subscriptions();
  template <class E>
  void _subscribe(void (UIEventCoordinator::*reaction)(const E&));
  // False, after logging the wiring fault, when called off the GUI thread.
  bool _on_gui_thread(const char* reaction) const;
  void _report_bid_load_error(const std::string& file_path, const std::string& error);
  bool _cleaned_up = false;

  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::presentation
