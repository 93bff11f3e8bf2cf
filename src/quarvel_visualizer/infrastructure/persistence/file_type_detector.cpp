/*
 * Cuts a path down to its last component, takes that component's extension in lower case and looks
 * it up in the header's list; the file system is not touched.
 */
#include "quarvel_visualizer/infrastructure/persistence/file_type_detector.hpp"

#include <algorithm>

namespace quarvel_visualizer::infrastructure {

namespace {

std::string_view final_component(std::string_view path) {
  // The drive goes first, so that "C:a.mdb", which has no separator, still gives "a.mdb";
  // "C:\Jobs\A.MDB\" gives "A.MDB".
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  while (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// From the last point, when that point is neither the first nor the last character.
std::string_view extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Names such as ".mdb" and "plan." count as having no extension, and the empty result matches no
  // list entry.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  return name.substr(dot);
}

}  // namespace

std::optional<std::string> FileTypeDetector::detect(std::string_view file_path) const {
  std::string extension(extension_of(final_component(file_path)));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (std::find(MDB_EXTENSIONS.begin(), MDB_EXTENSIONS.end(), extension) == MDB_EXTENSIONS.end())
    return std::nullopt;
  return "mdb";
}

}  // namespace quarvel_visualizer::infrastructure
