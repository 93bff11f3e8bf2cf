#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/support/ordered_map.hpp"

namespace quarvel_visualizer::domain {

// The pseudo page that collects the takeoffs that name no page.
inline const std::string NO_PAGE_ID = "NO_PAGE_ID";
inline const std::string NO_PAGE_NAME = "Items Without Page";

// One page of a bid. Its list is its own, but the records in it are the bid's takeoff records
// themselves, so the model's takeoff list and the pages see one set of records.
struct Page {
  std::string uid;
  std::string name;
  BidTakeoffs takeoffs{};
  std::optional<std::string> folder_uid{};

  std::size_t takeoff_count() const { return takeoffs.size(); }
  friend bool operator==(const Page&, const Page&) = default;
};
using PagePtr = std::shared_ptr<Page>;

// Page uid to page, in the order the pages were built.
using PageMap = support::OrderedMap<std::string, PagePtr>;

// "Page " followed by the uid: the name of a page that only takeoffs name.
std::string page_name_from_uid(std::string_view page_uid);

// One bid's page map: the pages of `bid_pages` in their order, each with its takeoffs in list
// order; then "NO_PAGE_ID" when some takeoff has no "BidPageUID" (absent or empty); then a page
// for every other uid that takeoffs name, in order of first occurrence. Neither input changes.
PageMap build_pages_from_bid_data(const BidPages& bid_pages, const BidTakeoffs& bid_takeoffs);

}  // namespace quarvel_visualizer::domain
