#pragma once

#include <string>
#include <vector>

#include "quarvel_visualizer/domain/entities/page.hpp"

namespace quarvel_visualizer::domain {

// The pages of the current bid and the user's selection among them. After every operation the
// selection holds distinct, non-empty uids of installed pages that have at least one takeoff.
class PageSelectionService {
 public:
  PageSelectionService() = default;

  const PageMap& pages() const { return pages_; }
  const std::vector<std::string>& selected_page_uids() const { return selected_page_uids_; }

  // Installs a map of its own holding the given pages (the same Page objects) and drops from the
  // selection the uids that can no longer be shown; nothing is added.
  void set_pages(const PageMap& pages);
  // Empties the pages and the selection in place.
  void clear();
  // Replaces the selection by the first occurrence of each non-empty uid that can be shown, in
  // the given order, and returns a copy of it.
  std::vector<std::string> select_pages(const std::vector<std::string>& page_uids);
  void clear_selection();
  std::vector<std::string> get_selected_pages() const { return selected_page_uids_; }

  // An installed page with at least one takeoff.
  bool can_visualize_page(const std::string& page_uid) const;
  // False for no uids; otherwise whether every uid can be shown.
  bool can_visualize_pages(const std::vector<std::string>& page_uids) const;
  // Whether some uid names an installed page with takeoffs.
  bool has_takeoffs_for_pages(const std::vector<std::string>& page_uids) const;
  // "Items Without Page" for "NO_PAGE_ID", an installed page's own name, else "Page " + uid.
  std::string get_page_name(const std::string& page_uid) const;
  // The page's own list, not a copy (valid while the page stays installed); an empty list for a
  // uid without a page.
  const BidTakeoffs& get_page_takeoffs(const std::string& page_uid) const;
  // The takeoffs of the selected pages, page after page in selection order.
  BidTakeoffs get_all_selected_takeoffs() const;

 private:
  PageMap pages_;
  std::vector<std::string> selected_page_uids_;
};

}  // namespace quarvel_visualizer::domain
