#pragma once

// The figure's layout: the look of the 3D scene, the title, the legend box, the template, the
// backgrounds and the margins. Nothing is set that plotly.js should work out itself: no axis
// ranges, no camera eye, no figure size.

#include <string>

#include "quarvel_visualizer/visualization/renderers/plotly/figure.hpp"

namespace quarvel_visualizer::visualization {

// The settings of the template named "plotly_white": a white page with light grid lines. It sets
// no width or height, so the page's plot fills its frame.
Figure plotly_white_template();

// Merges `update` into `target` key by key: an object meets an object by merging, anything else
// replaces what stood there; keys keep their first position.
void merge_layout(Figure& target, const Figure& update);

// Makes the one layout update of the figure; calling it again changes nothing. The traces are
// left as they are.
void configure_figure_layout(Figure& fig, const std::string& title);

}  // namespace quarvel_visualizer::visualization
