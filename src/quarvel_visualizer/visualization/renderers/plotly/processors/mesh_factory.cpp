/*
 * Builds the mesh and outline traces of a single wall, area or count from its numbers and its
 * condition's dimensions. Each wrapper checks the number count, fills in missing sizes and calls
 * the mesh generator. It then records any slope in the mesh's metadata before the adapter makes
 * the traces, since the adapter reads the slope from there. Too few numbers or an unusable mesh
 * give empty traces instead of an error. The slope, point and area helpers also serve the drawing
 * of areas with holes.
 */
#include "quarvel_visualizer/visualization/renderers/plotly/processors/mesh_factory.hpp"

#include <algorithm>
#include <cmath>

#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_factory.hpp"

namespace quarvel_visualizer::visualization {

namespace {

using domain::ConditionRecord;

constexpr std::size_t MIN_WALL_NUMBERS = 4;
constexpr std::size_t MIN_ARC_NUMBERS = 6;
constexpr std::size_t MIN_AREA_NUMBERS = 6;
constexpr std::size_t MIN_COUNT_NUMBERS = 2;

constexpr const char* SLOPED_AREA = "Creating sloped area %s with slope %s:%s";
constexpr const char* SLOPED_WALL = "Processing sloped wall %s with slope %s:%s";

support::Logger& logger() {
  static support::Logger& module_logger =
      support::get_logger("quarvel_visualizer.visualization.renderers.plotly.processors.mesh_factory");
  return module_logger;
}

// Walls and counts are drawn at least one unit high, thick, wide and deep.
double at_least_one(std::optional<double> value) {
  return std::max(value.value_or(1.0), 1.0);
}

// Shared last step of straight walls and counts. The mesh is taken by value so that the slope can
// be written into it, and both an absent mesh and one that tests false end here without traces.
MeshTraces traces_of(std::optional<MeshData> mesh_data, const FigureSlope& slope, const std::string& color,
                     double opacity, const std::string& element_name, const std::string& cdn_type,
                     const PlotlyMeshAdapter& adapter) {
  if (!mesh_data || !*mesh_data) return {};
  record_slope(*mesh_data, slope);
  return adapter.create_mesh_trace(*mesh_data, color, opacity, element_name, cdn_type);
}

}  // namespace

FigureSlope figure_slope_of(const ConditionRecord& condition) {
  const double rise = condition.Rise.value_or(0.0);
  const double run = condition.Run.value_or(0.0);
  // A slope needs both numbers: rise 3 with run 0 counts as flat. Rise and run are thus set
  // together or not at all, which is why `has_slope` can test rise alone.
  if (rise == 0.0 || run == 0.0) return {};
  return {rise, run};
}

void record_slope(MeshData& mesh_data, const FigureSlope& slope) {
  // Past this check both optionals hold a value, so `run` can be dereferenced as well.
  if (!slope.has_slope()) return;
  mesh_data.metadata.insert_or_assign("rise", support::DbValue(*slope.rise));
  mesh_data.metadata.insert_or_assign("run", support::DbValue(*slope.run));
}

std::vector<PlanPoint> plan_points(std::span<const double> position) {
  std::vector<PlanPoint> points(position.size() / 2);
  for (std::size_t k = 0; k < points.size(); ++k) points[k] = {position[2 * k], position[2 * k + 1]};
  return points;
}

double calculate_poly_area(std::span<const PlanPoint> vertices) {
  const std::size_t n = vertices.size();
  double area = 0.0;
  // Sums the cross products of neighbouring points, which gives twice the signed area. The
  // rectangle (0,0), (4,0), (4,3), (0,3) adds 0, 12, 12 and 0, so the result is 24 / 2 = 12. The
  // sign depends only on the ring's direction, and `std::abs` removes it.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = next_on_ring(i, n);
    area += vertices[i][0] * vertices[j][1];
    area -= vertices[j][0] * vertices[i][1];
  }
  return std::abs(area) / 2.0;
}

double calculate_sloped_area(double flat_area, std::optional<double> rise, std::optional<double> run) {
  if (!rise || *rise == 0.0 || !run || *run == 0.0) return flat_area;
  // The factor is sloped length over horizontal length: rise 3 and run 4 give 5 / 4 = 1.25, so a
  // flat area of 100 becomes 125. Taking the absolute run keeps the area positive when run is
  // negative.
  const double slope_factor = std::sqrt(*rise * *rise + *run * *run) / std::abs(*run);
  return flat_area * slope_factor;
}

MeshTraces create_linear_mesh_wrapper(const domain::TakeoffRecord& takeoff, const ConditionRecord& condition,
                                      std::span<const double> position, double z_offset,
                                      const std::string& color, double opacity,
                                      const std::string& element_name, const std::string& cdn_type) {
  const PlotlyMeshAdapter adapter;
  // An absent curve becomes -1 and so means a straight wall, whereas a stored 0 means an arc.
  const std::int64_t curve = takeoff.Curve.value_or(-1);
  const FigureSlope slope = figure_slope_of(condition);
  if (slope.has_slope()) logger().info(SLOPED_WALL, element_name, *slope.rise, *slope.run);
  const double thickness = at_least_one(condition.Thickness);
  const double height = at_least_one(condition.Height);
  // A curved takeoff with only four or five numbers does not stop here but is drawn as a straight
  // wall below.
  if (curve >= 0 && position.size() >= MIN_ARC_NUMBERS) {
    std::optional<MeshData> mesh_data = adapter.mesh_generator.generate_curved_mesh(
        position[0], position[1], position[2], position[3], position[4], position[5], height, thickness,
        z_offset, std::nullopt, slope.rise, slope.run, position);
    // Arcs repeat the steps of `traces_of` because they need the adapter's curved trace function.
    if (!mesh_data || !*mesh_data) return {};
    record_slope(*mesh_data, slope);
    return adapter.create_curved_mesh_trace(*mesh_data, color, opacity, element_name, cdn_type);
  }
  if (position.size() < MIN_WALL_NUMBERS) return {};
  return traces_of(
      adapter.mesh_generator.generate_linear_mesh(position[0], position[1], position[2], position[3], height,
                                                  thickness, z_offset, slope.rise, slope.run),
      slope, color, opacity, element_name, cdn_type, adapter);
}

MeshTraces create_area_mesh_wrapper(std::span<const double> position, const ConditionRecord& condition,
                                    double z_offset, const std::string& color, double opacity,
                                    const std::string& element_name, const std::string& cdn_type,
                                    double rotation) {
  const PlotlyMeshAdapter adapter;
  const double thickness = condition.Thickness.value_or(0.0);
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // values. An absent thickness was read as 0 and also draws nothing, unlike a wall's, which
  // becomes 1.
  if (!(thickness > 0.0)) return {};
  if (position.size() < MIN_AREA_NUMBERS) return {};
  const FigureSlope slope = figure_slope_of(condition);
  if (slope.has_slope()) logger().info(SLOPED_AREA, element_name, *slope.rise, *slope.run);
  const std::vector<PlanPoint> points = plan_points(position);
  // Both areas only feed the trace's `AreaInfo`; the solid is generated from the points
  // themselves.
  const double flat_area = calculate_poly_area(points);
  const double sloped_area =
      slope.has_slope() ? calculate_sloped_area(flat_area, slope.rise, slope.run) : flat_area;
  std::optional<MeshData> mesh_data = adapter.mesh_generator.generate_area_mesh(
      points, thickness, z_offset, std::nullopt, slope.rise, slope.run, rotation);
  if (!mesh_data || !*mesh_data) return {};
  record_slope(*mesh_data, slope);
  return adapter.create_mesh_trace(
      *mesh_data, color, opacity, element_name, cdn_type,
      AreaInfo{.flat_area = flat_area, .sloped_area = sloped_area, .rotation = rotation});
}

MeshTraces create_count_mesh_wrapper(std::span<const double> position, const ConditionRecord& condition,
                                     double z_offset, const std::string& color, double opacity,
                                     const std::string& element_name, const std::string& cdn_type,
                                     double rotation) {
  if (position.size() < MIN_COUNT_NUMBERS) return {};
  const PlotlyMeshAdapter adapter;
  const double width = at_least_one(condition.Width);
  const double depth = at_least_one(condition.Depth);
  const double height = at_least_one(condition.Height);
  // The empty slope makes `record_slope` do nothing, so a count's rise and run are not recorded
  // even if its condition has them.
  return traces_of(generate_count_solid(adapter.mesh_generator, condition.Shape.value_or(0), position[0],
                                        position[1], width, depth, height, z_offset, rotation),
                   {}, color, opacity, element_name, cdn_type, adapter);
}

}  // namespace quarvel_visualizer::visualization
