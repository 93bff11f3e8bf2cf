/*
 * Passes page lists on to the visualization orchestrator and the stop request to the visualization
 * service, and lets their exceptions reach the caller.
 */
#include "quarvel_visualizer/presentation/handlers/visualization_handler.hpp"

#include "quarvel_visualizer/application/orchestrators/visualization_orchestrator.hpp"
#include "quarvel_visualizer/application/services/visualization_service.hpp"
#include "quarvel_visualizer/presentation/main_window.hpp"

namespace quarvel_visualizer::presentation {

// The orchestrator is looked up once, here, and held as a shared pointer for the handler's whole
// life. The other collaborators are plain references, so their owners must outlive this object.
VisualizationHandler::VisualizationHandler(MainWindow& window, domain::QuarvelAggregate& quarvel_model,
                                           domain::ConfigAggregate& config_model,
                                           application::VisualizationService& visualization_service,
                                           application::AppController& app_controller)
    : window(window),
      quarvel_model(quarvel_model),
      config_model(config_model),
      visualization_service(visualization_service),
      app_controller(app_controller),
      visualization_orchestrator(
          app_controller.get_service<application::VisualizationOrchestrator>("visualization_orchestrator")) {}

void VisualizationHandler::visualize_pages(const std::vector<std::string>& page_uids) {
  // Returning here keeps an empty selection from reaching the orchestrator at all.
  if (page_uids.empty()) return;
  visualization_orchestrator->visualize_pages(page_uids, &window);
}

void VisualizationHandler::close_realtime_visualization() { visualization_service.close_realtime_visualization(); }

}  // namespace quarvel_visualizer::presentation
