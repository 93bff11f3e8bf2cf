#pragma once

// The interactive figure while it is built: a plotly.js figure object with its "data", the traces
// in drawing order, and its "layout". Traces are only ever appended.

#include <nlohmann/json.hpp>

#include "quarvel_visualizer/visualization/renderers/plotly/adapters/plotly_mesh_adapter.hpp"

namespace quarvel_visualizer::visualization {

using Figure = nlohmann::ordered_json;

inline Figure make_figure() {
  Figure fig = Figure::object();
  fig["data"] = Figure::array();
  fig["layout"] = Figure::object();
  return fig;
}

inline void add_trace(Figure& fig, Trace trace) {
  fig["data"].push_back(std::move(trace));
}

}  // namespace quarvel_visualizer::visualization
