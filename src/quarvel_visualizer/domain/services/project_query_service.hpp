#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quarvel_visualizer/domain/entities/hierarchy_manager.hpp"
#include "quarvel_visualizer/domain/services/page_selection_service.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::domain {

// Whether pages can be shown, answered from the model's current state: the current bid's pages
// while a bid is loaded, the merged hierarchy otherwise. It keeps nothing of its own.
class ProjectQueryService {
 public:
  ProjectQueryService(PageSelectionService& page_selection, HierarchyManager& hierarchy_manager,
                      support::Logger* logger = nullptr);

  PageSelectionService& page_selection() const { return page_selection_; }
  HierarchyManager& hierarchy_manager() const { return hierarchy_manager_; }
  support::Logger& logger() const { return *logger_; }

  // The file type takes no part in the answer; callers pass the model's for the record.
  bool can_visualize_page(const std::optional<std::string>& file_type,
                          const std::optional<std::string>& current_bid_uid,
                          const std::string& page_uid) const;
  // False for no uids; otherwise whether every uid can be shown, stopping at the first that cannot.
  bool can_visualize_pages(const std::optional<std::string>& file_type,
                           const std::optional<std::string>& current_bid_uid,
                           const std::vector<std::string>& page_uids) const;
  // Whether some uid names a page of the current bid with takeoffs; the hierarchy plays no part.
  bool has_takeoffs_for_pages(const std::vector<std::string>& page_uids) const;

 private:
  PageSelectionService& page_selection_;
  HierarchyManager& hierarchy_manager_;
  support::Logger* logger_;
};

}  // namespace quarvel_visualizer::domain
