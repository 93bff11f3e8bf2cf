#pragma once

// The export pipeline every file export (OBJ, FBX, DXF) runs: keep the exportable takeoffs, set
// the area holes aside under their outlines, map the colours, group the takeoffs into materials
// and hand the groups to the format's `_write_output`, which asks `_generate_mesh_for_takeoff`
// for each takeoff's mesh and writes the file. The exports have mesh rules of their own (the arc
// test, the lower limits of the dimensions, the count shapes), which differ from the 3D view's.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"
#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"
#include "quarvel_visualizer/visualization/meshing/mesh_builder.hpp"
#include "quarvel_visualizer/visualization/renderers/plotly/processors/color_processor.hpp"

namespace quarvel_visualizer::visualization {

// The colour mode that groups per condition type; also the meaning of every unknown mode.
inline constexpr std::string_view DEFAULT_EXPORT_COLOR_MODE = "Solid Grayscale";

// One material of an export file.
struct ExportMaterial {
  std::string material_name;  // file-safe, never empty; not unique across groups
  std::string original_name;  // the display name: the condition's name, or the type name
  std::string hex_color;      // "#rrggbb"; materials carry no opacity
  friend bool operator==(const ExportMaterial&, const ExportMaterial&) = default;
};

// A takeoff with its condition, both the caller's records.
struct TakeoffWithCondition {
  const domain::TakeoffRecord* takeoff;
  const domain::ConditionRecord* condition;
};

// Group key (condition UID, or condition-type name) to the pairs drawn with its material, keys in
// the order of their first takeoff.
using TakeoffsByGroup = support::OrderedMap<std::string, std::vector<TakeoffWithCondition>>;
// The same keys, in the same order, to their material.
using MaterialsInfo = support::OrderedMap<std::string, ExportMaterial>;
// Outline UID to its hole takeoffs in input order.
using AreaHolesMap = support::OrderedMap<std::string, std::vector<const domain::TakeoffRecord*>>;

struct ExportGroups {
  TakeoffsByGroup takeoffs_by_group;
  MaterialsInfo materials_info;
};

struct AreaHolesSplit {
  domain::BidTakeoffs filtered_takeoffs;  // linear and count takeoffs, then the areas that are no holes
  AreaHolesMap holes_map;
};

// The options of a mesh export's entry function (`export_as_obj`, `export_as_fbx`,
// `export_as_dxf`).
struct MeshExportOptions {
  std::string color_mode{DEFAULT_EXPORT_COLOR_MODE};  // "Solid Grayscale", "Solid" or "QUARVEL"
};

// The abstract base of the file exporters. An object serves one export: `export_` ends by
// releasing the mesh generator, and a second call is refused (false, logged as a failure).
class BaseExporter {
 public:
  BaseExporter();
  virtual ~BaseExporter() = default;
  BaseExporter(const BaseExporter&) = delete;
  BaseExporter& operator=(const BaseExporter&) = delete;

  // Writes the exportable takeoffs of one bid to `output_path` (and the format's companion file).
  // True when `_write_output` returned; false when nothing was exportable (warning "No
  // exportable elements found for exporter", nothing written) or when any step threw ("Error
  // during export" at error level with the failure's description). Takeoffs whose numbers the
  // 3D view cannot draw are left out as it leaves them out, each with a warning; when that leaves
  // nothing to draw, it throws NothingLeftToDraw after the same warning, and writes nothing. It
  // throws nothing else. The records are only read; `cleanup` runs on every path.
  bool export_(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
               const std::string& output_path, std::string_view color_mode = DEFAULT_EXPORT_COLOR_MODE);

  // Empties the holes map and releases the mesh generator; harmless when repeated.
  void cleanup();

  std::optional<MeshGenerator> mesh_generator;
  AreaHolesMap area_holes_map;

  // The file-safe form of a material name: blanks, / \ : ; * ? < > | . ( ) [ ] { }, the C0
  // controls and DEL become "_", double quotes, apostrophes and commas go, "Mat_" goes in front
  // of a leading digit of any script (Python's str.isdigit of the first code point); an empty
  // result is "Unknown".
  static std::string _sanitize_material_name(std::string_view name);

 protected:
  domain::BidTakeoffs _filter_exportable_takeoffs(const domain::BidTakeoffs& bid_takeoffs,
                                                  const domain::BidConditions& bid_conditions) const;
  // Every takeoff must name a condition of `bid_conditions` (the filter sees to it). The areas are
  // arranged as the 3D view arranges them; an area inside a hole of another is left out with a
  // warning, since nothing would cut it.
  AreaHolesSplit _group_and_filter_area_holes(const domain::BidTakeoffs& exportable_takeoffs,
                                              const domain::BidConditions& bid_conditions) const;
  // One material per condition (the colour modes "Solid" and "QUARVEL").
  ExportGroups _prepare_hierarchical_export(const domain::BidTakeoffs& exportable_takeoffs,
                                            const domain::BidConditions& bid_conditions,
                                            const ColorMap& condition_color_map) const;
  // One material per condition type (every other colour mode).
  ExportGroups _prepare_cdn_type_export(const domain::BidTakeoffs& exportable_takeoffs,
                                        const domain::BidConditions& bid_conditions,
                                        const ColorMap& cdn_type_color_map) const;

  // The export mesh of one takeoff, or no value (no points, another Type, too few numbers for its
  // kind, degenerate geometry). A takeoff is left out with a warning, and no value, when a number
  // it is made from is not finite, when its numbers are too large to compute with, or when its
  // solid has a coordinate that is not finite; a hole with a number that is not finite is left out
  // of its outline's solid. Uses `mesh_generator` and `area_holes_map`, so it serves only inside
  // `_write_output`; throws std::logic_error after `cleanup`.
  std::optional<MeshData> _generate_mesh_for_takeoff(const domain::TakeoffRecord& takeoff,
                                                     const domain::ConditionRecord& condition);
  // The mesh `_generate_mesh_for_takeoff` gave before for the same takeoff, made again without
  // its warnings, which were given the first time: for a file whose header counts its meshes
  // before it holds any.
  std::optional<MeshData> _generate_mesh_again(const domain::TakeoffRecord& takeoff,
                                               const domain::ConditionRecord& condition);
  // Called by `_write_output` before it writes its file, with whether any takeoff gave a mesh:
  // throws NothingLeftToDraw when none did and some were left out.
  void _refuse_a_drawing_of_nothing(bool drew_something) const;
  std::optional<MeshData> _generate_linear_mesh(const domain::TakeoffRecord& takeoff,
                                                const domain::ConditionRecord& condition,
                                                std::span<const double> position, double z_offset) const;
  std::optional<MeshData> _generate_area_mesh(
      const domain::TakeoffRecord& takeoff, const domain::ConditionRecord& condition,
      std::span<const double> position, double z_offset, double rotation,
      std::span<const domain::TakeoffRecord* const> child_takeoffs) const;
  std::optional<MeshData> _generate_count_mesh(const domain::TakeoffRecord& takeoff,
                                               const domain::ConditionRecord& condition,
                                               std::span<const double> position, double z_offset,
                                               double rotation) const;

  // Writes the whole output, building each mesh with `_generate_mesh_for_takeoff`; signals a
  // failure by throwing. The maps are emptied once it returns, so nothing of them may be kept.
  virtual void _write_output(const std::string& output_path, TakeoffsByGroup& takeoffs_by_group,
                             MaterialsInfo& materials_info, const domain::BidConditions& bid_conditions,
                             std::string_view color_mode) = 0;

 private:
  void run_export(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                  const std::string& output_path, std::string_view color_mode, bool& exported);
  const MeshGenerator& generator() const;

  support::Logger& logger_;
  std::size_t left_out_count_ = 0;
  bool making_again_ = false;  // the warnings of the meshes being made were given already
};

}  // namespace quarvel_visualizer::visualization
