#pragma once

// The application layer's front of the visualization service: screens a request to show pages,
// forwards page-selection updates, the closing of the realtime view and the clean-up. It keeps
// nothing but the container and its logger and looks the service up on every call, so a lazily
// built service comes into being at the first operation that needs it. Nothing is caught here:
// errors of the container or of the service reach the caller.

#include <string>
#include <vector>

#include <QObject>

#include "quarvel_visualizer/application/service_container.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

class VisualizationOrchestrator {
 public:
  VisualizationOrchestrator(ServiceContainer& container, support::Logger& logger);

  // False, with an INFO line, for an empty list or while no database is current; otherwise the
  // service's success (a reported failure is logged at ERROR).
  bool visualize_pages(const std::vector<std::string>& page_uids, QObject* parent_window = nullptr);
  void update_page_selection(const std::vector<std::string>& page_uids);
  void close_realtime_visualization();
  // Safe to repeat; the shutdown runs it twice.
  void cleanup();

 private:
  bool _validate_visualization_request(const std::vector<std::string>& page_uids);
  bool _execute_visualization(const std::vector<std::string>& page_uids, QObject* parent_window);

  ServiceContainer& container_;
  support::Logger& logger_;
};

}  // namespace quarvel_visualizer::application
