#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "quarvel_visualizer/visualization/exporters/adapters/obj_writer.hpp"
#include "quarvel_visualizer/visualization/exporters/base_exporter.hpp"

namespace quarvel_visualizer::visualization {

// The MTL file that goes with an OBJ file: the path with its extension (from the last dot of the
// final component, leading dots not counting) replaced by ".mtl", or ".mtl" appended when it has
// none: "/my.out/model" gives "/my.out/model.mtl", ".hidden" gives ".hidden.mtl".
std::filesystem::path mtl_path_for(const std::filesystem::path& output_path);

// Writes an OBJ file at the output path and its MTL material library beside it, one material per
// export group; both in UTF-8 with LF line ends. Both files replace their targets only when both
// are complete; a failure leaves neither file nor temporary behind. A path whose MTL path is the
// path itself (extension ".mtl") is refused.
class OBJExporter : public BaseExporter {
 public:
  OBJExporter() = default;

  // Red, green and blue of "#rrggbb" as fractions; the blue field may be a single digit.
  static std::array<double, 3> _hex_to_rgb(std::string_view hex_color);

  std::optional<OBJMeshWriter> obj_writer{OBJMeshWriter{}};

 protected:
  void _write_output(const std::string& output_path, TakeoffsByGroup& takeoffs_by_group,
                     MaterialsInfo& materials_info, const domain::BidConditions& bid_conditions,
                     std::string_view color_mode) override;

 private:
  void _write_mtl_file(support::ReplacingFile& file, const MaterialsInfo& materials_info,
                       std::string_view color_mode) const;
  void _write_obj_file(support::ReplacingFile& file, const std::string& mtl_file_name,
                       const TakeoffsByGroup& takeoffs_by_group, const MaterialsInfo& materials_info);
};

// Exports the takeoffs as OBJ with MTL through a new exporter; true when both files were written.
// Failures are logged by the pipeline and give false; when every takeoff it could draw was left
// out it throws NothingLeftToDraw and writes nothing. It throws nothing else.
bool export_as_obj(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                   const std::string& output_path, const MeshExportOptions& options = {});

}  // namespace quarvel_visualizer::visualization
