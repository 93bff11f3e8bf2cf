#pragma once

// The figure's traces of one takeoff of each kind: a wrapper reads the condition's dimensions,
// generates the solid through a fresh `PlotlyMeshAdapter`'s generator and has the adapter make
// the mesh trace and its outline. The figure follows the 3D view's rules, not the exports': an
// arc is any "Curve" of 0 or more with six numbers, an area's thickness is used as stored, and a
// count of "Shape" 3 is a box of Width by Depth, any unknown shape a square of Width. The
// wrappers never touch the figure; nothing is caught.

#include <optional>
#include <span>
#include <string>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/visualization/core/mesh_utils.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/adapters/plotly_mesh_adapter.hpp"

namespace quarvel_visualizer::visualization {

// The shoelace area of a closed ring (the last point pairs with the first), whatever its
// direction; 0.0 for fewer than three points.
double calculate_poly_area(std::span<const PlanPoint> vertices);

// `flat_area` along a slope of `rise` over `run`; unchanged when either is zero or absent.
double calculate_sloped_area(double flat_area, std::optional<double> rise, std::optional<double> run);

// A straight wall from the first two points, or an arc wall through the first three when
// "Curve" is 0 or more and six numbers are given. Nothing for fewer than four numbers.
MeshTraces create_linear_mesh_wrapper(const domain::TakeoffRecord& takeoff,
                                      const domain::ConditionRecord& condition,
                                      std::span<const double> position, double z_offset,
                                      const std::string& color, double opacity,
                                      const std::string& element_name, const std::string& cdn_type);

// A slab over the outline, its plan and sloped areas in the hover name. Nothing for a
// "Thickness" of 0 or less (or none) or fewer than six numbers.
MeshTraces create_area_mesh_wrapper(std::span<const double> position,
                                    const domain::ConditionRecord& condition, double z_offset,
                                    const std::string& color, double opacity, const std::string& element_name,
                                    const std::string& cdn_type, double rotation);

// The count solid of the condition's "Shape" at the first point. Nothing for fewer than two
// numbers.
MeshTraces create_count_mesh_wrapper(std::span<const double> position,
                                     const domain::ConditionRecord& condition, double z_offset,
                                     const std::string& color, double opacity,
                                     const std::string& element_name, const std::string& cdn_type,
                                     double rotation);

// Rise and run as the figure passes them to the generator: both, when both are non-zero.
struct FigureSlope {
  std::optional<double> rise;
  std::optional<double> run;
  bool has_slope() const { return rise.has_value(); }
};
FigureSlope figure_slope_of(const domain::ConditionRecord& condition);

// The generator does not record the slope it was given; the hover name reads it from there.
void record_slope(MeshData& mesh_data, const FigureSlope& slope);

// (x, y) pairs of a flat number list; a last number without a partner is dropped.
std::vector<PlanPoint> plan_points(std::span<const double> position);

}  // namespace quarvel_visualizer::visualization
