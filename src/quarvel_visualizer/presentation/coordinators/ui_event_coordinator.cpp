/*
 * Turns bus events and picks in the tree or sidebar into updates that run in one direction: first
 * the UI state and the model's page selection, then the panels and the viewer, then the menu,
 * whose enable rules read that state. Database loads pass through cache_bid_data, and later bid
 * picks are resolved against the maps it builds, so it has to run before a pick without a path can
 * find its database. No scene is built here: a page pick goes to the visualization service, and
 * the finished scene comes back as an event that is handed to the viewer. The methods share raw
 * pointers to the services until cleanup nulls them.
 */
#include "quarvel_visualizer/presentation/coordinators/ui_event_coordinator.hpp"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <exception>

#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/presentation/components/opengl_viewer.hpp"
#include "quarvel_visualizer/presentation/components/project_tree_view.hpp"
#include "quarvel_visualizer/presentation/components/takeoff_sidebar.hpp"
#include "quarvel_visualizer/presentation/controllers/menu_controller.hpp"
#include "quarvel_visualizer/presentation/handlers/visualization_handler.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"
#include "quarvel_visualizer/presentation/ui_state_manager.hpp"
#include "quarvel_visualizer/presentation/utils/error_reporting.hpp"
#include "quarvel_visualizer/presentation/utils/message_boxes.hpp"
#include "quarvel_visualizer/presentation/utils/qt_text.hpp"
#include "quarvel_visualizer/support/optional_text.hpp"
#include "quarvel_visualizer/visualization/utils/mesh_conversion.hpp"

namespace quarvel_visualizer::presentation {

namespace {

using support::has_text;

constexpr std::string_view LOG_SUBSCRIBED = "Subscribed to %s";
constexpr std::string_view LOG_UNSUBSCRIBED = "Unsubscribed from %s";
constexpr std::string_view LOG_CLEANING_UP = "Cleaning up %d event subscriptions";
constexpr std::string_view LOG_FILE_LOADED = "File loaded: %s (refresh: %s)";
constexpr std::string_view LOG_OFF_GUI_THREAD = "%s called off the GUI thread; ignored";
constexpr std::string_view LOG_BID_LOAD_ERROR = "Error loading bid %s from %s: %s";
constexpr const char* DEFAULT_GEOMETRY_COLOR = "#808080";

// Leaves a disengaged optional alone, which is what lets cleanup run a second time after it has
// reset the maps.
template <class Map>
void empty_if_present(std::optional<Map>& map) {
  if (map && !map->empty()) map->clear();
}

}  // namespace

// Only raw pointers are kept from the looked-up services, so the container must hold them for as
// long as this object uses them. The maps start engaged but empty, because the lookups dereference
// them without a test. Subscribing is left to the constructor body, when the members a reaction
// reads are already set.
UIEventCoordinator::UIEventCoordinator(MainWindow& main_window, application::AppController& app_controller,
                                       UIStateManager& ui_state_manager)
    : main_window(&main_window),
      app_controller(&app_controller),
      ui_state_manager(&ui_state_manager),
      event_bus(app_controller.get_service<application::IEventBus>("event_bus").get()),
      quarvel_model(app_controller.get_service<domain::QuarvelAggregate>("quarvel_model").get()),
      project_operations(
          app_controller.get_service<application::ProjectOperationsService>("project_operations_service").get()),
      visualization_service(
          app_controller.get_service<application::VisualizationService>("visualization_service").get()),
      takeoff_sidebar(main_window.takeoff_sidebar),
      opengl_viewer(main_window.opengl_viewer),
      _bid_data_cache(std::in_place),
      _bid_to_file_map(std::in_place),
      _file_type_map(std::in_place),
      logger_(support::get_logger(LOGGER_NAME)) {
  _setup_event_subscriptions();
}

// A null bus means cleanup has already run and there is nothing left to release. Otherwise the bus
// must still be alive here, since each pair is unsubscribed through it.
UIEventCoordinator::~UIEventCoordinator() {
  if (!event_bus) return;
  for (const EventSubscription& pair : _subscriptions) {
    pair.unsubscribe(*event_bus);
  }
}

void UIEventCoordinator::_setup_event_subscriptions() {
  _subscribe(&UIEventCoordinator::_on_file_loaded);
  _subscribe(&UIEventCoordinator::_on_file_unloaded);
  _subscribe(&UIEventCoordinator::_on_file_selected);
  _subscribe(&UIEventCoordinator::_on_preferences_updated);
  _subscribe(&UIEventCoordinator::_on_native_scene_updated);
}

// Binds the member function to this object's address, so the object must not move while
// subscribed. The pair is stored after the bus has accepted it, and the stored copy is the one
// that cleanup and the destructor later use to unsubscribe.
template <class E>
void UIEventCoordinator::_subscribe(void (UIEventCoordinator::*reaction)(const E&)) {
  EventSubscription pair = subscription(application::EventCallback<E>(this, reaction));
  pair.subscribe(*event_bus);
  _subscriptions.push_back(std::move(pair));
  logger_.debug(LOG_SUBSCRIBED, infrastructure::app_event_name<E>());
}

// Compares the current thread with the one the application object lives in. With no application
// object the answer is false as well, so reactions do nothing before it exists or after it is
// gone.
bool UIEventCoordinator::_on_gui_thread(const char* reaction) const {
  const QCoreApplication* application = QCoreApplication::instance();
  if (application && QThread::currentThread() == application->thread()) return true;
  logger_.error(LOG_OFF_GUI_THREAD, reaction);
  return false;
}

void UIEventCoordinator::set_takeoff_sidebar(TakeoffSidebar* sidebar) {
  if (_cleaned_up) return;
  takeoff_sidebar = sidebar;
  // A sidebar that arrives after a bid was picked would otherwise stay empty until the next pick.
  // No path is passed, so the bid's database is looked up in _bid_to_file_map.
  if (takeoff_sidebar && has_text(ui_state_manager->selected_bid_uid)) {
    _load_takeoff_sidebar(*ui_state_manager->selected_bid_uid);
  }
}

// The new viewer is not given the current scene; it receives its first one with the next scene
// event.
void UIEventCoordinator::set_opengl_viewer(OpenGLMeshViewer* viewer) {
  if (_cleaned_up) return;
  opengl_viewer = viewer;
}

// Needs three things to show a bid: its database path, its cached record and a file type. If one
// of them cannot be found the sidebar is cleared, so it never goes on showing the pages of an
// earlier bid.
void UIEventCoordinator::_load_takeoff_sidebar(const std::string& bid_uid,
                                               const std::optional<std::string>& file_path) {
  if (!takeoff_sidebar) return;
  std::optional<std::string> path = file_path;
  if (!has_text(path)) {
    const auto found = _bid_to_file_map->find(bid_uid);
    if (found != _bid_to_file_map->end()) path = found->second;
  }
  if (!has_text(path)) {
    takeoff_sidebar->clear();
    return;
  }
  domain::BidSummaryPtr bid_data;
  // The key joins path and uid, so bid "7" of database "A" is looked up as "A:7" and cannot be
  // confused with bid "7" of database "B".
  if (const auto cached = _bid_data_cache->find(*path + ":" + bid_uid); cached != _bid_data_cache->end()) {
    bid_data = cached->second;
  }
  // The type recorded for this path wins; the current type is the fallback when the path is
  // unknown or was recorded with an empty type.
  std::optional<std::string> file_type = current_file_type;
  if (const auto found = _file_type_map->find(*path); found != _file_type_map->end() && !found->second.empty()) {
    file_type = found->second;
  }
  if (!bid_data || !has_text(file_type)) {
    takeoff_sidebar->clear();
    return;
  }
  current_file_type = file_type;
  takeoff_sidebar->load_bid(bid_uid, bid_data, *file_type);
}

// The old maps are emptied first and the new ones are built in locals, so an exception during the
// build leaves empty maps rather than records of a hierarchy that has been replaced.
void UIEventCoordinator::cache_bid_data(const domain::MergedHierarchyPtr& hierarchy) {
  if (_cleaned_up) return;
  empty_if_present(_bid_data_cache);
  empty_if_present(_bid_to_file_map);
  empty_if_present(_file_type_map);
  support::OrderedMap<std::string, domain::BidSummaryPtr> cache;
  std::unordered_map<std::string, std::string> bid_to_file;
  std::unordered_map<std::string, std::string> file_types;

  // A named empty list gives both branches of the conditional an lvalue, so the reference binds to
  // the hierarchy's own list without copying it. It is static and const, so the calls can share
  // it.
  static const std::vector<domain::LoadedFileEntry> no_files;
  const auto& loaded_files = hierarchy && hierarchy->loaded_files ? *hierarchy->loaded_files : no_files;
  for (const domain::LoadedFileEntry& entry : loaded_files) {
    const std::string& file_path = entry.file_path;
    if (!file_path.empty()) file_types.insert_or_assign(file_path, entry.file_type);
    const auto register_bid = [&](const domain::BidSummaryPtr& bid) {
      // An empty uid is skipped because handle_bid_selection reads it as "nothing picked", so such
      // a bid could never be selected.
      if (!bid || bid->uid.empty()) return;
      cache.insert_or_assign(file_path + ":" + bid->uid, bid);
      // When two databases hold the same uid, the later one wins here, while the cache keeps both.
      // With bid "7" in "A" and then "B", the cache has "A:7" and "B:7" but this map gives "B", so
      // a caller that means "A" has to pass the path.
      bid_to_file.insert_or_assign(bid->uid, file_path);
    };
    if (entry.bid_projects) {
      for (const auto& [project_uid, project] : *entry.bid_projects) {
        if (!project) continue;
        for (const domain::BidSummaryPtr& bid : project->bids) register_bid(bid);
      }
    }
    // Orphans are registered after the project bids, so an orphan with the same uid in the same
    // database replaces the project's record.
    if (entry.orphan_bids) {
      for (const domain::BidSummaryPtr& bid : *entry.orphan_bids) register_bid(bid);
    }
  }

  _bid_data_cache = std::move(cache);
  _bid_to_file_map = std::move(bid_to_file);
  _file_type_map = std::move(file_types);
  // Counts databases, not bids: one that holds no bids still keeps the monitoring on.
  _has_loaded_files = !loaded_files.empty();
  _update_monitoring_state();
}

void UIEventCoordinator::cleanup() {
  logger_.info(LOG_CLEANING_UP, _subscriptions.size());
  // Unsubscribing has to come before the pointers are nulled, because the reactions use them
  // without testing _cleaned_up. On a repeated call the list is empty, so the null bus is not
  // dereferenced.
  for (const EventSubscription& pair : _subscriptions) {
    pair.unsubscribe(*event_bus);
    logger_.debug(LOG_UNSUBSCRIBED, pair.event_name);
  }
  _subscriptions.clear();
  // Set before the panels are torn down, so a selection callback raised during that work returns
  // at once instead of reading maps that are gone.
  _cleaned_up = true;
  for (auto* map : {&_bid_to_file_map, &_file_type_map}) {
    empty_if_present(*map);
    map->reset();
  }
  empty_if_present(_bid_data_cache);
  _bid_data_cache.reset();
  // The viewer and sidebar are cleaned up while their pointers are still held; once these are
  // null, a second call passes over both blocks.
  if (opengl_viewer) {
    logger_.debug("Cleaning up OpenGL viewer resources");
    opengl_viewer->cleanup();
  }
  if (takeoff_sidebar) {
    logger_.debug("Cleaning up takeoff sidebar resources");
    takeoff_sidebar->cleanup();
  }
  main_window = nullptr;
  app_controller = nullptr;
  ui_state_manager = nullptr;
  event_bus = nullptr;
  quarvel_model = nullptr;
  project_operations = nullptr;
  visualization_service = nullptr;
  takeoff_sidebar = nullptr;
  opengl_viewer = nullptr;
  logger_.info("UIEventCoordinator cleanup complete");
}

// ---- selection --------------------------------------------------------------------------------

void UIEventCoordinator::handle_bid_selection(const std::string& bid_uid,
                                              const std::optional<std::string>& file_path,
                                              const std::optional<std::string>& file_type) {
  if (_cleaned_up || !_on_gui_thread("handle_bid_selection")) return;
  domain::PageSelectionService& page_selection = quarvel_model->page_selection;
  // Undoing a pick clears the selection, viewer and sidebar, but leaves the file manager's active
  // database as it is.
  if (bid_uid.empty()) {
    ui_state_manager->update_bid_selection(std::nullopt);
    ui_state_manager->set_database_selected(false);
    page_selection.clear_selection();
    _clear_viewer();
    if (takeoff_sidebar) takeoff_sidebar->clear();
    _update_export_menu_state();
    ui_state_manager->selected_file_path.reset();
    current_file_type.reset();
    return;
  }

  // The caller's path takes precedence over the map, which can name only one database per uid.
  std::optional<std::string> resolved_file_path;
  if (has_text(file_path)) {
    resolved_file_path = file_path;
  } else if (const auto found = _bid_to_file_map->find(bid_uid); found != _bid_to_file_map->end()) {
    resolved_file_path = found->second;
  }
  // The type is looked up by the resolved path, so a path given by the caller also decides which
  // database's type is used.
  std::optional<std::string> resolved_file_type;
  if (has_text(file_type)) {
    resolved_file_type = file_type;
  } else if (has_text(resolved_file_path)) {
    if (const auto found = _file_type_map->find(*resolved_file_path); found != _file_type_map->end()) {
      resolved_file_type = found->second;
    }
  }
  if (has_text(resolved_file_path)) ui_state_manager->selected_file_path = resolved_file_path;
  ui_state_manager->update_bid_selection(bid_uid);
  // The previous bid's pages and scene are dropped before the load, so none of the early returns
  // below can leave them selected or on view.
  page_selection.clear_selection();
  ui_state_manager->update_page_selection({});
  _clear_viewer();

  // The picked bid's database becomes the active one, whichever was active before.
  domain::FileManager& file_manager = *quarvel_model->file_manager;
  // Set before the load and not rolled back, so the picked database remains the active one even
  // when its bid fails to load.
  if (has_text(resolved_file_path)) file_manager.current_file_path = resolved_file_path;
  if (has_text(resolved_file_type)) {
    file_manager.file_type = resolved_file_type;
    current_file_type = resolved_file_type;
  }
  const auto model = app_controller->get_service<domain::QuarvelAggregate>("quarvel_model");

  // On every early return the sidebar is emptied, so that no page of the previous bid can still
  // be picked or exported.
  const auto drop_previous_bid = [this] {
    if (takeoff_sidebar) takeoff_sidebar->clear();
    _update_export_menu_state();
  };
  if (!has_text(resolved_file_path)) {
    drop_previous_bid();
    return;
  }
  bool loaded = false;
  // The two failures differ: an exception is logged and reported in a box, while a false result
  // only empties the sidebar and refreshes the menu, without a message.
  try {
    loaded = project_operations->load_bid(bid_uid, resolved_file_path);
  } catch (const std::exception& error) {
    logger_.error(LOG_BID_LOAD_ERROR, bid_uid, *resolved_file_path, error.what());
    drop_previous_bid();
    _report_bid_load_error(*resolved_file_path, error.what());
    return;
  }
  if (!loaded) {
    drop_previous_bid();
    return;
  }
  _update_export_menu_state();
  // Comes after load_bid, since the sidebar's takeoff counts are worked out from the model that
  // the load works on.
  _load_takeoff_sidebar(bid_uid, resolved_file_path);
  if (takeoff_sidebar) {
    takeoff_sidebar->update_takeoff_counts(*model);
    // No scene is requested here directly; the first page's scene follows from selecting that page
    // in the sidebar. A bid without pages gives no uid, and then nothing is selected.
    const std::optional<std::string> first_page = takeoff_sidebar->get_first_page_uid();
    if (has_text(first_page)) takeoff_sidebar->restore_selection({*first_page});
  }
}

void UIEventCoordinator::_report_bid_load_error(const std::string& file_path, const std::string& error) {
  // Posted, so that no modal loop runs inside the tree's signal: a pick handled in that loop
  // would be overwritten by this one once the box closed.
  QWidget* window = main_window;
  // The posted task captures the window, the logger and the text, but not this object, which may
  // be cleaned up before the task runs. The window is also the timer's context, so Qt drops the
  // task if the window is destroyed first.
  support::Logger* logger = &logger_;
  const QString text = QStringLiteral("Failed to load bid from ") + to_qstring(file_path) + QStringLiteral(":\n") +
                       to_qstring(error);
  QTimer::singleShot(0, window, [window, logger, text] {
    run_reporting_errors(window, *logger, "the bid load report", [&] {
      show_message(window, QMessageBox::Warning, QStringLiteral("Error Loading Bid"), text);
    });
  });
}

// An empty list is a real change here, unlike in handle_page_double_click: it means that the last
// selected page was deselected.
void UIEventCoordinator::handle_page_selection(const std::vector<std::string>& page_uids) {
  if (_cleaned_up || !_on_gui_thread("handle_page_selection")) return;
  if (page_uids.empty()) {
    _handle_empty_page_selection();
  } else {
    _handle_normal_page_selection(page_uids);
  }
}

void UIEventCoordinator::_handle_normal_page_selection(const std::vector<std::string>& page_uids) {
  // select_pages may return fewer pages than it was given, so its result, not the request, goes to
  // the UI state and the service. If "p1" and "p2" are picked and only "p1" comes back, the
  // selection and the scene are both for "p1".
  const std::vector<std::string> selected = quarvel_model->page_selection.select_pages(page_uids);
  ui_state_manager->update_page_selection(selected);
  visualization_service->update_realtime_page_selection(selected);
  // Runs after the UI state has the new pages, because the Export entries are enabled from them.
  _update_export_menu_state();
}

void UIEventCoordinator::_handle_empty_page_selection() {
  ui_state_manager->update_page_selection({});
  quarvel_model->page_selection.clear_selection();
  if (takeoff_sidebar) takeoff_sidebar->clear_selection();
  // Passing an empty list makes the service publish an empty scene, which is how the viewer loses
  // the old pages; it is not cleared directly here.
  visualization_service->update_realtime_page_selection({});
  _update_export_menu_state();
}

// Selects the pages as a normal pick does, but hands the scene to the window's visualization
// handler instead of the realtime update. That handler must be set by the time a page can be
// double-clicked.
void UIEventCoordinator::handle_page_double_click(const std::vector<std::string>& page_uids) {
  if (_cleaned_up || !_on_gui_thread("handle_page_double_click")) return;
  if (page_uids.empty()) return;
  const std::vector<std::string> selected = quarvel_model->page_selection.select_pages(page_uids);
  ui_state_manager->update_page_selection(selected);
  _update_export_menu_state();
  main_window->handlers.visualization->visualize_pages(selected);
}

// ---- event reactions --------------------------------------------------------------------------

void UIEventCoordinator::_on_file_loaded(const infrastructure::FileLoadedEvent& event) {
  if (!_on_gui_thread("_on_file_loaded")) return;
  logger_.info(LOG_FILE_LOADED, event.file_path, event.is_refresh);
  // Selections are reset before the tree is rebuilt, since the uids they hold may be absent from
  // the new hierarchy.
  ui_state_manager->reset_selections();
  _update_ui_after_file_load(event.is_refresh);
  _update_export_menu_state();
}

// The type and the maps are renewed before the tree is built from the same hierarchy, so a bid
// picked in the new tree is resolved against matching entries.
void UIEventCoordinator::_update_ui_after_file_load(bool is_refresh) {
  const auto model = app_controller->get_service<domain::QuarvelAggregate>("quarvel_model");
  const domain::MergedHierarchyPtr hierarchy = model->hierarchy_manager.data();
  const std::optional<std::string> file_type = model->file_manager->file_type;
  current_file_type = file_type;
  cache_bid_data(hierarchy);
  if (takeoff_sidebar) takeoff_sidebar->clear();
  if (main_window->project_view) {
    main_window->project_view->build_complete_structure(hierarchy, file_type);
    // Only a refresh also drops the tree's own selection; an ordinary load leaves it as
    // build_complete_structure set it.
    if (is_refresh) main_window->project_view->clear_selection();
  }
}

void UIEventCoordinator::_on_file_unloaded(const infrastructure::FileUnloadedEvent&) {
  if (!_on_gui_thread("_on_file_unloaded")) return;
  logger_.info("File unloaded - updating UI");
  domain::FileManager& file_manager = *quarvel_model->file_manager;
  ui_state_manager->reset_selections();
  ui_state_manager->set_database_selected(false);
  quarvel_model->page_selection.clear();
  // A path still held by the file manager means that other databases remain loaded, so the tree is
  // rebuilt from what is left. Otherwise the whole view is reset.
  if (has_text(file_manager.current_file_path)) {
    logger_.info("Remaining files detected - rebuilding tree view");
    const domain::MergedHierarchyPtr hierarchy = quarvel_model->hierarchy_manager.data();
    current_file_type = file_manager.file_type;
    cache_bid_data(hierarchy);
    if (main_window->project_view) main_window->project_view->build_complete_structure(hierarchy, current_file_type);
    if (takeoff_sidebar) takeoff_sidebar->clear();
    _clear_viewer();
  } else {
    logger_.info("No remaining files - resetting UI");
    if (main_window->project_view) main_window->project_view->reset();
    if (takeoff_sidebar) takeoff_sidebar->clear();
    _clear_viewer();
    // This branch does not go through cache_bid_data, which sets the flag and adjusts the
    // monitoring in the other one, so both are done here. The flag comes first because
    // _update_monitoring_state reads it.
    _has_loaded_files = false;
    _update_monitoring_state();
  }
  _update_export_menu_state();
}

void UIEventCoordinator::_on_file_selected(const infrastructure::FileSelectedEvent& event) {
  if (!_on_gui_thread("_on_file_selected")) return;
  ui_state_manager->reset_selections();
  // Only a database root counts as a selected database. For another kind of node the flag is
  // false, and the menu update below then disables "Open...", "Refresh Database" and "Close".
  ui_state_manager->set_database_selected(event.is_database_root, event.file_path);
  quarvel_model->page_selection.clear_selection();
  if (takeoff_sidebar) takeoff_sidebar->clear();
  _clear_viewer();
  _update_export_menu_state();
}

void UIEventCoordinator::_on_preferences_updated(const infrastructure::PreferencesUpdatedEvent& event) {
  if (!_on_gui_thread("_on_preferences_updated")) return;
  // The UI state takes in the new preferences before a scene is requested. Only a colour mode
  // change asks for one, with the pages already selected; other settings leave the scene as it is.
  ui_state_manager->update_from_config();
  if (event.setting == "color_mode") {
    visualization_service->update_realtime_page_selection(quarvel_model->page_selection.get_selected_pages());
  }
}

void UIEventCoordinator::_on_native_scene_updated(const infrastructure::NativeSceneUpdatedEvent& event) {
  if (!_on_gui_thread("_on_native_scene_updated")) return;
  if (!opengl_viewer) return;
  // Views into the event's own geometries, which the publisher keeps for the call: nothing of the
  // scene is copied or kept here.
  CoordinateViews vertices;
  // The four lists run in parallel: entry i of each belongs to geometry i, so each pass of the
  // loop must add exactly one entry to every list, even when a value is missing.
  CoordinateViews normals;
  IndexViews indices;
  QVariantList colors;
  // Without geometries the lists stay empty and are still applied, so the viewer is called for an
  // empty scene too.
  if (event.geometries) {
    const std::size_t count = event.geometries->size();
    vertices.reserve(count);
    normals.reserve(count);
    indices.reserve(count);
    colors.reserve(static_cast<qsizetype>(count));
    for (const visualization::SceneGeometry& geometry : *event.geometries) {
      vertices.emplace_back(geometry.vertices);
      normals.emplace_back(geometry.normals);
      indices.emplace_back(geometry.faces);
      // A geometry without a colour still gets an entry: an empty colour with opacity 0.5 becomes
      // "#808080" with opacity 0.5. Skipping it would shift the colours of the geometries after
      // it.
      colors.push_back(QVariantMap{
          {QStringLiteral("color"), geometry.color.empty() ? QString::fromLatin1(DEFAULT_GEOMETRY_COLOR)
                                                           : to_qstring(geometry.color)},
          {QStringLiteral("opacity"), geometry.opacity}});
    }
  }
  // The viewer must finish reading the views before it returns, because they point into storage
  // that is only kept for the duration of the event.
  opengl_viewer->apply_mesh_views(vertices, normals, indices, colors);
}

// Runs after every rebuild of the maps, so ensure_database_monitoring is also called when
// monitoring is already on.
void UIEventCoordinator::_update_monitoring_state() {
  if (_has_loaded_files) {
    visualization_service->ensure_database_monitoring();
  } else {
    visualization_service->stop_database_monitoring();
  }
}

// Tests both pointers, since the window is null after cleanup and may not have its menu controller
// yet.
void UIEventCoordinator::_update_export_menu_state() {
  if (main_window && main_window->menu_controller) main_window->menu_controller->update_menu_states();
}

void UIEventCoordinator::_clear_viewer() {
  if (opengl_viewer) opengl_viewer->clear_scene();
}

}  // namespace quarvel_visualizer::presentation
