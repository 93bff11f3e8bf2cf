#pragma once

// The interactive figure while it is built: a plotly.js figure object with its "data", the traces
// in drawing order, and its "layout". Traces are only ever appended.

#include <cstddef>
#include <functional>
#include <utility>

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

// Where drawn traces go: into a figure's data, or onto a page as they are made. A sink made with an
// outline taker takes the outline traces as they are made too; any other leaves them to its caller.
class TraceSink {
 public:
  using Taker = std::function<void(Trace)>;
  // A figure is the usual sink.
  TraceSink(Figure& fig) : take_trace_([&fig](Trace trace) { add_trace(fig, std::move(trace)); }) {}
  TraceSink(Taker take_trace, Taker take_outline)
      : take_trace_(std::move(take_trace)), take_outline_(std::move(take_outline)) {}

  void add(Trace trace) const {
    ++added_;
    take_trace_(std::move(trace));
  }
  // How many traces `add` has taken.
  std::size_t added() const { return added_; }
  bool takes_outlines() const { return static_cast<bool>(take_outline_); }
  void add_outline(Trace trace) const { take_outline_(std::move(trace)); }

 private:
  Taker take_trace_;
  Taker take_outline_;
  mutable std::size_t added_ = 0;
};

}  // namespace quarvel_visualizer::visualization
