#pragma once

#include <memory>
#include <optional>
#include <string>

#include "quarvel_visualizer/domain/dtos/file_dto.hpp"
#include "quarvel_visualizer/domain/entities/hierarchy.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"

namespace quarvel_visualizer::domain {

// What the project repository keeps of one loaded database. The maps are the parse result's
// own; unloading empties them in place, so every holder of one sees it empty.
struct LoadedFileRecord {
  std::string file_path;
  std::string file_type;
  double created_at = 0.0;  // seconds since 1970-01-01 UTC
  ParsedHierarchyPtr hierarchy = std::make_shared<ParsedHierarchy>();
  std::shared_ptr<CdnTypes> cdn_types = std::make_shared<CdnTypes>();
  std::shared_ptr<AdditionalData> additional_data = std::make_shared<AdditionalData>();
  std::shared_ptr<PageMap> pages = std::make_shared<PageMap>();
};

// Loaded path, exactly as the caller gave it, to its record, in load order.
using LoadedFiles = support::OrderedMap<std::string, LoadedFileRecord>;

// The store of the loaded database files, the active file and the merged hierarchy. Expected
// failures are results; failures of its parser or its settings store are thrown through.
// An absent or empty path means "none" in every operation.
class IProjectRepository {
 public:
  virtual ~IProjectRepository() = default;

  // Loads a database file (or answers for one loaded already) and makes it the active file; on
  // success `hierarchy` holds the merged tree of all loaded files.
  virtual FileLoadDto load_file(const std::string& file_path) = 0;
  // Drops a loaded file, without a path the active file; false when nothing was dropped.
  virtual bool unload_file(const std::optional<std::string>& file_path = std::nullopt) = 0;
  // Reads one bid of a loaded file and makes that file active; the bid uid comes first.
  virtual BidLoadDto load_bid(const std::string& bid_uid,
                              const std::optional<std::string>& file_path = std::nullopt) = 0;
  // Reads a loaded file again.
  virtual FileLoadDto refresh_database(const std::optional<std::string>& file_path = std::nullopt) = 0;

  virtual std::optional<std::string> active_file_path() const = 0;
  virtual std::optional<std::string> active_file_type() const = 0;
  virtual const LoadedFiles& loaded_files() const = 0;
  // Its `data` is the merged tree of all loaded files, empty while none is loaded.
  virtual const Hierarchy& current_hierarchy() const = 0;
};

}  // namespace quarvel_visualizer::domain
