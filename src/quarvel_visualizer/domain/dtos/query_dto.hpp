#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"

namespace quarvel_visualizer::domain {

// The visible takeoffs of a list of pages: the input of every scene and every export. The
// takeoffs are the model's own records.
struct CollectedTakeoffsDto {
  BidTakeoffs takeoffs;
  std::vector<std::string> valid_page_uids;
  std::size_t page_count = 0;
  std::size_t total_takeoffs = 0;

  // A count left at 0 becomes the length of its list; a non-zero count stays as given.
  explicit CollectedTakeoffsDto(BidTakeoffs takeoffs = {}, std::vector<std::string> valid_page_uids = {},
                                std::size_t page_count = 0, std::size_t total_takeoffs = 0);

  bool is_empty() const { return takeoffs.empty(); }
};

}  // namespace quarvel_visualizer::domain
