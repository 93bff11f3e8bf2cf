#pragma once

#include <optional>
#include <string_view>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"

namespace quarvel_visualizer::infrastructure {

// The numbers of a takeoff's "Position" text ("x0;y0;x1;y1;..."), with the XML line-feed
// references the takeoff application writes removed and trailing zero values dropped (all but one
// where dropping them would cut the last coordinate pair in half). Results are
// cached for the last 512 texts; equal texts get the very same list, which callers must not
// change. Throws support::ConversionError for a piece that is no decimal number.
domain::PositionList parse_position(std::optional<std::string_view> position_str);

// The elevation written after an at-sign in a condition name ("Footing @ 10' 6\"", "Deck @ 2.5 m"),
// in inches; 0 when the name carries none. Results are cached for the last 2048 names. Throws
// support::ConversionError for a piece that is no whole number and std::domain_error for a
// fraction over zero.
double extract_z_value_from_name(std::optional<std::string_view> name);

double cm_to_inches(double cm);

}  // namespace quarvel_visualizer::infrastructure
