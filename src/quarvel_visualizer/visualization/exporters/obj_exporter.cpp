/*
 * Writes a bid's meshes as an OBJ text file together with the MTL material library it names. Both
 * files are begun as replacements for their targets: the materials are written and finished first,
 * then the groups are meshed and written one takeoff at a time, and one commit at the end puts
 * both in place. The two files are tied together by the material names in the shared materials
 * table, since a group's "usemtl" must repeat a "newmtl" name exactly.
 */
#include "quarvel_visualizer/visualization/exporters/obj_exporter.hpp"

#include <algorithm>
#include <stdexcept>

#include "quarvel_visualizer/support/unicode.hpp"
#include "quarvel_visualizer/visualization/exporters/export_format.hpp"

namespace quarvel_visualizer::visualization {

namespace {

namespace fs = std::filesystem;

// Follows the "Kd" line of each material, so materials differ only in name, comment and diffuse
// colour. The empty line at the end separates one block from the next.
constexpr std::string_view kMaterialFixedLines =
    "Ka 0.200000 0.200000 0.200000\n"
    "Ks 0.500000 0.500000 0.500000\n"
    "Ns 20.000000\n"
    "Ni 1.000000\n"
    "d 1.000000\n"
    "illum 2\n"
    "\n";

void write_text(support::ReplacingFile& file, std::string_view text) {
  file.write(support::system_encoded_text(text));
}

}  // namespace

fs::path mtl_path_for(const fs::path& output_path) {
  std::string path = output_path.string();
  const std::size_t name_start = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  // Leading dots are part of the stem and never start an extension.
  std::size_t stem_start = name_start;
  while (stem_start < path.size() && path[stem_start] == '.') ++stem_start;
  const std::size_t dot = path.rfind('.');
  // The last dot starts an extension only when it lies beyond the stem's start. In "/my.out/model"
  // the dot is at 3 and the stem starts at 8, so nothing is cut; in "/a/..b.obj" the dot is at 6
  // and the stem starts at 5, which gives "/a/..b.mtl".
  if (dot != std::string::npos && dot > stem_start) path.erase(dot);
  return path + ".mtl";
}

std::array<double, 3> OBJExporter::_hex_to_rgb(std::string_view hex_color) {
  return hex_color_fractions(hex_color, HexDigits::AtLeastFive);
}

void OBJExporter::_write_output(const std::string& output_path, TakeoffsByGroup& takeoffs_by_group,
                                MaterialsInfo& materials_info, const domain::BidConditions&,
                                std::string_view color_mode) {
  const fs::path mtl_path = mtl_path_for(output_path);
  if (mtl_path == fs::path(output_path))
    throw std::invalid_argument("The OBJ file would replace its own material file: " + output_path);
  // The material file is named on a line of the OBJ file, which a line break would end early, so
  // that readers look for a file that does not exist.
  const std::string mtl_file_name = mtl_path.filename().string();
  if (std::any_of(mtl_file_name.begin(), mtl_file_name.end(), support::is_control_byte))
    throw std::invalid_argument("The OBJ file cannot name its material file, whose name holds a control character: " +
                                output_path);
  // The OBJ file's temporary comes first, so that a path without a file name is refused before a
  // material file is begun.
  support::ReplacingFile obj_file(output_path);
  support::ReplacingFile mtl_file(mtl_path);
  _write_mtl_file(mtl_file, materials_info, color_mode);
  mtl_file.finish();
  _write_obj_file(obj_file, mtl_file_name, takeoffs_by_group, materials_info);
  // Reached only when both writers have returned without throwing, so a failure in either leaves
  // both targets unreplaced.
  support::commit_replacing_files({&mtl_file, &obj_file});
}

void OBJExporter::_write_mtl_file(support::ReplacingFile& file, const MaterialsInfo& materials_info,
                                  std::string_view color_mode) const {
  std::string text =
      "# Created by QUARVEL Visualizer\n# Color Mode: " + single_line_text(color_mode) + "\n# Materials: ";
  append_integer(text, static_cast<std::int64_t>(materials_info.size()));
  text += "\n\n";
  write_text(file, text);
  for (const auto& [key, material] : materials_info) {
    // The original name goes through single_line_text because a line break in it would end the
    // comment and turn the rest into a statement. The material name is written unchanged, as the
    // OBJ file refers to it.
    text = "newmtl " + material.material_name + "\n# " + single_line_text(material.original_name) + "\n";
    write_text(file, text);
    const auto [red, green, blue] = _hex_to_rgb(material.hex_color);
    text = "Kd ";
    append_fixed6_triple(text, red, green, blue, ' ');
    text += '\n';
    text += kMaterialFixedLines;
    write_text(file, text);
  }
}

void OBJExporter::_write_obj_file(support::ReplacingFile& file, const std::string& mtl_file_name,
                                  const TakeoffsByGroup& takeoffs_by_group,
                                  const MaterialsInfo& materials_info) {
  write_text(file, "# Created by QUARVEL Visualizer\nmtllib " + mtl_file_name + "\n\n");
  // OBJ faces refer to vertices by numbers that run through the whole file, so the count starts
  // over once per file and not once per group.
  obj_writer->reset_index();
  bool drew_something = false;
  for (const auto& [key, pairs] : takeoffs_by_group) {
    const ExportMaterial& material = materials_info.at(key);
    // Written before the group's meshes are made, so a group whose takeoffs all give no mesh still
    // leaves its heading in the file.
    write_text(file, "# " + single_line_text(material.original_name) + "\ng " + material.material_name +
                         "\nusemtl " + material.material_name + "\n");
    for (const auto& [takeoff, condition] : pairs) {
      std::optional<MeshData> mesh = _generate_mesh_for_takeoff(*takeoff, *condition);
      // Two cases are skipped: no mesh was returned, or one was returned that is not drawable.
      if (!mesh || !*mesh) continue;
      obj_writer->write_mesh(file, &*mesh, material.material_name);
      drew_something = true;
    }
    write_text(file, "\n");
  }
  // Checked before the caller commits, so that a refusal leaves both targets as they were.
  _refuse_a_drawing_of_nothing(drew_something);
}

bool export_as_obj(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                   const std::string& output_path, const MeshExportOptions& options) {
  OBJExporter exporter;
  const bool result = exporter.export_(bid_conditions, bid_takeoffs, output_path, options.color_mode);
  exporter.obj_writer.reset();
  return result;
}

}  // namespace quarvel_visualizer::visualization
