#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "quarvel_visualizer/visualization/exporters/adapters/dxf_writer.hpp"
#include "quarvel_visualizer/visualization/exporters/base_exporter.hpp"

namespace quarvel_visualizer::visualization {

// The DXF layer of a material: its name with "=" and "`" made "_", which DXF layer names may not
// hold (the material names of the other formats keep them).
std::string dxf_layer_name(std::string_view material_name);

// The colour number of a layer outside the "Solid" mode: 1 + FNV-1a-32 of the UTF-8 name mod
// 240, the same in every run.
int dxf_layer_color(std::string_view layer_name);

// Writes the exportable takeoffs as a DXF R2010 drawing of mesh edges: one layer per material
// (in "Solid" mode colour 7 with the material's true colour, else a colour number from the
// name), one LINE per edge of every mesh. Nothing reaches the disk before the one save.
class DXFExporter : public BaseExporter {
 public:
  DXFExporter() = default;

  // Red, green and blue of "#rrggbb" as fractions; the blue field may be a single digit.
  static std::array<double, 3> _hex_to_rgb(std::string_view hex_color);

  std::optional<DXFMeshWriter> dxf_writer{DXFMeshWriter{}};

 protected:
  void _write_output(const std::string& output_path, TakeoffsByGroup& takeoffs_by_group,
                     MaterialsInfo& materials_info, const domain::BidConditions& bid_conditions,
                     std::string_view color_mode) override;
};

// Exports the takeoffs as DXF through a new exporter; true when the drawing was saved. Failures
// are logged by the pipeline and give false; when every takeoff it could draw was left out it
// throws NothingLeftToDraw and writes nothing. It throws nothing else.
bool export_as_dxf(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                   const std::string& output_path, const MeshExportOptions& options = {});

}  // namespace quarvel_visualizer::visualization
