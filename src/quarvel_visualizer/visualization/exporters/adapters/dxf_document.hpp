#pragma once

// A DXF R2010 (AC1024) drawing of LINE entities, written as one ASCII file. It holds what a
// drawing of mesh edges needs and no more: the header with the version, the handle seed, metric
// units and measurement; the tables (viewport, line types, layers, text style, view, UCS,
// application ids, dimension style, block records); the model and paper space blocks; and the
// objects (the root dictionary with ACAD_GROUP, ACAD_LAYOUT with the two layouts and
// ACAD_PLOTSTYLENAME with its "Normal" style, which every layer names). Every object has its
// handle and owner, and $HANDSEED lies above every handle.
//
// LINEs are kept as compact records (two points and a layer number) until the one save, since a
// large export has hundreds of thousands of them.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
  std::size_t line_count() const { return lines_.size(); }

 private:
  friend class DxfDocument;
  struct Line {
    Vertex start;
    Vertex end;
    std::uint32_t layer;  // position in `layer_names_`
  };
  std::deque<Line> lines_;  // grows in blocks: no copy and no doubled peak on the way
  std::vector<std::string> layer_names_;
  std::unordered_map<std::string, std::uint32_t> layer_numbers_;
  std::uint32_t last_layer_ = 0;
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
  std::vector<DxfLayer> layers_;
  std::unordered_set<std::string> folded_layer_names_;  // each layer's name, case-folded
  DxfModelSpace modelspace_;
};

}  // namespace quarvel_visualizer::visualization
