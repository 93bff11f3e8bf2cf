/*
 * Compares two bids field by field.
 */
#include "quarvel_visualizer/domain/entities/bid.hpp"

namespace quarvel_visualizer::domain {

bool operator==(const Bid& a, const Bid& b) {
  // Both folder maps are dereferenced, so neither pointer may be null.
  return a.uid == b.uid && a.name == b.name && a.bid_no == b.bid_no && a.bid_date == b.bid_date &&
         a.notes == b.notes && *a.folders == *b.folders && a.pages_without_folder == b.pages_without_folder;
}

}  // namespace quarvel_visualizer::domain
