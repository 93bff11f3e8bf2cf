#pragma once

// Turns one generated takeoff solid into traces of the interactive figure: one "mesh3d" trace of
// its triangles, named for the hover label, and black "scatter3d" line traces of its edges. Every
// solid of the figure passes through here; the adapter adds nothing to a figure itself, logs
// nothing and keeps nothing between calls.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"

namespace quarvel_visualizer::visualization {

// One trace of a plotly.js figure, its attributes in the order they are written to the page.
using Trace = nlohmann::ordered_json;

// What an area's display name reports: its plan area, its area along the slope (both in square
// feet, as stored) and its rotation in radians.
struct AreaInfo {
  double flat_area = 0.0;
  double sloped_area = 0.0;
  double rotation = 0.0;
};

// A solid's traces: the mesh trace, absent for an empty solid, and its outline traces: none when
// the solid has no edges, one for every solid but an arc wall, twelve for an arc wall.
struct MeshTraces {
  std::optional<Trace> mesh;
  std::vector<Trace> outlines;
};

class PlotlyMeshAdapter {
 public:
  // The mesh trace of a solid (not an arc wall) and the one outline trace of all its edges.
  // Nothing for a solid without vertices or faces. Throws std::out_of_range for an edge index
  // outside the vertices.
  MeshTraces create_mesh_trace(const MeshData& mesh_data, const std::string& color, double opacity,
                               const std::string& name, const std::string& cdn_type,
                               const std::optional<AreaInfo>& area_info = std::nullopt) const;

  // The mesh trace of an arc wall and its twelve outline traces: the four arcs and the four
  // sides of each end face. The vertices must be the arc wall's four rows of "segments" + 1
  // points; throws std::out_of_range when the last row is empty.
  MeshTraces create_curved_mesh_trace(const MeshData& mesh_data, const std::string& color, double opacity,
                                      const std::string& name, const std::string& cdn_type) const;

  // The hover name: `name`, then what the solid is, in parentheses: the slope, rotation and
  // areas of a sloped area, the area of a flat one, "Slope, " for a sloped straight wall, and
  // always the condition type name.
  std::string _create_display_name(const std::string& name, const std::string& cdn_type,
                                   const MeshMetadata& metadata,
                                   const std::optional<AreaInfo>& area_info = std::nullopt) const;

  // All edges as one trace of two-point segments; none without edges.
  std::optional<Trace> _create_outline(const MeshData& mesh_data) const;

  std::vector<Trace> _create_curved_outlines(const MeshData& mesh_data) const;

  // The callers generate the solids they hand to the adapter with this generator.
  MeshGenerator mesh_generator;
};

}  // namespace quarvel_visualizer::visualization
