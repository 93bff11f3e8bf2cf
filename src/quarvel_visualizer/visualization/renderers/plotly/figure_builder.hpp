#pragma once

// The takeoffs of one bid in the figure: one colour mapping for the whole bid, the takeoffs sorted
// by kind, every area outline joined with the areas cut into it, and each takeoff drawn into the
// figure, areas first, then linear takeoffs, then counts, each kind in input order.

#include <cstddef>
#include <string_view>
#include <variant>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/figure.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/color_processor.hpp"

namespace quarvel_visualizer::visualization {

struct ProcessedTakeoffs {
  // The outline traces of the drawn takeoffs, in drawing order; empty when outlines are off or
  // the sink took them.
  std::vector<Trace> all_outline_traces;
  // What the legend is made of: the hierarchy map (possibly empty) in "Solid" and "QUARVEL", the
  // map of condition-type names to greys otherwise.
  std::variant<HierarchyMap, ColorMap> legend_data;
  // The takeoffs left out for their numbers, and whether any takeoff gave a mesh trace.
  std::size_t left_out = 0;
  bool drew_something = false;
};

// Adds one mesh trace per drawable takeoff to `sink`. Areas cut into a hole are drawn nowhere, and
// takeoffs (or holes) whose numbers the 3D view cannot draw are left out as it leaves them out,
// each with a warning, as in the 3D view and the file exports. Throws what the drawing throws;
// traces added before stay in the sink.
ProcessedTakeoffs process_takeoffs(const TraceSink& sink, const domain::BidConditions& bid_conditions,
                                   const domain::BidTakeoffs& bid_takeoffs, bool show_outlines,
                                   std::string_view color_mode = "Solid Grayscale");

}  // namespace quarvel_visualizer::visualization
