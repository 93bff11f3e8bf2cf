/*
 * Keeps the pages of a bid and the selection among them, and answers which pages can be shown. The
 * rule sits in `can_visualize_page`, and both `set_pages` and `select_pages` filter through it, so
 * readers of the selection need not test again. Pages must be installed before they are selected,
 * because a uid that is not found is dropped.
 */
#include "quarvel_visualizer/domain/services/page_selection_service.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace quarvel_visualizer::domain {

void PageSelectionService::set_pages(const PageMap& pages) {
  // Comes before the filter, which looks uids up in `pages_`; in the other order the old selection
  // would be tested against the old pages.
  pages_ = pages;
  std::vector<std::string> kept;
  for (const auto& uid : selected_page_uids_) {
    if (can_visualize_page(uid)) kept.push_back(uid);
  }
  selected_page_uids_ = std::move(kept);
}

void PageSelectionService::clear() {
  pages_.clear();
  selected_page_uids_.clear();
}

std::vector<std::string> PageSelectionService::select_pages(const std::vector<std::string>& page_uids) {
  // The views point into `page_uids`, which outlives the set, so no text is copied for the
  // duplicate test.
  std::unordered_set<std::string_view> seen;
  std::vector<std::string> selection;
  for (const auto& uid : page_uids) {
    // With takeoffs on pages 1 and 2 only, the input 2, "", 1, 2, 9 selects 2, 1.
    if (uid.empty() || !seen.insert(uid).second) continue;
    if (can_visualize_page(uid)) selection.push_back(uid);
  }
  selected_page_uids_ = std::move(selection);
  return get_selected_pages();
}

void PageSelectionService::clear_selection() {
  selected_page_uids_.clear();
}

bool PageSelectionService::can_visualize_page(const std::string& page_uid) const {
  const PagePtr* page = pages_.get(page_uid);
  return page && (*page)->takeoff_count() > 0;
}

bool PageSelectionService::can_visualize_pages(const std::vector<std::string>& page_uids) const {
  // `all_of` is true for an empty range, so the empty list is ruled out first.
  return !page_uids.empty() && std::all_of(page_uids.begin(), page_uids.end(),
                                           [&](const std::string& uid) { return can_visualize_page(uid); });
}

bool PageSelectionService::has_takeoffs_for_pages(const std::vector<std::string>& page_uids) const {
  return std::any_of(page_uids.begin(), page_uids.end(),
                     [&](const std::string& uid) { return !get_page_takeoffs(uid).empty(); });
}

std::string PageSelectionService::get_page_name(const std::string& page_uid) const {
  // Tested before the lookup, so the name is the same whether or not that page is installed.
  if (page_uid == NO_PAGE_ID) return NO_PAGE_NAME;
  if (const PagePtr* page = pages_.get(page_uid)) return (*page)->name;
  return page_name_from_uid(page_uid);
}

const BidTakeoffs& PageSelectionService::get_page_takeoffs(const std::string& page_uid) const {
  // Shared by every uid without a page; callers only read it.
  static const BidTakeoffs no_takeoffs;
  const PagePtr* page = pages_.get(page_uid);
  return page ? (*page)->takeoffs : no_takeoffs;
}

BidTakeoffs PageSelectionService::get_all_selected_takeoffs() const {
  // A new list of shared pointers: reordering it leaves the pages alone, but changing a record
  // changes it for them too.
  BidTakeoffs out;
  for (const auto& uid : selected_page_uids_) {
    const BidTakeoffs& takeoffs = get_page_takeoffs(uid);
    out.insert(out.end(), takeoffs.begin(), takeoffs.end());
  }
  return out;
}

}  // namespace quarvel_visualizer::domain
