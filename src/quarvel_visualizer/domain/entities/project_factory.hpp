#pragma once

#include <optional>
#include <string>

#include "quarvel_visualizer/domain/entities/hierarchy_records.hpp"
#include "quarvel_visualizer/domain/entities/project.hpp"

namespace quarvel_visualizer::domain {

inline const std::string UNASSIGNED_PROJECT_UID = "UNASSIGNED";

// The projects of one database's hierarchy: one per "bid_projects" entry in map order, then, when
// the database has orphan bids, the project "UNASSIGNED" ("Unassigned Bids") holding them. A null
// hierarchy gives an empty list; the file type does not change the result. A "bid_no" that is
// present but not a whole number throws support::ConversionError.
ProjectList build_projects(const std::optional<std::string>& file_type, const ParsedHierarchyPtr& hierarchy);

}  // namespace quarvel_visualizer::domain
