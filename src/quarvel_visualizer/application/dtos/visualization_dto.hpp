#pragma once

#include <QObject>

#include <optional>
#include <string>
#include <vector>

// What to show as a 3D scene and how showing it went: the records that cross from the
// composition layer into the visualization service and back. Data only.
namespace quarvel_visualizer::application {

// `page_uids` has no default: every writer states it. `parent_window` is the window on whose
// behalf the scene is asked for; it is carried, not owned, and the service does not read it.
struct VisualizationRequestDto {
  std::vector<std::string> page_uids;
  QObject* parent_window = nullptr;
  friend bool operator==(const VisualizationRequestDto&, const VisualizationRequestDto&) = default;
};

// `success` has no default: every writer states it. `page_count` is the number of pages shown as
// the service counts them.
struct VisualizationResultDto {
  bool success;
  std::optional<std::string> error_message{};
  int page_count = 0;
  friend bool operator==(const VisualizationResultDto&, const VisualizationResultDto&) = default;
};

}  // namespace quarvel_visualizer::application
