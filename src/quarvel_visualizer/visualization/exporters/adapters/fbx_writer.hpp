#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel_visualizer/support/db_value.hpp"
#include "quarvel_visualizer/support/file_writer.hpp"
#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"
#include "quarvel_visualizer/visualization/exporters/base_exporter.hpp"
#include "quarvel_visualizer/visualization/exporters/export_format.hpp"

namespace quarvel_visualizer::visualization {

// One mesh of an FBX export with its material.
struct MeshWithMaterial {
  MeshData* mesh_data = nullptr;  // never empty: it has vertices and faces
  std::string material_key;       // a key of the export's `materials_info`
  std::string material_name;
  std::string original_name;
};

// The Model and Geometry records of one mesh; the point and triangle lists are the mesh's own.
struct GeometryModel {
  std::int64_t geometry_id = 0;
  std::int64_t model_id = 0;
  std::int64_t material_id = 0;
  std::string mesh_name;  // type, material name and position in the file, joined by "_"
  const std::vector<Vertex>* vertices = nullptr;
  const std::vector<Face>* faces = nullptr;
  std::string mesh_type;
};

// The meshes of a file made one at a time: `count` entries, entry i handed by `at(i)`, asked for
// once each and in order; what an entry points at may change when the next is asked for.
struct MeshSequence {
  std::size_t count = 0;
  std::function<MeshWithMaterial(std::size_t)> at;
};

// The local wall-clock time, read once per file for its creation stamp.
using ClockReading = support::DateTime (*)();
support::DateTime local_clock_reading();

// Writes one FBX 7.4 ASCII file (CR LF line ends, the last line's included) from the meshes of
// an export and its materials. Object ids count from 100000 for the writer's first file and run
// on in later ones; the document is 2000000 and the scene root 0.
class FBXMeshWriter {
 public:
  explicit FBXMeshWriter(ClockReading clock = local_clock_reading) : clock_(clock) {}

  // Replaces the file at `output_path` (used unchanged) once it is complete. Throws
  // std::invalid_argument for an entry whose material key is not in `materials_info` (before
  // anything is written), a colour text without six hexadecimal digits; std::out_of_range for a
  // face corner outside its mesh; support::FileWriteError when the file cannot be written. No
  // partial file or temporary is left then.
  void write_fbx_file(const std::string& output_path,
                      const std::vector<MeshWithMaterial>& meshes_with_materials,
                      const MaterialsInfo& materials_info, std::string_view color_mode);
  // The same file from meshes made one at a time, so that none is held longer than its writing;
  // the throws are the same, found when the entry comes.
  void write_fbx_sequence(const std::string& output_path, const MeshSequence& meshes,
                          const MaterialsInfo& materials_info, std::string_view color_mode);

  // Red, green and blue of "#rrggbb" as fractions; six hexadecimal digits are required.
  static std::array<double, 3> _hex_to_rgb(std::string_view hex_color);

  std::int64_t object_id_counter = 100000;

 private:
  using MaterialIds = support::OrderedMap<std::string, std::int64_t>;

  std::int64_t _get_next_id() { return object_id_counter++; }
  void _write_header(support::ReplacingFile& f, std::string_view color_mode, std::size_t num_models,
                     std::size_t num_materials);
  void _write_materials(support::ReplacingFile& f, const MaterialsInfo& materials_info,
                        const MaterialIds& material_ids);
  // The ids each model's connections name.
  struct ModelIds {
    std::int64_t geometry_id;
    std::int64_t model_id;
    std::int64_t material_id;
  };
  GeometryModel _geometry_model(const MeshWithMaterial& entry, std::size_t position,
                                const MaterialIds& material_ids);
  std::vector<ModelIds> _write_geometries_and_models(support::ReplacingFile& f, const MeshSequence& meshes,
                                                     const MaterialIds& material_ids);
  void _write_normals(FileBlock& block, const std::vector<Vertex>& vertices, const std::vector<Face>& faces,
                      std::string_view mesh_type);
  void _write_connections(support::ReplacingFile& f, const std::vector<ModelIds>& models);

  ClockReading clock_;
};

}  // namespace quarvel_visualizer::visualization
