#pragma once

#include <string>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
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
  AreaTakeoffGroups area_takeoffs_with_holes;  // outline UID to the outline and its holes
  domain::BidTakeoffs filtered_area_takeoffs;  // the areas that are no hole of another, in input order
  std::vector<DroppedAreaTakeoff> dropped;     // in input order; the caller says so in its log
};

// `area_takeoffs` are the takeoffs of area conditions, in input order.
AreaArrangement arrange_area_takeoffs(const domain::BidTakeoffs& area_takeoffs);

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
