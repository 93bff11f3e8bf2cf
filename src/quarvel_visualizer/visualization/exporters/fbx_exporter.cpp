#include "quarvel_visualizer/visualization/exporters/fbx_exporter.hpp"

#include <stdexcept>
#include <vector>

namespace quarvel_visualizer::visualization {

void FBXExporter::_write_output(const std::string& output_path, TakeoffsByGroup& takeoffs_by_group,
                                MaterialsInfo& materials_info, const domain::BidConditions&,
                                std::string_view color_mode) {
  // The file's header counts the meshes, and a large bid's meshes are hundreds of megabytes: a
  // first pass finds which takeoffs give a mesh (and warns of those that give none), and the
  // file is written from a second, each mesh made again when its turn comes and dropped after.
  struct Drawn {
    const TakeoffWithCondition* pair;
    const std::string* key;
    const ExportMaterial* material;
  };
  std::vector<Drawn> drawn;
  for (const auto& [key, pairs] : takeoffs_by_group) {
    const ExportMaterial& material = materials_info.at(key);
    for (const TakeoffWithCondition& pair : pairs) {
      const std::optional<MeshData> mesh = _generate_mesh_for_takeoff(*pair.takeoff, *pair.condition);
      if (mesh && *mesh) drawn.push_back({&pair, &key, &material});
    }
  }
  _refuse_a_drawing_of_nothing(!drawn.empty());
  MeshData current;
  const auto mesh_at = [&](std::size_t i) {
    const Drawn& entry = drawn[i];
    std::optional<MeshData> mesh = _generate_mesh_again(*entry.pair->takeoff, *entry.pair->condition);
    if (!mesh || !*mesh) throw std::logic_error("A takeoff's mesh was not made again");
    current = std::move(*mesh);
    return MeshWithMaterial{&current, *entry.key, entry.material->material_name,
                            entry.material->original_name};
  };
  fbx_writer->write_fbx_sequence(output_path, MeshSequence{drawn.size(), mesh_at}, materials_info,
                                 color_mode);
}

bool export_as_fbx(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                   const std::string& output_path, const MeshExportOptions& options) {
  FBXExporter exporter;
  const bool result = exporter.export_(bid_conditions, bid_takeoffs, output_path, options.color_mode);
  exporter.fbx_writer.reset();
  return result;
}

}  // namespace quarvel_visualizer::visualization
