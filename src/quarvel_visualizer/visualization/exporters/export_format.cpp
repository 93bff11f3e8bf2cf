#include "quarvel_visualizer/visualization/exporters/export_format.hpp"

#include <stdexcept>

namespace quarvel_visualizer::visualization {

namespace {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::array<double, 3> hex_color_fractions(std::string_view hex_color, HexDigits digits) {
  const std::string_view original = hex_color;
  while (hex_color.starts_with('#')) hex_color.remove_prefix(1);
  const std::size_t needed = digits == HexDigits::AtLeastSix ? 6 : 5;
  if (hex_color.size() < needed)
    throw std::invalid_argument("Invalid color: '" + std::string(original) + "'");
  std::array<double, 3> fractions{};
  for (std::size_t field = 0; field < 3; ++field) {
    const std::string_view text = hex_color.substr(2 * field, 2);
    int value = 0;
    for (char c : text) {
      const int digit = hex_digit_value(c);
      if (digit < 0) throw std::invalid_argument("Invalid color: '" + std::string(original) + "'");
      value = value * 16 + digit;
    }
    fractions[field] = value / 255.0;
  }
  return fractions;
}

std::string single_line_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (is_control(c)) c = ' ';
  }
  return out;
}

bool keeps_export_winding(std::string_view mesh_type) {
  return mesh_type == "count" || mesh_type == "cylinder" || mesh_type == "elliptical_cylinder" ||
         mesh_type.starts_with("polygon_prism");
}

std::string_view export_mesh_type(const MeshData& mesh) {
  const support::DbValue* type = mesh.metadata.get("type");
  if (!type) return {};
  const std::string* text = type->get_if<std::string>();
  return text ? std::string_view(*text) : std::string_view();
}

}  // namespace quarvel_visualizer::visualization
