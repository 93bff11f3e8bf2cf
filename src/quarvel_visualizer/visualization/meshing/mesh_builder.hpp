#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"
#include "quarvel_visualizer/visualization/core/bounds.hpp"
#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/color_processor.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/takeoff_processor.hpp"

namespace quarvel_visualizer::visualization {

// "mesh_" followed by the index of a returned mesh to its colour and opacity: exactly one entry
// per mesh, in index order.
using MeshColors = support::OrderedMap<std::string, ResolvedColor>;

struct MeshBuildOptions {
  std::string color_mode = "Solid Grayscale";  // "Solid Grayscale", "Solid" or "QUARVEL"
};

struct MeshBuildResult {
  std::vector<MeshData> meshes;
  MeshColors mesh_colors;
  Bounds bounds;
};

// An area takeoff that gets no mesh and cuts no hole, because the area it names as its parent is
// itself a hole: an island in a courtyard, and areas that name each other (or themselves) as
// parent.
struct DroppedAreaTakeoff {
  domain::TakeoffPtr takeoff;
  std::string parent_uid;
};

// How the area takeoffs of one drawing go together. Everything that draws areas (the meshes, the
// figure, the exports) takes this one decision, so that all leave out the same takeoffs.
struct AreaArrangement {
  std::vector<AreaTakeoffItemPtr> items;       // one per area takeoff, in input order
  AreaTakeoffGroups area_takeoffs_with_holes;  // outline UID to the outline and its holes (of `items`)
  domain::BidTakeoffs filtered_area_takeoffs;  // the areas that are no hole of another, in input order
  std::vector<DroppedAreaTakeoff> dropped;     // in input order; the caller says so in its log
};

// `area_takeoffs` are the takeoffs of area conditions, in input order.
AreaArrangement arrange_area_takeoffs(const domain::BidTakeoffs& area_takeoffs);

// The warnings of one drawing (the scene, the figure, an export) for a takeoff it leaves out.
// Each template takes the takeoff's UID, its condition's UID, and the record field that holds a
// number that is not finite (`non_finite`) or what the geometry said of numbers too large to
// compute with (`too_large`).
struct LeftOutWarnings {
  const char* non_finite;
  const char* too_large;
};

// Whether a drawing leaves a takeoff out before making its solid because a number that solid is
// made from is not finite; if so, with the warning.
bool left_out_for_a_non_finite_number(const domain::TakeoffRecord& takeoff,
                                      const domain::ConditionRecord& condition, support::Logger& logger,
                                      const LeftOutWarnings& warnings);
// The warning for a takeoff whose finite numbers were too large for its geometry.
void warn_too_large(const domain::TakeoffRecord& takeoff, support::Logger& logger,
                    const LeftOutWarnings& warnings, const std::overflow_error& error);

// Draws a takeoff with `draw` unless the drawing leaves it out, each with one warning: when a
// number its solid is made from is not finite (`draw` is not called), or when the numbers are
// finite but so large that the geometry overflows (`draw` threw std::overflow_error). True when
// it was left out. What else `draw` throws is passed on.
template <class Draw>
bool draw_unless_left_out(const domain::TakeoffRecord& takeoff, const domain::ConditionRecord& condition,
                          support::Logger& logger, const LeftOutWarnings& warnings, Draw&& draw) {
  if (left_out_for_a_non_finite_number(takeoff, condition, logger, warnings)) return true;
  try {
    draw();
    return false;
  } catch (const std::overflow_error& error) {
    warn_too_large(takeoff, logger, warnings, error);
    return true;
  }
}

// Whether a hole is left out of its outline's solid, which is still made, because its position
// holds a number that is not finite; if so, with the warning.
bool hole_left_out(std::string_view hole_uid, std::string_view condition_uid,
                   const domain::PositionList& position, support::Logger& logger,
                   const LeftOutWarnings& warnings);

// Thrown by a drawing that would hold nothing because every takeoff it could have drawn was left
// out (each with its warning above): it writes nothing. What it says is "no_data", which is also
// what the export service says of a selection without takeoffs.
class NothingLeftToDraw : public std::runtime_error {
 public:
  NothingLeftToDraw() : std::runtime_error("no_data") {}
};

// The meshes of a bid's takeoffs: areas first (each outline with its holes as one solid), then
// linear takeoffs, then counts, each kind in input order. Takeoffs that cannot be placed are left
// out and take no index: silently where the data says so (an unknown condition, a hole, a
// takeoff too short for its solid), with one warning each where the data is at fault (a number
// that is not finite or too large to compute with, an area inside a hole). A hole with such a number is left
// out of its outline's solid, which is still made.
MeshBuildResult process_takeoffs_to_meshes(const domain::BidConditions& bid_conditions,
                                           const domain::BidTakeoffs& bid_takeoffs,
                                           const MeshBuildOptions& config_options = {});

// The box around the vertices of the drawable meshes, padded by 100 on x and y and by 10 on z; the
// default `Bounds` when there is none.
Bounds calculate_meshes_bounds(const std::vector<MeshData>& meshes);

}  // namespace quarvel_visualizer::visualization
