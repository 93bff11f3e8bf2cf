/*
 * Unloads a database in a fixed order: close the realtime view, unload through the loading
 * service, then announce the result on the event bus. A failure after the view was closed leads to
 * an attempt to resume monitoring.
 */
#include "quarvel_visualizer/application/orchestrators/file_orchestrator.hpp"

#include <exception>

#include "quarvel_visualizer/application/orchestrators/visualization_orchestrator.hpp"
#include "quarvel_visualizer/application/services/file_loading_service.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::application {

namespace {

// Reads the model's file manager afresh at each call, so a check after a failed unload sees what
// that attempt left behind.
bool has_current_file(const domain::QuarvelAggregate& model) {
  return support::has_text(model.file_manager->current_file_path);
}

}  // namespace

FileOrchestrator::FileOrchestrator(ServiceContainer& container, IEventBus& event_bus, support::Logger& logger)
    : container_(container), event_bus_(event_bus), logger_(logger) {}

// The current file decides whether anything happens, even when `file_path` is given: with no
// current file, a call with a path also returns false. This first model lookup is outside the try
// block, so its errors reach the caller.
bool FileOrchestrator::unload_file(const std::optional<std::string>& file_path) {
  const auto model = container_.get<domain::QuarvelAggregate>("quarvel_model");
  if (!has_current_file(*model)) {
    logger_.info("Unload skipped - no file currently loaded");
    return false;
  }
  // Declared outside the try block so that the code after the catch can tell whether the close had
  // finished.
  bool realtime_closed = false;
  try {
    container_.get<VisualizationOrchestrator>("visualization_orchestrator")->close_realtime_visualization();
    realtime_closed = true;
    const auto result = container_.get<FileLoadingService>("file_loading_service")->unload_file(file_path);
    if (result.success) {
      // Delivery is synchronous, so subscribers run before this method returns true, and an
      // exception leaving the publication ends in the catch below.
      event_bus_.publish<infrastructure::AppEvents::FILE_UNLOADED>();
      logger_.info("File unloaded successfully");
      return true;
    }
    logger_.error("Failed to unload file: %s", result.error_message);
  } catch (const std::exception& error) {
    logger_.exception("Error unloading file: %s", error.what());
  }
  // Reached both after a reported failure and after a caught exception.
  if (realtime_closed) _resume_monitoring_if_still_loaded();
  return false;
}

// The realtime view was closed before the unload; a database that is still current after a failed
// unload would otherwise be shown without following its commits. A close that failed stopped
// nothing to start again.
void FileOrchestrator::_resume_monitoring_if_still_loaded() {
  try {
    if (!has_current_file(*container_.get<domain::QuarvelAggregate>("quarvel_model"))) return;
    container_.get<VisualizationService>("visualization_service")->ensure_database_monitoring();
  } catch (const std::exception& error) {
    logger_.exception("Monitoring not resumed after the failed unload: %s", error.what());
  }
}

}  // namespace quarvel_visualizer::application
