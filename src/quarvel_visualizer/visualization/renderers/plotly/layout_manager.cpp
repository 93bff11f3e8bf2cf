/*
 * Builds the look of the figure as small JSON objects and merges them one after another into the
 * "layout" member. Merging, unlike plain assignment, lets a later setting add to an object that an
 * earlier one began, and leaves layout keys that are not named here alone.
 */
#include "quarvel_visualizer/visualization/renderers/plotly/layout_manager.hpp"

namespace quarvel_visualizer::visualization {

namespace {

constexpr const char* GRID_COLOR = "rgba(220,220,220,0.5)";
constexpr double LEGEND_CORNER = 0.99;  // just inside the plotting area's top right corner

// The title needs its double braces: the inner pair makes a member named "text", while single
// braces would make an array of two strings.
Figure scene_axis() {
  return {{"showgrid", true},
          {"gridcolor", GRID_COLOR},
          {"zeroline", false},
          {"showticklabels", false},
          {"title", {{"text", ""}}}};
}

Figure template_axis() {
  return {{"backgroundcolor", "white"}, {"gridcolor", "#DFE8F3"}, {"gridwidth", 2},
          {"linecolor", "#EBF0F8"},     {"showbackground", true}, {"ticks", ""},
          {"zerolinecolor", "#EBF0F8"}};
}

}  // namespace

Figure plotly_white_template() {
  Figure layout = {
      {"font", {{"color", "#2a3f5f"}}},
      {"hovermode", "closest"},
      {"paper_bgcolor", "white"},
      {"plot_bgcolor", "white"},
      {"scene", {{"xaxis", template_axis()}, {"yaxis", template_axis()}, {"zaxis", template_axis()}}},
      {"title", {{"x", 0.05}}},
  };
  return {{"layout", std::move(layout)}};
}

void merge_layout(Figure& target, const Figure& update) {
  for (const auto& [key, value] : update.items()) {
    // A target that is still null finds nothing here, and the assignment below then turns it into
    // an object.
    auto existing = target.find(key);
    if (existing != target.end() && existing->is_object() && value.is_object()) {
      // Merges in place: a legend holding only "title", updated with "y" at 0.99, ends up with
      // both. Members that the update does not name survive.
      merge_layout(*existing, value);
    } else {
      // Arrays end up here as well, so they are replaced whole and never joined element by
      // element.
      target[key] = value;
    }
  }
}

void configure_figure_layout(Figure& fig, const std::string& title) {
  const Figure scene = {
      {"xaxis", scene_axis()},
      {"yaxis", scene_axis()},
      {"zaxis", scene_axis()},
      {"bgcolor", "white"},
      {"aspectmode", "data"},
      {"dragmode", "turntable"},
      {"camera", {{"projection", {{"type", "perspective"}}}}},
  };
  // One update, its settings in this order; the legend's own settings join its title.
  const std::pair<const char*, Figure> settings[] = {
      {"scene", scene},
      {"title", {{"text", title}}},
      {"legend", {{"title", {{"text", "Material Types"}}}}},
      {"template", plotly_white_template()},
      {"paper_bgcolor", "white"},
      {"plot_bgcolor", "white"},
      {"margin", {{"l", 0}, {"r", 0}, {"t", 50}, {"b", 0}, {"pad", 0}}},
      {"autosize", true},
      {"legend",
       {{"yanchor", "top"},
        {"y", LEGEND_CORNER},
        {"xanchor", "right"},
        {"x", LEGEND_CORNER},
        {"bordercolor", "rgba(0,0,0,0)"},
        {"borderwidth", 0},
        {"itemsizing", "constant"},
        {"itemwidth", 30}}},
      {"uirevision", "constant"},
  };
  // Creates the member as null when the figure has no layout yet; merge_layout copes with that.
  Figure& layout = fig["layout"];
  // Each pair is wrapped as an object with one key. The settings are a list of pairs because
  // "legend" occurs twice, which one object could not hold.
  for (const auto& [key, value] : settings) merge_layout(layout, Figure{{key, value}});
}

}  // namespace quarvel_visualizer::visualization
