/*
 * Turns a bid into a standalone HTML page by filtering the takeoffs and handing the rest to the
 * plotly renderer, which writes the page. An empty selection ends the export before the renderer
 * is called. Exceptions are sorted at the end: a drawing with nothing left in it goes on to the
 * caller, and whatever else is thrown becomes a logged error and false.
 */
#include "quarvel_visualizer/visualization/exporters/html_exporter.hpp"

#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/exporters/exportable_takeoffs.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/plotly_renderer.hpp"

namespace quarvel_visualizer::visualization {

namespace {

constexpr const char* NO_EXPORTABLE_ELEMENTS = "No exportable elements found for HTML export";
constexpr const char* EXPORT_FAILED = "Error exporting to HTML";
constexpr const char* EXPORT_COMPLETED = "HTML export completed: %s";

support::Logger& logger() {
  // Looked up once, on the first call, and the reference is kept for later calls.
  static support::Logger& module_logger =
      support::get_logger("quarvel_visualizer.visualization.exporters.html_exporter");
  return module_logger;
}

}  // namespace

bool export_as_html(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                    const std::string& output_path, const HtmlExportOptions& options) {
  try {
    const domain::BidTakeoffs exportable_takeoffs = filter_exportable_takeoffs(bid_takeoffs, bid_conditions);
    if (exportable_takeoffs.empty()) {
      logger().warning(NO_EXPORTABLE_ELEMENTS);
      return false;
    }
    visualize_with_plotly(bid_conditions, exportable_takeoffs,
                          PlotlyOptions{.title = options.title,
                                        .show_outlines = options.show_outlines,
                                        .output_path = output_path,
                                        .auto_open = false,
                                        .project_name = options.project_name,
                                        .color_mode = options.color_mode});
    logger().info(EXPORT_COMPLETED, output_path);
    return true;
  } catch (const NothingLeftToDraw&) {
    // This handler has to stand before the catch-all, which would otherwise swallow the exception
    // and return false, so that the caller could not tell this case from a failure.
    logger().warning(NO_EXPORTABLE_ELEMENTS);
    throw;
  } catch (...) {
    logger().exception(EXPORT_FAILED);
    return false;
  }
}

}  // namespace quarvel_visualizer::visualization
