#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvel_visualizer::application {

// One export the user asked for, once the save dialog has given the path.
struct ExportRequestDto {
  std::vector<std::string> page_uids;  // the selected pages
  std::string format_key;              // "obj", "dxf", "fbx" or "html"
  std::string filename;                // the output file's full path
  friend bool operator==(const ExportRequestDto&, const ExportRequestDto&) = default;
};

// How one export went.
struct ExportResultDto {
  bool success = false;
  std::int64_t page_count = 0;                 // pages in the file; set on success only
  std::string format_name{};                   // "OBJ", "DXF", "FBX", "HTML", or "Unknown"
  std::optional<std::string> error_message{};  // on failure, why
  friend bool operator==(const ExportResultDto&, const ExportResultDto&) = default;
};

}  // namespace quarvel_visualizer::application
