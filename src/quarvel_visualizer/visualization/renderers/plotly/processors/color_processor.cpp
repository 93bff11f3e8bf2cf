/*
 * Decides the colour of the conditions that the takeoffs use and, in two of the modes, the rows of
 * the legend. `get_color_mapping` first collects the used UIDs, then takes one of two paths:
 * stored fill colours keyed by condition UID together with a hierarchy, or greys keyed by type
 * name without one. Drawing code later passes an entry through `normalize_color_value` to get a
 * colour and an opacity. Nothing is kept between calls.
 */
#include "quarvel_visualizer/visualization/renderers/plotly/processors/color_processor.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace quarvel_visualizer::visualization {

namespace {

using domain::BidConditions;
using domain::ConditionRecord;

constexpr std::string_view UNKNOWN_TYPE_NAME = "Unknown";
// Below this a condition counts as see-through and its colour entry carries the opacity.
constexpr double OPAQUE_THRESHOLD = 0.9999;
constexpr double PATTERN_OPACITY = 0.5;
constexpr std::int64_t SOLID_PATTERN = 1;

void append_hex_byte(std::string& out, unsigned value) {
  constexpr char digits[] = "0123456789abcdef";
  out += digits[(value >> 4) & 15U];
  out += digits[value & 15U];
}

// The argument order settles NaN too: `std::min(1.0, NaN)` returns its first argument, so NaN
// comes out as 1.0.
double clamp_opacity(double opacity) {
  return std::max(0.0, std::min(1.0, opacity));
}

std::string type_name_of(const ConditionRecord& condition) {
  return condition.CdnTypeName.value_or(std::string(UNKNOWN_TYPE_NAME));
}

// UIDs of the known conditions the takeoffs use, in the order of their first use.
std::vector<std::string> collect_conditions_used(const BidConditions& bid_conditions,
                                                 const domain::BidTakeoffs& bid_takeoffs) {
  std::vector<std::string> used;
  // These views point into the takeoff records, not into `used`, whose strings may move when the
  // vector grows.
  std::set<std::string_view> seen;
  for (const auto& takeoff : bid_takeoffs) {
    const std::string& uid = takeoff->BidConditionUID;
    // Dropping unknown UIDs here lets the mapping functions look up each collected UID with `at`.
    if (!bid_conditions.contains(uid) || seen.contains(uid)) continue;
    seen.insert(uid);
    used.push_back(uid);
  }
  return used;
}

// The fill is laid out 0x00BBGGRR, red in the lowest byte; higher bits are ignored.
std::string _hex_from_color_fill(std::int64_t color_fill) {
  // For example, 0x00FF8000 has the bytes 00, 80 and ff from the lowest up and gives "#0080ff".
  std::string out = "#";
  append_hex_byte(out, static_cast<unsigned>(color_fill & 255));
  append_hex_byte(out, static_cast<unsigned>((color_fill >> 8) & 255));
  append_hex_byte(out, static_cast<unsigned>((color_fill >> 16) & 255));
  return out;
}

// Hatched and other patterned fills are drawn half see-through.
double _pattern_opacity(const std::optional<std::int64_t>& pattern_value) {
  if (!pattern_value) return 1.0;
  return *pattern_value == SOLID_PATTERN ? 1.0 : PATTERN_OPACITY;
}

ColorEntry _make_color_entry(std::string color, double opacity) {
  const double clamped = clamp_opacity(opacity);
  // An opacity of 0.9999 or more yields the plain form, while a patterned fill's 0.5 is stored
  // with the colour.
  if (clamped >= OPAQUE_THRESHOLD) return ColorEntry{std::move(color), std::nullopt};
  return ColorEntry{std::move(color), clamped};
}

struct ConditionSummary {
  std::string uid;
  std::string name;
  double z_value;
  std::int64_t color_fill;
  std::optional<std::int64_t> pattern;
};

ColorMapping _get_hierarchical_mapping(const BidConditions& bid_conditions,
                                       const std::vector<std::string>& conditions_used,
                                       bool apply_pattern_alpha) {
  // std::map orders the type names by their code points (UTF-8 bytes compare the same way).
  std::map<std::string, std::vector<ConditionSummary>> conditions_by_type;
  for (const auto& uid : conditions_used) {
    const ConditionRecord& condition = bid_conditions.at(uid);
    conditions_by_type[type_name_of(condition)].push_back(
        ConditionSummary{uid, condition.Name.value_or(""), condition.ZValue.value_or(0.0),
                         condition.ColorFill.value_or(0), condition.Pattern});
  }

  ColorMapping mapping{HierarchyMap{}, ColorMap{}};
  HierarchyMap& hierarchy_map = *mapping.hierarchy_map;
  for (auto& [type_name, summaries] : conditions_by_type) {
    // The sort is stable, so conditions with the same elevation and name stay in the order of
    // their first use, and the earliest one used gives a merged legend row its UID.
    std::stable_sort(summaries.begin(), summaries.end(), [](const auto& a, const auto& b) {
      return std::tie(a.z_value, a.name) < std::tie(b.z_value, b.name);
    });
    std::vector<LegendEntry>& legend = hierarchy_map[type_name];
    // The legend row of each (name, elevation, colour) seen so far.
    std::map<std::tuple<std::string, double, std::string>, std::size_t> seen_combinations;
    for (const auto& summary : summaries) {
      std::string color = _hex_from_color_fill(summary.color_fill);
      const double opacity = apply_pattern_alpha ? _pattern_opacity(summary.pattern) : 1.0;
      // Written for each condition, including those merged into an existing legend row, because
      // takeoffs look up their colour by their own condition's UID.
      mapping.color_map.insert_or_assign(summary.uid, _make_color_entry(color, opacity));
      // `legend.size()` is the index the new row will get if the key is new. Colour is not a sort
      // key, so equal rows need not be neighbours, and the map finds them by index, which stays
      // valid when `legend` grows. Two red "Wall" conditions at 0.0 with a green one between them
      // give a red row with count 2 and a green row with count 1.
      auto [row, inserted] =
          seen_combinations.try_emplace(std::tuple{summary.name, summary.z_value, color}, legend.size());
      if (inserted) {
        legend.push_back(LegendEntry{summary.uid, summary.name, summary.z_value, std::move(color), 1});
      } else {
        ++legend[row->second].count;
      }
    }
  }
  return mapping;
}

ColorMapping _get_cdn_type_mapping(const BidConditions& bid_conditions,
                                   const std::vector<std::string>& conditions_used) {
  // The set removes duplicates and sorts the names, so a type's grey depends on its place among
  // the used names and not on the order of the takeoffs.
  std::set<std::string> type_names;
  for (const auto& uid : conditions_used) type_names.insert(type_name_of(bid_conditions.at(uid)));
  const std::vector<std::string> greys =
      generate_grayscale_colors(static_cast<std::int64_t>(type_names.size()));
  ColorMapping mapping;
  std::size_t i = 0;
  for (const auto& type_name : type_names)
    mapping.color_map.insert_or_assign(type_name, ColorEntry{greys[i++], {}});
  return mapping;
}

}  // namespace

ColorMapping get_color_mapping(const BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                               std::string_view color_mode) {
  const std::vector<std::string> conditions_used = collect_conditions_used(bid_conditions, bid_takeoffs);
  // Both modes use the stored fills, but only "QUARVEL" makes patterned ones see-through.
  if (color_mode == "QUARVEL" || color_mode == "Solid") {
    return _get_hierarchical_mapping(bid_conditions, conditions_used, color_mode == "QUARVEL");
  }
  return _get_cdn_type_mapping(bid_conditions, conditions_used);
}

ResolvedColor normalize_color_value(const ColorEntry& color_entry) {
  ResolvedColor resolved;
  if (color_entry.opacity) {
    // The colour-with-opacity form keeps its colour as given, even an empty one.
    resolved.color = color_entry.color;
    resolved.opacity = clamp_opacity(*color_entry.opacity);
  } else if (!color_entry.color.empty()) {
    resolved.color = color_entry.color;
  }
  return resolved;
}

std::vector<std::string> generate_grayscale_colors(std::int64_t n_colors) {
  std::vector<std::string> greys;
  if (n_colors <= 0) return greys;
  greys.reserve(static_cast<std::size_t>(n_colors));
  // The floor of 1 avoids 0/0 for a single colour, which then gets the darkest grey.
  const double steps = static_cast<double>(std::max<std::int64_t>(1, n_colors - 1));
  for (std::int64_t i = 0; i < n_colors; ++i) {
    const double f = static_cast<double>(i) / steps;
    const double brightness = 30.0 + 40.0 * f;
    // The cast truncates: three colours have brightness 30, 50 and 70, which scale to 76.5, 127.5
    // and 178.5 and become "#4c4c4c", "#7f7f7f" and "#b2b2b2".
    const auto value = static_cast<unsigned>(static_cast<std::int64_t>(brightness * 255.0 / 100.0));
    std::string grey = "#";
    for (int channel = 0; channel < 3; ++channel) append_hex_byte(grey, value);
    greys.push_back(std::move(grey));
  }
  return greys;
}

}  // namespace quarvel_visualizer::visualization
