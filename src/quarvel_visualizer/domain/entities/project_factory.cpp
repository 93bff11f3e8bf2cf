/*
 * Converts a parsed database hierarchy into projects from the top down: each project builds its
 * bids, and each bid its pages without a folder. Texts are copied, but a bid's folder map is
 * shared with the hierarchy, so a change made there shows on both sides. The null hierarchy is
 * handled in `build_projects`, before the helper takes a reference to it.
 */
#include "quarvel_visualizer/domain/entities/project_factory.hpp"

namespace quarvel_visualizer::domain {

namespace {

// Takeoffs and folder uid keep their defaults, so `takeoff_count` is 0 for a page built here.
Page _build_page(const PageEntry& page_data) {
  return Page{.uid = page_data.uid, .name = page_data.name};
}

// `bid_data` must not be null, as its fields are read without a test.
Bid _build_bid(const BidSummaryPtr& bid_data) {
  Bid bid{.uid = bid_data->uid,
          .name = bid_data->name,
          // None, empty text, zero and false all mean "no number".
          .bid_no = support::is_present(bid_data->bid_no) ? support::to_integer(bid_data->bid_no) : 0,
          .bid_date = bid_data->bid_date,
          .notes = bid_data->notes,
          // The very map of the hierarchy; the pointer keeps its bid record alive.
          .folders = std::shared_ptr<FolderMap>(bid_data, &bid_data->folders)};
  for (const auto& page : bid_data->pages_without_folder)
    bid.pages_without_folder.push_back(_build_page(*page));
  return bid;
}

std::vector<Bid> build_bids(const BidList& bids) {
  std::vector<Bid> out;
  for (const auto& bid : bids) out.push_back(_build_bid(bid));
  return out;
}

ProjectList _build_mdb_projects(const ParsedHierarchy& hierarchy) {
  ProjectList projects;
  // A null project map is passed over, so a database with orphan bids alone still yields one
  // project.
  if (hierarchy.bid_projects) {
    for (const auto& [uid, entry] : *hierarchy.bid_projects) {
      projects.push_back(Project{.uid = uid,
                                 .name = entry->name,
                                 .description = entry->description,
                                 .bids = build_bids(entry->bids)});
    }
  }
  // Null and empty both mean no orphan bids, so the extra project is never added without bids.
  if (hierarchy.orphan_bids && !hierarchy.orphan_bids->empty()) {
    projects.push_back(Project{.uid = UNASSIGNED_PROJECT_UID,
                               .name = "Unassigned Bids",
                               .description = "Bids without a project",
                               .bids = build_bids(*hierarchy.orphan_bids)});
  }
  return projects;
}

}  // namespace

ProjectList build_projects(const std::optional<std::string>& /*file_type*/,
                           const ParsedHierarchyPtr& hierarchy) {
  return hierarchy ? _build_mdb_projects(*hierarchy) : ProjectList{};
}

}  // namespace quarvel_visualizer::domain
