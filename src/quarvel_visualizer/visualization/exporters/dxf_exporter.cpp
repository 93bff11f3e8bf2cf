/*
 * Builds the whole DXF drawing in memory and saves it once at the end. A first pass over the
 * materials creates the coloured layers, and a second pass over the takeoffs adds each mesh's
 * edges. Both passes derive the layer name with the same function, which is what ties a line to
 * its layer.
 */
#include "quarvel_visualizer/visualization/exporters/dxf_exporter.hpp"

#include <algorithm>
#include <cstdint>

#include "quarvel_visualizer/visualization/exporters/export_format.hpp"

namespace quarvel_visualizer::visualization {

namespace {

constexpr int kHashedColors = 240;

std::uint32_t fnv1a_32(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    // Without the cast, bytes of 0x80 and above could be sign-extended and change the hash of
    // non-ASCII names.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

std::string dxf_layer_name(std::string_view material_name) {
  std::string name(material_name);
  std::replace(name.begin(), name.end(), '=', '_');
  std::replace(name.begin(), name.end(), '`', '_');
  return name;
}

int dxf_layer_color(std::string_view layer_name) {
  // The remainder is taken while the hash is unsigned, so the result stays within 1 to 240: "a"
  // hashes to 3826002220, leaves 220 and gets colour 221.
  return 1 + static_cast<int>(fnv1a_32(layer_name) % kHashedColors);
}

std::array<double, 3> DXFExporter::_hex_to_rgb(std::string_view hex_color) {
  return hex_color_fractions(hex_color, HexDigits::AtLeastFive);
}

void DXFExporter::_write_output(const std::string& output_path, TakeoffsByGroup& takeoffs_by_group,
                                MaterialsInfo& materials_info, const domain::BidConditions&,
                                std::string_view color_mode) {
  DxfDocument drawing;
  DxfModelSpace& modelspace = drawing.modelspace();
  for (const auto& [key, material] : materials_info) {
    const std::string layer_name = dxf_layer_name(material.material_name);
    // Different materials can share a layer name, such as "A=B" and "A_B"; the first one's colour
    // stands and both draw there.
    if (drawing.has_layer(layer_name)) continue;
    DxfLayer& layer = drawing.add_layer(layer_name);
    if (color_mode == "Solid") {
      const auto [red, green, blue] = _hex_to_rgb(material.hex_color);
      // Packed as 0xRRGGBB: "#ff8000" gives 255 * 65536 + 128 * 256 + 0 = 16744448.
      layer.set_true_color(static_cast<std::int32_t>(red * 255) * 65536 +
                           static_cast<std::int32_t>(green * 255) * 256 +
                           static_cast<std::int32_t>(blue * 255));
    } else {
      layer.set_color(dxf_layer_color(layer_name));
    }
  }
  bool drew_something = false;
  for (const auto& [key, pairs] : takeoffs_by_group) {
    const std::string layer_name = dxf_layer_name(materials_info.at(key).material_name);
    for (const auto& [takeoff, condition] : pairs) {
      std::optional<MeshData> mesh = _generate_mesh_for_takeoff(*takeoff, *condition);
      if (!mesh || !*mesh) continue;
      dxf_writer->write_mesh_as_lines(modelspace, &*mesh, layer_name);
      drew_something = true;
    }
  }
  // Has to precede the save, so that its throw leaves nothing written.
  _refuse_a_drawing_of_nothing(drew_something);
  drawing.saveas(output_path);
}

bool export_as_dxf(const domain::BidConditions& bid_conditions, const domain::BidTakeoffs& bid_takeoffs,
                   const std::string& output_path, const MeshExportOptions& options) {
  DXFExporter exporter;
  const bool result = exporter.export_(bid_conditions, bid_takeoffs, output_path, options.color_mode);
  exporter.dxf_writer.reset();
  return result;
}

}  // namespace quarvel_visualizer::visualization
