#pragma once

#include <string>
#include <vector>

#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"

namespace qv_app_test {

// The paths of the files the model's tree lists, in its order; none while it lists no files.
inline std::vector<std::string> loaded_file_paths(const quarvel_visualizer::domain::QuarvelAggregate& model) {
  std::vector<std::string> paths;
  const auto tree = model.hierarchy_manager.data();
  if (tree->loaded_files)
    for (const auto& file : *tree->loaded_files) paths.push_back(file.file_path);
  return paths;
}

}  // namespace qv_app_test
