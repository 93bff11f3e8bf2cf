#pragma once

#include <optional>
#include <string_view>

#include "quarvel_visualizer/domain/entities/hierarchy_records.hpp"

namespace quarvel_visualizer::domain {

// The answer of a bid search over the merged hierarchy:
// - no value: no database is loaded;
// - a null record: the empty answer, for an empty uid or when no loaded database has that bid;
// - otherwise the bid's own record inside the hierarchy, shared with every other holder, so a key
//   that a reader adds to it is seen by every later search.
using BidInfo = std::optional<BidSummaryPtr>;

// Holds the merged hierarchy of the loaded databases and searches it. The tree is held, never
// copied: the repository that built it, the model and every reader see the same objects.
class Hierarchy {
 public:
  // A null tree stands for the empty one.
  explicit Hierarchy(MergedHierarchyPtr data = nullptr);

  // The held tree itself; never null. A tree taken before `set` keeps its contents after it.
  MergedHierarchyPtr data() const { return data_; }

  // Holds `hierarchy` itself when it has a "loaded_files" list (empty or not); otherwise a fresh
  // empty tree, never the one passed, so later changes to an empty tree do not leak in.
  void set(MergedHierarchyPtr hierarchy);

  // The first bid of that uid: files in list order, within a file every project's bids (in map
  // order) before the orphan bids. Uids compare as exact texts. With a `file_path` (not empty)
  // only the database loaded under that very path text is searched, since two databases may hold
  // bids of one uid.
  BidInfo find_bid_info(std::string_view bid_uid,
                        std::optional<std::string_view> file_path = std::nullopt) const;
  bool bid_exists(std::string_view bid_uid, std::optional<std::string_view> file_path = std::nullopt) const;

  // Whether a page entry of that uid is listed without a folder or in a folder at any depth, in
  // any bid of any loaded database. Bids, projects and folders carrying the uid do not count.
  bool page_exists(std::string_view page_uid) const;

 private:
  MergedHierarchyPtr data_;
};

}  // namespace quarvel_visualizer::domain
