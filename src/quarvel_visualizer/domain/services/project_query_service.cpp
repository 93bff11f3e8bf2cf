/*
 * Answers whether pages can be shown by choosing, per call, between the page selection and the
 * hierarchy manager, with the list form going through the single-page form so that both follow one
 * rule.
 */
#include "quarvel_visualizer/domain/services/project_query_service.hpp"

#include <algorithm>

#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::domain {

// Both collaborators are held by reference, so they must outlive this object; logger_ never ends
// up null.
ProjectQueryService::ProjectQueryService(PageSelectionService& page_selection,
                                         HierarchyManager& hierarchy_manager, support::Logger* logger)
    : page_selection_(page_selection),
      hierarchy_manager_(hierarchy_manager),
      logger_(logger ? logger
                     : &support::get_logger("quarvel_visualizer.domain.services.project_query_service")) {}

bool ProjectQueryService::can_visualize_page(const std::optional<std::string>& /*file_type*/,
                                             const std::optional<std::string>& current_bid_uid,
                                             const std::string& page_uid) const {
  if (page_uid.empty()) return false;
  const bool bid_loaded = support::has_text(current_bid_uid);
  // The sources are not combined: while a bid is loaded, a page that only the hierarchy knows is
  // not looked up there.
  return bid_loaded ? page_selection_.can_visualize_page(page_uid) : hierarchy_manager_.page_exists(page_uid);
}

bool ProjectQueryService::can_visualize_pages(const std::optional<std::string>& file_type,
                                              const std::optional<std::string>& current_bid_uid,
                                              const std::vector<std::string>& page_uids) const {
  // all_of is true for an empty range, so an empty list needs its own test.
  return !page_uids.empty() && std::all_of(page_uids.begin(), page_uids.end(), [&](const std::string& uid) {
    return can_visualize_page(file_type, current_bid_uid, uid);
  });
}

bool ProjectQueryService::has_takeoffs_for_pages(const std::vector<std::string>& page_uids) const {
  return page_selection_.has_takeoffs_for_pages(page_uids);
}

}  // namespace quarvel_visualizer::domain
