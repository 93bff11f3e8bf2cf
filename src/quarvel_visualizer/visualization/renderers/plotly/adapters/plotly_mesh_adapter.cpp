/*
 * Turns a solid's vertices, faces and edges into JSON traces, filling the coordinate arrays first
 * and then moving them into place. Both public methods stop at an empty solid, then make the name,
 * the mesh trace and the outlines. They part ways at the outlines: create_mesh_trace joins the
 * listed edges into one trace, while create_curved_mesh_trace ignores that list and cuts the
 * vertices into four rows. Slope and segment count come from the solid's metadata, so the names
 * and arc outlines depend on what was stored there.
 */
#include "quarvel_visualizer/visualization/renderers/plotly/adapters/plotly_mesh_adapter.hpp"

#include <algorithm>
#include <charconv>
#include <numbers>
#include <span>
#include <stdexcept>

#include "quarvel_visualizer/support/db_value.hpp"

namespace quarvel_visualizer::visualization {

namespace {

using support::DbValue;

// An arc wall whose metadata lacks its segment count was made with the generator's default.
constexpr std::int64_t DEFAULT_ARC_SEGMENTS = 24;
constexpr int OUTLINE_WIDTH = 2;

// `value` in fixed notation with `decimals` digits after the point, correctly rounded.
std::string fixed(double value, int decimals) {
  // The largest double has 309 digits before the point, which with a sign and the point leaves 89
  // for decimals; the calls here ask for one or two.
  char buffer[400];  // room for the largest double in fixed notation
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  // to_chars writes no terminating zero, so the length comes from result.ptr. 12.346 with two
  // decimals gives "12.35".
  return std::string(buffer, result.ptr);
}

const DbValue& metadata_value(const MeshMetadata& metadata, const std::string& key) {
  // Static because the function returns a reference: a local default would be gone when the caller
  // reads it.
  static const DbValue none;
  const DbValue* value = metadata.get(key);
  return value ? *value : none;
}

// A value that is not a string gives an empty text instead of an error, so it simply matches none
// of the solid types compared later.
std::string metadata_text(const MeshMetadata& metadata, const std::string& key) {
  const DbValue& value = metadata_value(metadata, key);
  const std::string* text = value.get_if<std::string>();
  return text ? *text : std::string();
}

bool metadata_flag(const MeshMetadata& metadata, const std::string& key) {
  return support::is_present(metadata_value(metadata, key));
}

// plotly.js draws an opacity outside 0..1 wrongly; a NaN becomes fully opaque.
double clamped_opacity(double opacity) {
  // The order of the arguments decides the NaN case: std::min(1.0, NaN) returns its first
  // argument, 1.0. Otherwise 1.7 becomes 1 and -0.2 becomes 0.
  return std::max(0.0, std::min(1.0, opacity));
}

// Elements are made in place: a large bid has millions of coordinates, and a temporary per
// number would cost as much as writing it.
using Values = Trace::array_t;

// The array is still empty; only its room is set aside, so elements must be appended and not
// assigned by index.
Values reserved_array(std::size_t size) {
  Values array;
  array.reserve(size);
  return array;
}

// A trace's members are pairs of a constant key and a value, which its vector copies whenever it
// grows: the room for all of them is taken first.
Trace trace_with_room(std::size_t members) {
  // The count should match the members set afterwards. Too small a number still works but brings
  // the copies back, with whole coordinate arrays among them.
  Trace trace = Trace::object();
  trace.get_ref<Trace::object_t&>().reserve(members);
  return trace;
}

// The mesh trace's attributes in the order of the page.
Trace mesh_trace(const MeshData& mesh_data, const std::string& color, double opacity, const std::string& name,
                 const std::string& cdn_type) {
  Values x = reserved_array(mesh_data.vertices.size());
  Values y = reserved_array(mesh_data.vertices.size());
  Values z = reserved_array(mesh_data.vertices.size());
  // Vertex n must land at index n of all three arrays, because the face arrays below refer to
  // vertices by that index.
  for (const Vertex& vertex : mesh_data.vertices) {
    x.emplace_back(vertex[0]);
    y.emplace_back(vertex[1]);
    z.emplace_back(vertex[2]);
  }
  Values i = reserved_array(mesh_data.faces.size());
  Values j = reserved_array(mesh_data.faces.size());
  Values k = reserved_array(mesh_data.faces.size());
  for (const Face& face : mesh_data.faces) {
    i.emplace_back(face[0]);
    j.emplace_back(face[1]);
    k.emplace_back(face[2]);
  }
  // Sixteen is the number of attributes set below; raise it when adding one.
  Trace trace = trace_with_room(16);
  trace["x"] = Trace(std::move(x));
  trace["y"] = Trace(std::move(y));
  trace["z"] = Trace(std::move(z));
  trace["i"] = Trace(std::move(i));
  trace["j"] = Trace(std::move(j));
  trace["k"] = Trace(std::move(k));
  trace["color"] = color;
  trace["opacity"] = clamped_opacity(opacity);
  trace["flatshading"] = false;
  trace["name"] = name;
  trace["hoverinfo"] = "name";
  trace["visible"] = true;
  // The explicit array() makes a list of one; plain braces around a single string need not give a
  // list.
  trace["customdata"] = Trace::array({cdn_type});
  // Pairs that each begin with a string are read by the JSON library as an object with the keys x,
  // y and z, not as nested lists.
  trace["lightposition"] = {{"x", 0}, {"y", 0}, {"z", 0}};
  // Lit by ambient light alone, each solid shows its condition colour unshaded.
  trace["lighting"] = {
      {"ambient", 1.0}, {"diffuse", 0.0}, {"specular", 0.0}, {"roughness", 1.0}, {"fresnel", 0.0}};
  trace["type"] = "mesh3d";
  return trace;
}

Trace outline_trace(Values x, Values y, Values z) {
  // Room for the eight attributes below.
  Trace trace = trace_with_room(8);
  trace["x"] = Trace(std::move(x));
  trace["y"] = Trace(std::move(y));
  trace["z"] = Trace(std::move(z));
  trace["mode"] = "lines";
  trace["line"] = {{"color", "black"}, {"width", OUTLINE_WIDTH}};
  // Hovering over an outline shows no label, and the outline gets no legend entry, so only the
  // mesh trace names the solid.
  trace["hoverinfo"] = "none";
  trace["showlegend"] = false;
  trace["type"] = "scatter3d";
  return trace;
}

// One polyline through `points`, without breaks.
Trace line_trace(std::span<const Vertex> points) {
  Values x = reserved_array(points.size());
  Values y = reserved_array(points.size());
  Values z = reserved_array(points.size());
  for (const Vertex& point : points) {
    x.emplace_back(point[0]);
    y.emplace_back(point[1]);
    z.emplace_back(point[2]);
  }
  return outline_trace(std::move(x), std::move(y), std::move(z));
}

// Has to be tested before anything else: an arc wall without vertices would otherwise throw when
// its first row is cut.
bool is_empty_solid(const MeshData& mesh_data) {
  return !mesh_data || mesh_data.vertices.empty();
}

}  // namespace

MeshTraces PlotlyMeshAdapter::create_mesh_trace(const MeshData& mesh_data, const std::string& color,
                                                double opacity, const std::string& name,
                                                const std::string& cdn_type,
                                                const std::optional<AreaInfo>& area_info) const {
  // The result then has neither a mesh nor outlines, which callers must expect.
  if (is_empty_solid(mesh_data)) return {};
  const std::string display_name = _create_display_name(name, cdn_type, mesh_data.metadata, area_info);
  MeshTraces traces;
  traces.mesh = mesh_trace(mesh_data, color, opacity, display_name, cdn_type);
  if (std::optional<Trace> outline = _create_outline(mesh_data))
    traces.outlines.push_back(std::move(*outline));
  return traces;
}

MeshTraces PlotlyMeshAdapter::create_curved_mesh_trace(const MeshData& mesh_data, const std::string& color,
                                                       double opacity, const std::string& name,
                                                       const std::string& cdn_type) const {
  if (is_empty_solid(mesh_data)) return {};
  const MeshMetadata& metadata = mesh_data.metadata;
  std::string display_name = name;
  // Arc walls build their name here and show rise and run, whereas _create_display_name gives a
  // sloped straight wall the word "Slope" alone. Without a slope, "Wall" of type "Linear" becomes
  // "Wall (Linear)".
  if (metadata_flag(metadata, "has_slope")) {
    display_name += " (Slope " + support::text_form(metadata_value(metadata, "rise")) + ":" +
                    support::text_form(metadata_value(metadata, "run")) + ", " + cdn_type + ")";
  } else {
    display_name += " (" + cdn_type + ")";
  }
  MeshTraces traces;
  traces.mesh = mesh_trace(mesh_data, color, opacity, display_name, cdn_type);
  traces.outlines = _create_curved_outlines(mesh_data);
  return traces;
}

std::string PlotlyMeshAdapter::_create_display_name(const std::string& name, const std::string& cdn_type,
                                                    const MeshMetadata& metadata,
                                                    const std::optional<AreaInfo>& area_info) const {
  const std::string type = metadata_text(metadata, "type");
  const bool has_slope = metadata_flag(metadata, "has_slope");
  // An area passed without its area info falls through to the last line and shows only its type
  // name, even when it is sloped.
  if (type == "area" && area_info) {
    if (has_slope) {
      // The rotation is stored in radians and shown in degrees: 0.5236 gives "30.0".
      const double degrees = area_info->rotation * 180 / std::numbers::pi;
      return name + " (Slope " + support::text_form(metadata_value(metadata, "rise")) + ":" +
             support::text_form(metadata_value(metadata, "run")) + " @ " + fixed(degrees, 1) +
             "°, Sloped: " + fixed(area_info->sloped_area, 2) +
             "ft², Flat: " + fixed(area_info->flat_area, 2) + "ft², " + cdn_type + ")";
    }
    // "Slab" with a flat area of 120.5 and type "Area" reads "Slab (Area: 120.50ft², Area)".
    return name + " (Area: " + fixed(area_info->flat_area, 2) + "ft², " + cdn_type + ")";
  }
  if (type == "linear" && has_slope) return name + " (Slope, " + cdn_type + ")";
  return name + " (" + cdn_type + ")";
}

std::optional<Trace> PlotlyMeshAdapter::_create_outline(const MeshData& mesh_data) const {
  if (mesh_data.edges.empty()) return std::nullopt;
  // The wireframe's segments, each two points and a break, made straight into the trace's arrays.
  const std::vector<Vertex>& vertices = mesh_data.vertices;
  // All indices are checked before any array is made, so the filling loop can index the vertices
  // directly.
  for (const Edge& edge : mesh_data.edges) {
    if (edge[0] >= vertices.size() || edge[1] >= vertices.size())
      throw std::out_of_range("list index out of range");
  }
  // Three entries per edge: two end points and a break, so 12 edges take 36.
  Values x = reserved_array(3 * mesh_data.edges.size());
  Values y = reserved_array(3 * mesh_data.edges.size());
  Values z = reserved_array(3 * mesh_data.edges.size());
  for (const Edge& edge : mesh_data.edges) {
    const Vertex& first = vertices[edge[0]];
    const Vertex& second = vertices[edge[1]];
    x.emplace_back(first[0]);
    x.emplace_back(second[0]);
    // The null breaks the line; without it plotly.js would join the end of one edge to the start
    // of the next. Edges 0-1 and 1-2 give x0, x1, null, x1, x2, null. The breaks must sit at the
    // same places in y and z.
    x.emplace_back(nullptr);
    y.emplace_back(first[1]);
    y.emplace_back(second[1]);
    y.emplace_back(nullptr);
    z.emplace_back(first[2]);
    z.emplace_back(second[2]);
    z.emplace_back(nullptr);
  }
  return outline_trace(std::move(x), std::move(y), std::move(z));
}

std::vector<Trace> PlotlyMeshAdapter::_create_curved_outlines(const MeshData& mesh_data) const {
  const DbValue& segments_value = metadata_value(mesh_data.metadata, "segments");
  // Only a null value gets the default; a stored number is used as it is, zero included.
  const std::int64_t segments =
      segments_value.is_null() ? DEFAULT_ARC_SEGMENTS : support::to_integer(segments_value);
  const std::span<const Vertex> vertices = mesh_data.vertices;
  // An arc of 24 segments has 25 points per row. A negative count is clamped to a length of 0,
  // which makes the first row empty and throws below instead of wrapping to a huge size.
  const auto row_length = static_cast<std::size_t>(std::max<std::int64_t>(segments + 1, 0));
  // Rows of the arc wall: inner bottom, outer bottom, inner top, outer top; a short vertex list
  // shortens the last rows.
  const auto row = [&](std::size_t index) {
    // With 25 points per row, row 2 covers vertices 50 to 74. Of 90 vertices the last row keeps
    // 15; of 60 it would start and end at 60 and throws.
    const std::size_t begin = std::min(index * row_length, vertices.size());
    const std::size_t end = std::min(begin + row_length, vertices.size());
    // Besides reporting a short mesh, this guarantees that front() and back() below have a point
    // to return.
    if (begin == end)
      throw std::out_of_range("Arc wall mesh has no vertices for row " + std::to_string(index));
    return vertices.subspan(begin, end - begin);
  };
  const auto inner_bottom = row(0);
  const auto outer_bottom = row(1);
  const auto inner_top = row(2);
  const auto outer_top = row(3);
  // The local array may end with the call, since line_trace copies the coordinates into the trace.
  const auto segment = [](const Vertex& a, const Vertex& b) {
    const Vertex points[] = {a, b};
    return line_trace(points);
  };

  std::vector<Trace> outlines;
  outlines.reserve(12);
  // The four arcs come first, each one polyline through its whole row.
  outlines.push_back(line_trace(inner_bottom));
  outlines.push_back(line_trace(outer_bottom));
  outlines.push_back(line_trace(inner_top));
  outlines.push_back(line_trace(outer_top));
  // Four uprights join bottom to top, at the first and then at the last point of the arc.
  outlines.push_back(segment(inner_bottom.front(), inner_top.front()));
  outlines.push_back(segment(outer_bottom.front(), outer_top.front()));
  outlines.push_back(segment(inner_bottom.back(), inner_top.back()));
  outlines.push_back(segment(outer_bottom.back(), outer_top.back()));
  // Four short lines across the thickness close the two end faces; with the uprights they frame
  // each face.
  outlines.push_back(segment(inner_bottom.front(), outer_bottom.front()));
  outlines.push_back(segment(inner_top.front(), outer_top.front()));
  outlines.push_back(segment(inner_bottom.back(), outer_bottom.back()));
  outlines.push_back(segment(inner_top.back(), outer_top.back()));
  return outlines;
}

}  // namespace quarvel_visualizer::visualization
