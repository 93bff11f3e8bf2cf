#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel_visualizer::infrastructure {

// Decides from a path alone which parser reads the file; it opens nothing.
class FileTypeDetector {
 public:
  static constexpr std::array<std::string_view, 2> MDB_EXTENSIONS = {".mdb", ".accdb"};

  // "mdb" for a path whose final component (by Windows path rules: "\" and "/" separate, a drive
  // prefix and trailing separators do not count) ends in .mdb or .accdb in any case; else nothing.
  std::optional<std::string> detect(std::string_view file_path) const;
};

}  // namespace quarvel_visualizer::infrastructure
