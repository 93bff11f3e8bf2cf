#pragma once

// Shows a set of pages as a scene through the visualization orchestrator, with the window as the
// parent; the scene itself comes back as NATIVE_SCENE_UPDATED. Reports nothing and catches nothing.

#include <memory>
#include <string>
#include <vector>

#include "quarvel_visualizer/application/app_controller.hpp"

namespace quarvel_visualizer::domain {
class QuarvelAggregate;
class ConfigAggregate;
}  // namespace quarvel_visualizer::domain
namespace quarvel_visualizer::application {
class VisualizationService;
class VisualizationOrchestrator;
}  // namespace quarvel_visualizer::application

namespace quarvel_visualizer::presentation {

class MainWindow;

class VisualizationHandler {
 public:
  // Takes "visualization_orchestrator" from the controller; a missing one throws its error.
  VisualizationHandler(MainWindow& window, domain::QuarvelAggregate& quarvel_model,
                       domain::ConfigAggregate& config_model, application::VisualizationService& visualization_service,
                       application::AppController& app_controller);

  // Nothing for an empty list; otherwise the orchestrator's visualization, its outcome unread.
  void visualize_pages(const std::vector<std::string>& page_uids);
  // Stops the watch on the databases; harmless when repeated.
  void close_realtime_visualization();

  MainWindow& window;
  domain::QuarvelAggregate& quarvel_model;
  domain::ConfigAggregate& config_model;
  application::VisualizationService& visualization_service;
  application::AppController& app_controller;
  const std::shared_ptr<application::VisualizationOrchestrator> visualization_orchestrator;
};

}  // namespace quarvel_visualizer::presentation
