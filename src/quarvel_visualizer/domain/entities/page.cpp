/*
 * Groups the takeoff records by page uid in one walk, then adds the groups to the map in three
 * passes: listed pages, the no-page group, and the uids left over.
 */
#include "quarvel_visualizer/domain/entities/page.hpp"

#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::domain {

std::string page_name_from_uid(std::string_view page_uid) {
  return "Page " + std::string(page_uid);
}

PageMap build_pages_from_bid_data(const BidPages& bid_pages, const BidTakeoffs& bid_takeoffs) {
  support::OrderedMap<std::string, BidTakeoffs> groups;
  for (const auto& takeoff : bid_takeoffs) {
    const auto& page_uid = takeoff->BidPageUID;
    groups[support::has_text(page_uid) ? *page_uid : NO_PAGE_ID].push_back(takeoff);
  }
  // Copies the group instead of moving it out, because the last pass still walks `groups`. A
  // listed page without takeoffs gets an empty list.
  const auto group_of = [&](const std::string& uid) {
    const BidTakeoffs* group = groups.get(uid);
    return group ? *group : BidTakeoffs{};
  };

  PageMap pages;
  for (const auto& [uid, name] : bid_pages) {
    pages.insert_or_assign(uid,
                           std::make_shared<Page>(Page{.uid = uid, .name = name, .takeoffs = group_of(uid)}));
  }
  if (groups.contains(NO_PAGE_ID)) {
    pages.insert_or_assign(
        NO_PAGE_ID, std::make_shared<Page>(
                        Page{.uid = NO_PAGE_ID, .name = NO_PAGE_NAME, .takeoffs = group_of(NO_PAGE_ID)}));
  }
  for (const auto& [uid, group] : groups) {
    // Skips the uids that the first two passes placed. With listed page 1 and takeoffs on 2, none
    // and 1, the map ends as 1, NO_PAGE_ID, 2.
    if (pages.contains(uid)) continue;
    pages.insert_or_assign(
        uid, std::make_shared<Page>(Page{.uid = uid, .name = page_name_from_uid(uid), .takeoffs = group}));
  }
  return pages;
}

}  // namespace quarvel_visualizer::domain
