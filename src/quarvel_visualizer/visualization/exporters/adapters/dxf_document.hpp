#pragma once

// A DXF R2010 (AC1024) drawing of LINE entities, written as one ASCII file. It holds what a
// drawing of mesh edges needs and no more: the header with the version, the handle seed, metric
// units and measurement; the tables (viewport, line types, layers, text style, view, UCS,
// application ids, dimension style, block records); the model and paper space blocks; and the
// objects (the root dictionary with ACAD_GROUP, ACAD_LAYOUT with the two layouts and
// ACAD_PLOTSTYLENAME with its "Normal" style, which every layer names). Every object has its
// handle and owner, and $HANDSEED lies above every handle.
//
// LINEs are kept compact (the points of each mesh once, the edges as pairs of their numbers)
// until the one save, since a large export has millions of them; each point's text is made once
// there and serves every LINE that meets it.

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarvel_visualizer/support/file_writer.hpp"
#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"

namespace quarvel_visualizer::visualization {

// One entry of the layer table.
class DxfLayer {
 public:
  explicit DxfLayer(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  // The colour number (group 62), 1 to 255; a new layer has 7.
  int color() const { return color_; }
  void set_color(int color);
  // The true colour (group 420), 0xRRGGBB; a new layer has none.
  std::optional<std::int32_t> true_color() const { return true_color_; }
  void set_true_color(std::int32_t rgb);

 private:
  std::string name_;
  int color_ = 7;
  std::optional<std::int32_t> true_color_;
};

class DxfDocument;

// The model space of a drawing, which receives the LINE entities.
class DxfModelSpace {
 public:
  // A LINE from `start` to `end` on the layer of that name (not checked against the layer table;
  // the name is written as given).
  void add_line(const Vertex& start, const Vertex& end, std::string_view layer);
  // One LINE per edge, from its first vertex to its second, in order, on the layer of that name.
  // Throws std::out_of_range for an edge index outside `vertices`, before any LINE is added.
  void add_lines(std::span<const Vertex> vertices, std::span<const Edge> edges, std::string_view layer);
  std::size_t line_count() const { return edges_.size(); }

 private:
  friend class DxfDocument;
  // The LINEs of one add: its vertices and the edges between them, numbered within the run.
  struct Run {
    std::uint32_t layer;  // position in `layer_names_`
    std::size_t first_vertex;
    std::size_t first_edge;
  };
  std::uint32_t layer_number(std::string_view layer);

  // Deques grow in blocks: no copy and no doubled peak on the way.
  std::deque<Vertex> vertices_;
  std::deque<std::array<std::uint32_t, 2>> edges_;
  std::vector<Run> runs_;
  std::vector<std::string> layer_names_;
  std::unordered_map<std::string, std::uint32_t> layer_numbers_;
};

class DxfDocument {
 public:
  // A new drawing whose layer table holds "0" and "Defpoints".
  DxfDocument();

  DxfModelSpace& modelspace() { return modelspace_; }

  // True when the layer table holds a layer of that name, compared ignoring the case of every
  // letter (simple Unicode case folding: "Ölwand" matches "ölwand", "СТЕНА" matches "стена").
  bool has_layer(std::string_view name) const;
  // Adds a layer with the defaults (colour 7, line type "Continuous", plotted, the "Normal" plot
  // style). Throws std::invalid_argument for a name that is empty, already in the table, or holds
  // any of < > / \ " : ; ? * | = ` or a control character.
  DxfLayer& add_layer(std::string_view name);
  const std::vector<DxfLayer>& layers() const { return layers_; }

  // Writes the whole drawing as one UTF-8 ASCII DXF file, replacing `path` only once it is
  // complete; throws support::FileWriteError.
  void saveas(const std::filesystem::path& path) const;

 private:
  void write_lines(support::ReplacingFile& file, std::uint32_t first_handle) const;

  std::vector<DxfLayer> layers_;
  std::unordered_set<std::string> folded_layer_names_;  // each layer's name, case-folded
  DxfModelSpace modelspace_;
};

}  // namespace quarvel_visualizer::visualization
