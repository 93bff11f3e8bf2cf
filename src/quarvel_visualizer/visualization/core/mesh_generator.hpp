#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarvel_visualizer/support/db_value.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"
#include "quarvel_visualizer/visualization/core/mesh_utils.hpp"

namespace quarvel_visualizer::visualization {

// A point of a mesh: x is the plan x negated, y the plan y, z the elevation (up).
using Vertex = std::array<double, 3>;
using Face = std::array<std::size_t, 3>;
using Edge = std::array<std::size_t, 2>;
// "type" first; then the solid's dimensions as its generator received them.
using MeshMetadata = support::OrderedMap<std::string, support::DbValue>;

// The one triangle-mesh record: every solid that is drawn or exported travels as a MeshData.
struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  std::vector<Edge> edges;  // wire-frame edges; may be empty
  MeshMetadata metadata;

  // Drawable only with vertices and faces.
  explicit operator bool() const { return !vertices.empty() && !faces.empty(); }
};

// Turns the dimensions of one takeoff into one solid. It adds no geometry of its own: it pairs
// the vertices of the geometry functions with the faces and edges that fit them and records the
// kind and the dimensions of the solid in the metadata. Every operation gives no value for
// degenerate input. Count solids face outward; straight and arc walls are wound the other way,
// their right-hand normals pointing into the wall; area prisms follow their outline's winding.
class MeshGenerator {
 public:
  // A prism over the outline `vertices` with `holes` cut out; with a non-zero `rise` and `run`
  // its top is inclined in the direction `rotation` (radians). No value for fewer than 3 points.
  std::optional<MeshData> generate_area_mesh(std::span<const PlanPoint> vertices, double thickness,
                                             double z_offset = 0.0,
                                             const std::optional<std::vector<PlanRing>>& holes = std::nullopt,
                                             std::optional<double> rise = std::nullopt,
                                             std::optional<double> run = std::nullopt,
                                             double rotation = 0.0) const;

  // A straight wall between two plan points; no value when they are closer than 0.001.
  std::optional<MeshData> generate_linear_mesh(double x1, double y1, double x2, double y2, double height,
                                               double thickness, double z_offset = 0.0,
                                               std::optional<double> rise = std::nullopt,
                                               std::optional<double> run = std::nullopt) const;

  // A box of `width` by `depth` centred on the plan point, turned by `rotation`.
  std::optional<MeshData> generate_count_mesh(double x, double y, double width, double depth, double height,
                                              double z_offset = 0.0, double rotation = 0.0) const;

  std::optional<MeshData> generate_cylinder_mesh(double x, double y, double diameter, double height,
                                                 double z_offset = 0.0, double rotation = 0.0,
                                                 int segments = 24) const;

  // `width` and `depth` are the full extents of the ellipse.
  std::optional<MeshData> generate_elliptical_cylinder_mesh(double x, double y, double width, double depth,
                                                            double height, double z_offset = 0.0,
                                                            double rotation = 0.0, int segments = 24) const;

  // A regular prism whose corners lie on the circle of diameter `width`; "type" is
  // "polygon_prism_" followed by `sides`.
  std::optional<MeshData> generate_polygon_prism_mesh(double x, double y, double width, double height,
                                                      int sides, double z_offset = 0.0, double rotation = 0.0,
                                                      double angle_offset = 0.0) const;

  // A wall along the arc from (x1, y1) through the control point to (x2, y2). A `position` of
  // seven or more numbers places the control point by its seventh number; no `segments` lets the
  // arc's size choose the count. No value when the arc has fewer than two points.
  std::optional<MeshData> generate_curved_mesh(double x1, double y1, double x2, double y2, double cx,
                                               double cy, double height, double thickness,
                                               double z_offset = 0.0,
                                               std::optional<int> segments = std::nullopt,
                                               std::optional<double> rise = std::nullopt,
                                               std::optional<double> run = std::nullopt,
                                               std::span<const double> position = {}) const;
};

}  // namespace quarvel_visualizer::visualization
