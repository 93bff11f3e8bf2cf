#pragma once

// The HTML export: one bid's exportable takeoffs as a standalone page with an interactive
// plotly.js figure. Unlike the file exports it has no pipeline of its own: it keeps the
// exportable takeoffs and hands them to the figure, which writes the page. No browser is opened.

#include <string>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"

namespace quarvel_visualizer::visualization {

struct HtmlExportOptions {
  std::string title = "3D Visualization";
  std::string project_name = "Project";  // names the page's download-as-image file
  bool show_outlines = true;
  std::string color_mode = "Solid Grayscale";  // "Solid Grayscale", "Solid" or "QUARVEL"
};

// Writes the page to `output_path`, as given, replacing a file there only once the page is
// complete. True when the page was written. False, with the warning "No exportable elements
// found for HTML export" and nothing written, when no takeoff is exportable; false, with "Error
// exporting to HTML" at error level and the failure's description, for any failure (a missing
// folder, a folder at the path, a full disk): the target is then left as it was. Takeoffs whose
// numbers the 3D view cannot draw are left out as there, each with a warning; when that leaves
// nothing to draw it throws NothingLeftToDraw after the first warning above, and writes nothing.
// It throws nothing else.
bool export_as_html(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                    const std::string& output_path, const HtmlExportOptions& options = {});

}  // namespace quarvel_visualizer::visualization
