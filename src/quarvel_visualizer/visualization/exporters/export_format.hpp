#pragma once

// The conventions shared by the export files: numbers in the forms the formats fix, colour texts
// read into fractions, names made safe for a comment or header line, and the triangle winding.

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quarvel_visualizer/support/file_writer.hpp"
#include "quarvel_visualizer/visualization/core/mesh_generator.hpp"

namespace quarvel_visualizer::visualization {

// Writes `value` at `out`, which has room for kMaxFixed6Length characters, with exactly six
// decimals, correctly rounded (ties to even), never an exponent, keeping the minus sign of a
// negative value that rounds to zero ("-0.000000"); returns its end. It is the text std::to_chars
// gives in fixed notation with precision 6, made faster for the magnitudes of drawings, which the
// export files hold millions of.
inline constexpr std::size_t kMaxFixed6Length = 330;  // the largest double with six decimals
char* write_fixed6(char* out, double value);
// Three such texts with `separator` between them (a point, a normal, a colour), written at `out`,
// which has room for kMaxFixed6TripleLength characters; returns its end.
inline constexpr std::size_t kMaxFixed6TripleLength = 3 * kMaxFixed6Length + 2;
char* write_fixed6_triple(char* out, double x, double y, double z, char separator);
void append_fixed6_triple(std::string& out, double x, double y, double z, char separator);

// Writes the decimal digits of `value` at `out`, which has room for 20 characters; returns the end.
char* write_integer(char* out, std::int64_t value);

inline void append_integer(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Text made straight into a block of memory that goes to the file in large pieces, so that each
// of the millions of numbers of a large export is written once before the file takes it.
class FileBlock {
 public:
  explicit FileBlock(support::ReplacingFile& file);
  // Where the next `size` characters go (at most kRoom); write them there and pass their end to
  // `made`.
  static constexpr std::size_t kRoom = 4096;
  char* room(std::size_t size) {
    if (static_cast<std::size_t>(end_ - block_.data()) + size > block_.size()) flush();
    return end_;
  }
  void made(char* end) { end_ = end; }
  // Text of any length.
  void put(std::string_view text);
  // Hands what is made to the file.
  void flush();

 private:
  support::ReplacingFile& file_;
  std::vector<char> block_;
  char* end_;
};

// How many hexadecimal digits a colour text needs after its leading "#" signs.
enum class HexDigits {
  AtLeastFive,  // the blue field may be one digit ("#ff800" reads blue 0x0)
  AtLeastSix,
};

// Red, green and blue from 0.0 to 1.0 (each field divided by 255.0) of a colour text: every "#"
// at its start dropped, then the fields of characters 1-2, 3-4 and 5-6; later characters are
// ignored. Throws std::invalid_argument when a field is missing, too short for `digits`, or holds
// anything but hexadecimal digits ("#fff", "#ff 000", "#+f0000").
std::array<double, 3> hex_color_fractions(std::string_view hex_color, HexDigits digits);

// `text` with every C0 control character and DEL made a blank, so that a name can stand in a
// comment or header line without breaking it.
std::string single_line_text(std::string_view text);

// True for the mesh types whose triangles the export files keep in stored order ("count",
// "cylinder", "elliptical_cylinder" and every type beginning with "polygon_prism"); the others
// are written with their second and third corner swapped.
bool keeps_export_winding(std::string_view mesh_type);

// The mesh's metadata "type", or the empty text.
std::string_view export_mesh_type(const MeshData& mesh);

}  // namespace quarvel_visualizer::visualization
