#include "quarvel_visualizer/visualization/exporters/fbx_exporter.hpp"

#include <list>

namespace quarvel_visualizer::visualization {

void FBXExporter::_write_output(const std::string& output_path, TakeoffsByGroup& takeoffs_by_group,
                                MaterialsInfo& materials_info, const domain::BidConditions&,
                                std::string_view color_mode) {
  // The meshes stay where they are made while the entries point at them.
  std::list<MeshData> meshes;
  std::vector<MeshWithMaterial> meshes_with_materials;
  for (const auto& [key, pairs] : takeoffs_by_group) {
    const ExportMaterial& material = materials_info.at(key);
    for (const auto& [takeoff, condition] : pairs) {
      std::optional<MeshData> mesh = _generate_mesh_for_takeoff(*takeoff, *condition);
      if (!mesh || !*mesh) continue;
      meshes.push_back(std::move(*mesh));
      meshes_with_materials.push_back({&meshes.back(), key, material.material_name, material.original_name});
    }
  }
  _refuse_a_drawing_of_nothing(!meshes.empty());
  fbx_writer->write_fbx_file(output_path, meshes_with_materials, materials_info, color_mode);
  meshes_with_materials.clear();
  meshes.clear();
}

bool export_as_fbx(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                   const std::string& output_path, const MeshExportOptions& options) {
  FBXExporter exporter;
  const bool result = exporter.export_(bid_conditions, bid_takeoffs, output_path, options.color_mode);
  exporter.fbx_writer.reset();
  return result;
}

}  // namespace quarvel_visualizer::visualization
