#pragma once

// The entry of the interactive figure: one bid's takeoffs become a plotly.js figure (mesh and
// outline traces, legend entries, layout), written as a full HTML page that loads plotly.js
// 3.2.0 from its public address under a Subresource Integrity digest, and opened in the user's
// browser when asked.
//
// The page is plain ASCII: every JSON text escapes non-ASCII characters and writes "<", ">" and
// "/" as \u escapes, so that no name can end the script element it stands in.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/figure.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/color_processor.hpp"

namespace quarvel_visualizer::visualization {

// The public address of the plotly.js build the page loads, and the digest of that very file.
inline constexpr const char* PLOTLY_CDN_URL = "https://cdn.plot.ly/plotly-3.2.0.min.js";
inline constexpr const char* PLOTLY_INTEGRITY = "sha256-iZ2u/oU2wf/vDbl/ChcX93WgbBRSBvUO6N413hDz7xM=";

// Opens a local page in the user's default web browser, given its absolute path. Qt does not
// reach this layer: the composition installs the opener (it makes the path a file URL for
// QDesktopServices). A page to open without an opener installed is a wiring fault.
using BrowserOpener = std::function<void(const std::filesystem::path& absolute_path)>;
void set_browser_opener(BrowserOpener opener);

struct PlotlyOptions {
  std::string title = "QUARVEL Takeoff 3D Visualization";
  bool show_outlines = true;
  // No path: a new "tmp*.html" file in the system's temporary folder, which stays for the browser.
  std::optional<std::string> output_path{};
  bool auto_open = true;
  std::optional<std::string> project_name{};  // names the download-as-image file
  std::string color_mode = "Solid Grayscale";
};

// Builds the figure and writes its page. Without conditions or takeoffs it logs the warning "No
// data provided for Plotly visualization" and writes nothing; when every takeoff it could draw
// was left out for its numbers it throws NothingLeftToDraw and writes nothing. The page replaces
// its target only once complete. Throws what building, writing or opening throws
// (support::FileWriteError for a page that cannot be written; std::logic_error when no browser
// opener is installed).
void visualize_with_plotly(const domain::BidConditions& bid_conditions,
                           const domain::BidTakeoffs& bid_takeoffs, const PlotlyOptions& options = {});

// Writes the page of `fig` to `output_path` and opens it when `auto_open`.
void _display_figure(const Figure& fig, const std::string& output_path, bool auto_open = true,
                     const std::optional<std::string>& project_name = std::nullopt);

void add_outlines(Figure& fig, std::vector<Trace> all_outline_traces);

// One legend entry per condition-type name, in the map's order, in its colour.
void add_legends(const TraceSink& sink, const ColorMap& color_map);

// Per condition type, in code-point order of the names: a bold header, then its conditions.
void add_hierarchical_legends(const TraceSink& sink, const HierarchyMap& hierarchy_map);

// The file name the page's download-as-image button offers: the project name with each of
// \ / : " * ? < > | made "_", or "quarvel_visualization" without one.
std::string export_filename(const std::optional<std::string>& project_name);

// The figure configuration the page passes to plotly.js.
Figure figure_config(const std::string& filename);

}  // namespace quarvel_visualizer::visualization
