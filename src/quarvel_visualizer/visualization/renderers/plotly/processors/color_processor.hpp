#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"

namespace quarvel_visualizer::visualization {

// The colour drawn wherever no colour is known.
inline constexpr std::string_view DEFAULT_COLOR = "#808080";

// The colour of one condition in a `ColorMap`. Two forms:
// - a plain colour text ("#rrggbb"), fully opaque: `opacity` is empty;
// - a colour with its opacity (0.0 to 1.0): made only for a condition drawn see-through.
// Readers turn either form into a colour and an opacity with `normalize_color_value`.
struct ColorEntry {
  std::string color;
  std::optional<double> opacity;
  friend bool operator==(const ColorEntry&, const ColorEntry&) = default;
};

// A colour text with the opacity it is drawn with, from 0.0 to 1.0.
struct ResolvedColor {
  std::string color{DEFAULT_COLOR};
  double opacity = 1.0;
  friend bool operator==(const ResolvedColor&, const ResolvedColor&) = default;
};

// One row of the figure's legend: the conditions of one type that share name, elevation and
// fill colour.
struct LegendEntry {
  std::string uid;  // the first such condition in legend order
  std::string name;
  double z_value = 0.0;
  std::string color;       // "#rrggbb", never with opacity
  std::int64_t count = 1;  // how many used conditions share the row
  friend bool operator==(const LegendEntry&, const LegendEntry&) = default;
};

// Condition-type name to its legend rows, type names in ascending order.
using HierarchyMap = support::OrderedMap<std::string, std::vector<LegendEntry>>;
// Condition UID to `ColorEntry` when a hierarchy map comes with it, else condition-type name to a
// grey colour text.
using ColorMap = support::OrderedMap<std::string, ColorEntry>;

struct ColorMapping {
  // Present (possibly empty) exactly when `color_map` is keyed by condition UID.
  std::optional<HierarchyMap> hierarchy_map;
  ColorMap color_map;
};

// The colours of the conditions that `bid_takeoffs` use, in the colour mode "Solid Grayscale"
// (the default and the meaning of every unknown mode), "Solid" or "QUARVEL".
ColorMapping get_color_mapping(const domain::BidConditions& bid_conditions,
                               const domain::BidTakeoffs& bid_takeoffs,
                               std::string_view color_mode = "Solid Grayscale");

// The colour text and clamped opacity of an entry; an empty plain text gives `DEFAULT_COLOR`.
ResolvedColor normalize_color_value(const ColorEntry& color_entry);

// `n_colors` greys from 30 % to 70 % brightness, darkest first.
std::vector<std::string> generate_grayscale_colors(std::int64_t n_colors);

}  // namespace quarvel_visualizer::visualization
