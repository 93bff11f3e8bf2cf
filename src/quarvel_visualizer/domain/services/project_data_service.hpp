#pragma once

#include <string>
#include <vector>

#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/dtos/query_dto.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::domain {

// The application layer's questions to the loaded-project model: the visible takeoffs of pages
// (the input of every scene and export), whether anything is loaded, which pages can be shown;
// and the reset of the model. It keeps no state of its own.
class ProjectDataService {
 public:
  explicit ProjectDataService(QuarvelAggregate& model, support::Logger* logger = nullptr);

  QuarvelAggregate& model() const { return model_; }
  support::Logger& logger() const { return *logger_; }

  // Empties the model: the old containers in place first, so every holder sees them empty. The
  // file manager, with its current file, is left as it is.
  void reset();
  // Whether the merged hierarchy lists at least one loaded database.
  bool has_loaded_files() const;
  bool can_visualize_page(const std::string& page_uid) const;
  bool can_visualize_pages(const std::vector<std::string>& page_uids) const;
  bool has_takeoffs_for_pages(const std::vector<std::string>& page_uids) const;
  // The visible takeoffs of the given pages, page after page in the given order, duplicates
  // kept; a page with no visible takeoff is left out of both lists.
  CollectedTakeoffsDto collect_takeoffs_for_pages(const std::vector<std::string>& page_uids) const;
  // The uids that can be shown, in the given order, duplicates kept.
  std::vector<std::string> filter_visualizable_pages(const std::vector<std::string>& page_uids) const;
  std::vector<std::string> get_selected_page_uids() const;
  // The model's current bid record itself.
  BidInfo get_current_bid_info() const { return model_.current_bid_info; }

  // Hidden exactly when the takeoff's condition is a condition of the bid whose layer is hidden;
  // the refresh after a commit filters with it too.
  static bool _is_takeoff_visible(const TakeoffRecord& takeoff, const BidConditions& conditions);

 private:
  QuarvelAggregate& model_;
  support::Logger* logger_;
};

}  // namespace quarvel_visualizer::domain
