#pragma once

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "quarvel_visualizer/application/dtos/visualization_dto.hpp"
#include "quarvel_visualizer/application/interfaces/i_event_bus.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/monitoring/transaction_monitor.hpp"
#include "quarvel_visualizer/infrastructure/platform/named_events.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"

namespace quarvel_visualizer::application {

// Carries commit notices from the monitor's worker to the GUI thread: `file_changed` is emitted
// on the worker and delivered, queued, where the notifier lives.
class FileChangeNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 signals:
  void file_changed();
};

// Turns the selected pages of the current bid into a 3D scene, published as NATIVE_SCENE_UPDATED
// (an empty page list or no visible takeoff publishes the empty scene), and keeps that scene in
// step with the takeoff application: while databases are loaded it runs the change monitor, and
// after each commit it re-reads the current bid and publishes again, on the GUI thread. Every
// operation runs on the GUI thread; nothing is cached between scenes. A collaborator's failure
// (model, mesh build, a subscriber) reaches the caller unchanged; the service reports none of its
// own.
class VisualizationService {
 public:
  // Creates the monitor, on the system's named events unless a layer is given, and the notifier,
  // which belongs to the calling (GUI) thread.
  VisualizationService(domain::QuarvelAggregate& quarvel_model, domain::ConfigAggregate& config_model,
                       StatisticsQueryService& stats_service, domain::ProjectDataService& project_data_service,
                       ProjectOperationsService& project_operations_service, IEventBus& event_bus,
                       std::shared_ptr<infrastructure::NamedEvents> named_events = nullptr);
  // Stops the monitor, waiting for its worker, before the notifier it emits on goes.
  virtual ~VisualizationService();
  VisualizationService(const VisualizationService&) = delete;
  VisualizationService& operator=(const VisualizationService&) = delete;

  // Publishes the scene of the request's pages and starts monitoring when it can. Always
  // `success`; `page_count` counts the requested uids that gave a visible takeoff (duplicates
  // too), or all requested uids when none did. Virtual because the orchestrator also reports a
  // result that failed, which a service standing in for this one may give.
  virtual VisualizationResultDto visualize_pages(const VisualizationRequestDto& request);
  // Publishes the scene of these pages; the model's selection is neither read nor changed.
  void update_realtime_page_selection(const std::vector<std::string>& page_uids);
  // Starts monitoring unless it runs, no database is loaded or no database is current.
  void ensure_database_monitoring();
  // Stops monitoring; the monitor is asked to stop even when it is not running.
  void stop_database_monitoring();
  // Stops monitoring; the scene last published stays on view.
  void close_realtime_visualization();
  // Stops monitoring and cleans the monitor up (its events closed, its messages dropped); any
  // number of times.
  void cleanup();
  // While the Update dialog is open the monitor holds its messages back.
  void set_update_dialog_active(bool active);
  // The parent of the monitor's message boxes; anything but a widget (null included) is ignored.
  void set_message_parent(QObject* parent);

  domain::QuarvelAggregate& quarvel_model;
  domain::ConfigAggregate& config_model;
  StatisticsQueryService& stats_service;
  domain::ProjectDataService& project_data;
  ProjectOperationsService& project_operations;
  IEventBus& event_bus;

 private:
  struct MeshPayload {
    std::vector<visualization::MeshData> meshes;
    visualization::MeshColors mesh_colors;
  };

  void _refresh_native_scene_for_selection(const std::vector<std::string>& page_uids);
  MeshPayload _build_mesh_payload(const domain::BidTakeoffs& takeoffs) const;
  // Converts the meshes, drops them, and publishes the scene.
  void _publish_native_scene(MeshPayload payload);
  void _start_file_monitoring();
  void _stop_file_monitoring();
  // The monitor's callback, on its worker thread: emits `file_changed` and nothing else.
  void _notify_monitored_file_change();
  // The slot of `file_changed`, on the GUI thread; catches and logs whatever the refresh throws.
  void _on_file_changed();
  void _handle_monitored_file_change();
  domain::BidTakeoffs _filter_visible_takeoffs(const domain::BidTakeoffs& takeoffs) const;

  support::Logger& logger_;
  // Declared before the monitor, so that the monitor, whose worker emits on it, goes first.
  std::unique_ptr<FileChangeNotifier> _change_notifier;
  std::unique_ptr<infrastructure::TransactionMonitor> _transaction_monitor;
  bool _monitoring_active = false;
};

}  // namespace quarvel_visualizer::application
