/*
 * Builds meshes from the takeoffs of the selected pages and publishes them as one scene, then
 * publishes again when the takeoff data changes. Page requests and change notices take different
 * routes but end in the same pair of calls, _build_mesh_payload followed by _publish_native_scene.
 * A change notice travels from the monitor's callback through a queued signal to _on_file_changed,
 * which has the bid re-read and narrows the selection to the pages that can still be shown.
 * _monitoring_active ties the two together: it makes a repeated start harmless and lets a notice
 * that arrives after a stop be dropped.
 */
#include "quarvel_visualizer/application/services/visualization_service.hpp"

#include <QWidget>

#include <algorithm>
#include <exception>
#include <utility>

#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/support/optional_text.hpp"
#include "quarvel_visualizer/visualization/utils/mesh_conversion.hpp"

namespace quarvel_visualizer::application {

namespace {

using infrastructure::AppEvents;

}  // namespace

VisualizationService::VisualizationService(domain::QuarvelAggregate& quarvel_model,
                                           domain::ConfigAggregate& config_model,
                                           StatisticsQueryService& stats_service,
                                           domain::ProjectDataService& project_data_service,
                                           ProjectOperationsService& project_operations_service,
                                           IEventBus& event_bus,
                                           std::shared_ptr<infrastructure::NamedEvents> named_events)
    : quarvel_model(quarvel_model),
      config_model(config_model),
      stats_service(stats_service),
      project_data(project_data_service),
      project_operations(project_operations_service),
      event_bus(event_bus),
      logger_(support::get_logger("quarvel_visualizer.application.services.visualization_service")),
      _change_notifier(std::make_unique<FileChangeNotifier>()),
      _transaction_monitor(std::make_unique<infrastructure::TransactionMonitor>(std::move(named_events))) {
  // Queued also when emitted on the GUI thread: the refresh never runs inside the emitter.
  QObject::connect(_change_notifier.get(), &FileChangeNotifier::file_changed, _change_notifier.get(),
                   [this] { _on_file_changed(); }, Qt::QueuedConnection);
}

VisualizationService::~VisualizationService() {
  // The callback given to the monitor captures this, so the monitor has to go while the members it
  // reaches still exist. The notifier is destroyed later with the other members, and Qt then
  // discards any file_changed delivery still queued for it.
  _transaction_monitor.reset();
}

VisualizationResultDto VisualizationService::visualize_pages(const VisualizationRequestDto& request) {
  const std::vector<std::string> selected_page_uids = request.page_uids;
  const domain::CollectedTakeoffsDto collected = project_data.collect_takeoffs_for_pages(selected_page_uids);
  // With five requested uids of which three come back as valid, page_count is 3; with none valid
  // it is 5. Both operands are const vectors, so the reference binds to one of the two locals
  // without a copy.
  const std::vector<std::string>& counted =
      collected.valid_page_uids.empty() ? selected_page_uids : collected.valid_page_uids;
  _publish_native_scene(_build_mesh_payload(collected.takeoffs));
  // Tried on every request and returns at once when monitoring already runs. An exception while
  // collecting, building or publishing leaves before this line, so that request starts no
  // monitoring.
  _start_file_monitoring();
  return VisualizationResultDto{.success = true, .page_count = static_cast<int>(counted.size())};
}

void VisualizationService::update_realtime_page_selection(const std::vector<std::string>& page_uids) {
  _refresh_native_scene_for_selection(page_uids);
}

void VisualizationService::ensure_database_monitoring() {
  _start_file_monitoring();
}

void VisualizationService::stop_database_monitoring() {
  _stop_file_monitoring();
}

void VisualizationService::close_realtime_visualization() {
  logger_.debug("Stopping native visualization monitoring");
  _stop_file_monitoring();
}

void VisualizationService::cleanup() {
  close_realtime_visualization();
  _transaction_monitor->cleanup();
}

void VisualizationService::set_update_dialog_active(bool active) {
  _transaction_monitor->set_update_dialog_active(active);
}

void VisualizationService::set_message_parent(QObject* parent) {
  // The null test has to come first. Qt sets the widget flag only for QWidget objects, which is
  // what makes the unchecked static_cast below valid.
  if (!parent || !parent->isWidgetType()) return;
  _transaction_monitor->set_message_parent(static_cast<QWidget*>(parent));
}

void VisualizationService::_refresh_native_scene_for_selection(const std::vector<std::string>& page_uids) {
  domain::BidTakeoffs takeoffs;
  // With no pages the takeoffs stay empty but are still published; an early return here would
  // leave the former scene on view.
  if (!page_uids.empty()) takeoffs = project_data.collect_takeoffs_for_pages(page_uids).takeoffs;
  _publish_native_scene(_build_mesh_payload(takeoffs));
}

VisualizationService::MeshPayload VisualizationService::_build_mesh_payload(
    const domain::BidTakeoffs& takeoffs) const {
  // Skips the mesh builder only; the callers still publish the empty payload.
  if (takeoffs.empty()) return {};
  const domain::BidConditions no_conditions;
  // The copied pointer keeps the conditions alive for the whole build, even if the model is given
  // another set meanwhile. When the model holds none, the empty local set takes their place.
  const std::shared_ptr<domain::BidConditions> conditions = quarvel_model.bid_conditions;
  // The colour mode is read at every build, so that a change applies to the next scene.
  visualization::MeshBuildResult built = visualization::process_takeoffs_to_meshes(
      conditions ? *conditions : no_conditions, takeoffs, {.color_mode = config_model.color_mode()});
  return {std::move(built.meshes), std::move(built.mesh_colors)};
}

void VisualizationService::_publish_native_scene(MeshPayload payload) {
  // The viewer takes the meshes' own axes.
  visualization::SceneConversion scene =
      visualization::convert_meshes_to_geometries(payload.meshes, payload.mesh_colors, false);
  // The meshes go before the viewer copies the scene: held through the delivery, they would
  // raise the peak memory of a large bid by their whole size.
  payload = {};
  // Only scene.geometries is moved from, so scene.bounds may be read in the same argument list
  // whatever the order of evaluation. Subscribers get the geometries behind a pointer to const.
  event_bus.publish<AppEvents::NATIVE_SCENE_UPDATED>(
      std::make_shared<const infrastructure::SceneGeometries>(std::move(scene.geometries)), scene.bounds);
}

void VisualizationService::_start_file_monitoring() {
  // A second start would hand the monitor another callback, so the flag is tested before anything
  // else.
  if (_monitoring_active) return;
  if (!project_data.has_loaded_files()) return;
  // The path only gates the start: the monitor follows the takeoff application as a whole.
  if (!support::has_text(quarvel_model.file_manager->current_file_path)) return;
  if (!_transaction_monitor->is_available()) {
    logger_.warning("Transaction monitoring not available");
    return;
  }
  // The flag is set only once the monitor reports success. After a failure it stays false, and the
  // next request or ensure_database_monitoring call tries again.
  if (_transaction_monitor->start_monitoring([this] { _notify_monitored_file_change(); })) {
    _monitoring_active = true;
    logger_.info("Using event-based transaction monitoring");
  } else {
    logger_.warning("Failed to start event-based transaction monitoring");
  }
}

void VisualizationService::_stop_file_monitoring() {
  _transaction_monitor->stop_monitoring();
  // Cleared so that a file_changed already queued finds monitoring off in
  // _handle_monitored_file_change and publishes nothing.
  _monitoring_active = false;
}

void VisualizationService::_notify_monitored_file_change() {
  // Runs on the monitor's thread, so it must not touch the model or the selection; the queued
  // connection moves the work to the notifier's thread.
  emit _change_notifier->file_changed();
}

void VisualizationService::_on_file_changed() {
  // Qt does not support exceptions that leave a slot called from its event loop, so everything is
  // caught here. If the refresh throws before it publishes, the last scene stays on view.
  try {
    _handle_monitored_file_change();
  } catch (...) {
    logger_.exception("Exception in transaction monitor callback: %s", support::exception_message(std::current_exception()));
  }
}

void VisualizationService::_handle_monitored_file_change() {
  // A notice emitted before monitoring was stopped.
  if (!_monitoring_active) return;
  domain::PageSelectionService& selection = quarvel_model.page_selection;
  // Copied by value before the refresh, because loading a bid clears the page selection. When the
  // refresh fails or leaves no current bid, the method returns without publishing.
  const std::vector<std::string> current_selection = selection.get_selected_pages();
  if (!project_operations.refresh_current_bid() || !support::has_text(quarvel_model.current_bid_uid)) return;

  domain::BidTakeoffs takeoffs;
  if (!current_selection.empty()) {
    // Keeps the order of the selection: from pages A, B and C, with B no longer showable, A and C
    // remain. If none remain, the selection is cleared and the empty scene goes out.
    std::vector<std::string> surviving;
    std::copy_if(current_selection.begin(), current_selection.end(), std::back_inserter(surviving),
                 [this](const std::string& uid) { return project_data.can_visualize_page(uid); });
    if (surviving.empty()) {
      selection.clear_selection();
    } else {
      // Selecting comes first, since the takeoffs on the next line are gathered from the selection
      // just set.
      selection.select_pages(surviving);
      takeoffs = _filter_visible_takeoffs(selection.get_all_selected_takeoffs());
    }
  }
  _publish_native_scene(_build_mesh_payload(takeoffs));
}

// Copies the pointers of the visible takeoffs in their given order and leaves the input as it is.
// Every entry is dereferenced, so none may be null. Without conditions in the model, visibility is
// tested against an empty set.
domain::BidTakeoffs VisualizationService::_filter_visible_takeoffs(const domain::BidTakeoffs& takeoffs) const {
  const domain::BidConditions no_conditions;
  const std::shared_ptr<domain::BidConditions> held = quarvel_model.bid_conditions;
  const domain::BidConditions& conditions = held ? *held : no_conditions;
  domain::BidTakeoffs visible;
  std::copy_if(takeoffs.begin(), takeoffs.end(), std::back_inserter(visible), [&](const domain::TakeoffPtr& t) {
    return domain::ProjectDataService::_is_takeoff_visible(*t, conditions);
  });
  return visible;
}

}  // namespace quarvel_visualizer::application
