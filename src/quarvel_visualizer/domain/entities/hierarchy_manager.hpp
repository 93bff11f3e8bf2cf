#pragma once

#include <optional>
#include <string_view>

#include "quarvel_visualizer/domain/entities/hierarchy.hpp"

namespace quarvel_visualizer::domain {

// The loaded-project model's holder of the merged hierarchy. Its `Hierarchy` is never replaced;
// only the tree inside it is, as a whole.
class HierarchyManager {
 public:
  HierarchyManager() = default;

  // The held tree itself (never null).
  MergedHierarchyPtr data() const { return hierarchy_.data(); }
  void set_hierarchy(MergedHierarchyPtr data) { hierarchy_.set(std::move(data)); }
  // Puts a fresh empty tree in place; a tree taken from `data` before keeps its contents.
  void clear() { hierarchy_.set(nullptr); }

  BidInfo find_bid_info(std::string_view bid_uid,
                        std::optional<std::string_view> file_path = std::nullopt) const {
    return hierarchy_.find_bid_info(bid_uid, file_path);
  }
  bool bid_exists(std::string_view bid_uid, std::optional<std::string_view> file_path = std::nullopt) const {
    return hierarchy_.bid_exists(bid_uid, file_path);
  }
  bool page_exists(std::string_view page_uid) const { return hierarchy_.page_exists(page_uid); }

 private:
  Hierarchy hierarchy_;
};

}  // namespace quarvel_visualizer::domain
