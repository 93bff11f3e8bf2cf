/*
 * Passes page operations on to the object registered as "visualization_service". A request to show
 * pages must first get past two checks, a non-empty list and a current database path, before it is
 * packed into a DTO and sent. The other operations go straight through and write their log line
 * after the service call returns, so a missing line means that the call threw.
 */
#include "quarvel_visualizer/application/orchestrators/visualization_orchestrator.hpp"

#include "quarvel_visualizer/application/dtos/visualization_dto.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::application {

namespace {

// The page list as Python writes a list of texts, e.g. ['p1', 'p2'].
std::string page_list_text(const std::vector<std::string>& page_uids) {
  std::string text = "[";
  for (const std::string& uid : page_uids) {
    // The opening bracket is already in the text, so a size above 1 means that a name has been
    // written; an empty list gives "[]".
    if (text.size() > 1) text += ", ";
    text += support::LogArg(uid).repr();
  }
  return text + "]";
}

}  // namespace

VisualizationOrchestrator::VisualizationOrchestrator(ServiceContainer& container, support::Logger& logger)
    : container_(container), logger_(logger) {}

bool VisualizationOrchestrator::visualize_pages(const std::vector<std::string>& page_uids,
                                                QObject* parent_window) {
  // Tested before the model is looked up, so an empty selection needs nothing from the container
  // and gets a log text of its own.
  if (page_uids.empty()) {
    logger_.info("Visualization rejected - no pages selected");
    return false;
  }
  if (!_validate_visualization_request(page_uids)) {
    logger_.info("Visualization rejected - invalid request");
    return false;
  }
  return _execute_visualization(page_uids, parent_window);
}

bool VisualizationOrchestrator::_validate_visualization_request(const std::vector<std::string>& page_uids) {
  // The local shared pointer keeps the model alive while `current`, a reference into its file
  // manager, is read.
  const auto model = container_.get<domain::QuarvelAggregate>("quarvel_model");
  const auto& current = model->file_manager->current_file_path;
  return support::has_text(current) && !page_uids.empty();
}

bool VisualizationOrchestrator::_execute_visualization(const std::vector<std::string>& page_uids,
                                                       QObject* parent_window) {
  const VisualizationRequestDto request{.page_uids = page_uids, .parent_window = parent_window};
  const auto service = container_.get<VisualizationService>("visualization_service");
  const VisualizationResultDto result = service->visualize_pages(request);
  // A failure that the service reports becomes false here; one that it throws passes to the caller
  // without either log line.
  if (result.success) {
    logger_.debug("Visualization started successfully");
  } else {
    logger_.error("Visualization failed: %s", result.error_message);
  }
  return result.success;
}

void VisualizationOrchestrator::update_page_selection(const std::vector<std::string>& page_uids) {
  container_.get<VisualizationService>("visualization_service")->update_realtime_page_selection(page_uids);
  logger_.debug("Realtime page selection updated: %s", page_list_text(page_uids));
}

void VisualizationOrchestrator::close_realtime_visualization() {
  container_.get<VisualizationService>("visualization_service")->close_realtime_visualization();
  logger_.debug("Realtime visualization closed");
}

void VisualizationOrchestrator::cleanup() {
  container_.get<VisualizationService>("visualization_service")->cleanup();
  logger_.info("Visualization resources cleaned up");
}

}  // namespace quarvel_visualizer::application
