#pragma once

#include <string>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"
#include "quarvel_visualizer/visualization/core/bounds.hpp"
#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/color_processor.hpp"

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

// The meshes of a bid's takeoffs: areas first (each outline with its holes as one solid), then
// linear takeoffs, then counts, each kind in input order. Takeoffs that cannot be placed are left
// out silently and take no index.
MeshBuildResult process_takeoffs_to_meshes(const domain::BidConditions& bid_conditions,
                                           const domain::BidTakeoffs& bid_takeoffs,
                                           const MeshBuildOptions& config_options = {});

// The box around the vertices of the drawable meshes, padded by 100 on x and y and by 10 on z; the
// default `Bounds` when there is none.
Bounds calculate_meshes_bounds(const std::vector<MeshData>& meshes);

}  // namespace quarvel_visualizer::visualization
