/*
 * Searches the merged tree of loaded databases for bids and pages. Both searches go through one
 * walk over a file's bids, which takes the test to apply as a parameter: the bid search compares
 * uids, and the page search looks through each bid's pages and nested folders. Results are shared
 * pointers into the held tree, not copies.
 */
#include "quarvel_visualizer/domain/entities/hierarchy.hpp"

#include <algorithm>
#include <utility>

namespace quarvel_visualizer::domain {

namespace {

MergedHierarchyPtr or_empty(MergedHierarchyPtr tree) {
  return tree ? std::move(tree) : std::make_shared<MergedHierarchy>();
}

bool lists_page(const PageList& pages, std::string_view page_uid) {
  return std::any_of(pages.begin(), pages.end(),
                     [&](const PageEntryPtr& page) { return page->uid == page_uid; });
}

// Descends depth first and stops at the first hit. Folder pointers are followed unchecked, so the
// map must hold no null ones.
bool folders_list_page(const FolderMap& folders, std::string_view page_uid) {
  return std::any_of(folders.begin(), folders.end(), [&](const auto& entry) {
    const PageFolder& folder = *entry.second;
    return lists_page(folder.pages, page_uid) || folders_list_page(folder.subfolders, page_uid);
  });
}

bool bid_lists_page(const BidSummary& bid, std::string_view page_uid) {
  return lists_page(bid.pages_without_folder, page_uid) || folders_list_page(bid.folders, page_uid);
}

// The first bid of the file, project bids before orphan bids, that `matches` accepts; null when none.
template <class Match>
BidSummaryPtr first_bid_of(const LoadedFileEntry& file, Match&& matches) {
  // A null container stands for an absent key and counts as holding no bids.
  if (file.bid_projects) {
    for (const auto& [project_uid, project] : *file.bid_projects) {
      for (const auto& bid : project->bids) {
        if (matches(*bid)) return bid;
      }
    }
  }
  if (file.orphan_bids) {
    for (const auto& bid : *file.orphan_bids) {
      if (matches(*bid)) return bid;
    }
  }
  return nullptr;
}

}  // namespace

Hierarchy::Hierarchy(MergedHierarchyPtr data) : data_(or_empty(std::move(data))) {}

void Hierarchy::set(MergedHierarchyPtr hierarchy) {
  // A tree without a file list is replaced, so the null that clear passes and an unfilled tree end
  // the same way.
  data_ = hierarchy && hierarchy->loaded_files ? std::move(hierarchy) : std::make_shared<MergedHierarchy>();
}

BidInfo Hierarchy::find_bid_info(std::string_view bid_uid, std::optional<std::string_view> file_path) const {
  // Tested before the file list, so an empty uid gives the null record even when nothing is
  // loaded.
  if (bid_uid.empty()) return BidSummaryPtr{};
  if (!data_->loaded_files || data_->loaded_files->empty()) return std::nullopt;
  // An empty path means no restriction. If files A and B both hold bid "7", a search without a
  // path returns A's bid, and one with B's path returns B's.
  const bool in_one_file = file_path && !file_path->empty();
  for (const auto& file : *data_->loaded_files) {
    if (in_one_file && file.file_path != *file_path) continue;
    if (auto bid = first_bid_of(file, [&](const BidSummary& b) { return b.uid == bid_uid; })) return bid;
  }
  return BidSummaryPtr{};
}

bool Hierarchy::bid_exists(std::string_view bid_uid, std::optional<std::string_view> file_path) const {
  const BidInfo info = find_bid_info(bid_uid, file_path);
  // Both layers are tested, since "nothing loaded" and "not found" each mean that the bid does not
  // exist.
  return info && *info;
}

bool Hierarchy::page_exists(std::string_view page_uid) const {
  if (!data_->loaded_files) return false;
  const auto& files = *data_->loaded_files;
  return std::any_of(files.begin(), files.end(), [&](const LoadedFileEntry& file) {
    // Only whether some bid matched matters here; the bid itself is discarded.
    return first_bid_of(file, [&](const BidSummary& bid) { return bid_lists_page(bid, page_uid); }) !=
           nullptr;
  });
}

}  // namespace quarvel_visualizer::domain
