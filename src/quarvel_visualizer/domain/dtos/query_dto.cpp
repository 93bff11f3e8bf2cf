/*
 * Fills in the counts of a takeoff collection from its lists.
 */
#include "quarvel_visualizer/domain/dtos/query_dto.hpp"

#include <utility>

namespace quarvel_visualizer::domain {

// The lists are moved into the members first, so the counts must be read from the members: three
// takeoffs with a given total of 0 yield 3.
CollectedTakeoffsDto::CollectedTakeoffsDto(BidTakeoffs collected, std::vector<std::string> page_uids,
                                           std::size_t given_page_count, std::size_t given_total_takeoffs)
    : takeoffs(std::move(collected)),
      valid_page_uids(std::move(page_uids)),
      page_count(given_page_count == 0 ? valid_page_uids.size() : given_page_count),
      total_takeoffs(given_total_takeoffs == 0 ? takeoffs.size() : given_total_takeoffs) {}

}  // namespace quarvel_visualizer::domain
