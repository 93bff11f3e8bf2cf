/*
 * Resets the project state of the model and answers questions about its files, pages and takeoffs.
 * Page checks go to the model's query service, while visible takeoffs are gathered here from the
 * page lists and the condition records. Results are worked out from the model on each call, so
 * nothing here needs refreshing after a load or a reset.
 */
#include "quarvel_visualizer/domain/services/project_data_service.hpp"

#include <algorithm>
#include <memory>

namespace quarvel_visualizer::domain {

namespace {

// Empties the container in place for every other holder, then puts a new one in its place.
template <class Container>
void empty_and_replace(std::shared_ptr<Container>& container) {
  // Holders of the old container lose its data and do not see what is loaded into the new one. A
  // null pointer skips this step and still ends up with an empty container.
  if (container) container->clear();
  container = std::make_shared<Container>();
}

}  // namespace

ProjectDataService::ProjectDataService(QuarvelAggregate& model, support::Logger* logger)
    : model_(model),
      logger_(logger ? logger
                     : &support::get_logger("quarvel_visualizer.domain.services.project_data_service")) {}

void ProjectDataService::reset() {
  empty_and_replace(model_.bid_conditions);
  empty_and_replace(model_.bid_takeoffs);
  empty_and_replace(model_.cdn_types);
  empty_and_replace(model_.projects);
  model_.current_bid_uid.reset();
  model_.current_bid_info.reset();
  model_.current_bid_file_path.reset();
  // The pages hold the takeoff records too, so emptying `bid_takeoffs` alone would leave those
  // records reachable through them.
  model_.page_selection.clear();
  model_.hierarchy_manager.clear();
  logger_->debug("Project data reset");
}

bool ProjectDataService::has_loaded_files() const {
  const MergedHierarchyPtr data = model_.hierarchy_manager.data();
  // A null map of loaded files counts the same as an empty one.
  return data->loaded_files && !data->loaded_files->empty();
}

bool ProjectDataService::can_visualize_page(const std::string& page_uid) const {
  // `file_manager` must be set, as it is read without a test.
  return model_.project_query_service.can_visualize_page(model_.file_manager->file_type,
                                                         model_.current_bid_uid, page_uid);
}

bool ProjectDataService::can_visualize_pages(const std::vector<std::string>& page_uids) const {
  return model_.project_query_service.can_visualize_pages(model_.file_manager->file_type,
                                                          model_.current_bid_uid, page_uids);
}

bool ProjectDataService::has_takeoffs_for_pages(const std::vector<std::string>& page_uids) const {
  return model_.project_query_service.has_takeoffs_for_pages(page_uids);
}

CollectedTakeoffsDto ProjectDataService::collect_takeoffs_for_pages(
    const std::vector<std::string>& page_uids) const {
  // Sharing ownership keeps the map alive during the loop. Without conditions the empty map stands
  // in, and each takeoff then counts as visible.
  const std::shared_ptr<BidConditions> held = model_.bid_conditions;
  const BidConditions no_conditions;
  const BidConditions& conditions = held ? *held : no_conditions;

  BidTakeoffs takeoffs;
  std::vector<std::string> valid_page_uids;
  for (const auto& uid : page_uids) {
    // Comparing sizes shows whether this page added anything. If page A has two visible takeoffs
    // and page B only hidden ones, the size goes from 0 to 2 and stays at 2, so only A is listed.
    // A uid given twice is collected twice.
    const std::size_t before = takeoffs.size();
    for (const auto& takeoff : model_.page_selection.get_page_takeoffs(uid)) {
      if (_is_takeoff_visible(*takeoff, conditions)) takeoffs.push_back(takeoff);
    }
    if (takeoffs.size() > before) valid_page_uids.push_back(uid);
  }
  return CollectedTakeoffsDto(std::move(takeoffs), std::move(valid_page_uids));
}

// One case hides a takeoff: its condition is found and `LayerVisible` is present and false. An
// empty uid, an unknown condition, an empty record or an absent flag leaves it visible.
bool ProjectDataService::_is_takeoff_visible(const TakeoffRecord& takeoff, const BidConditions& conditions) {
  if (takeoff.BidConditionUID.empty()) return true;
  const ConditionRecord* condition = conditions.get(takeoff.BidConditionUID);
  if (!condition || condition->is_empty()) return true;
  return condition->LayerVisible.value_or(true);
}

std::vector<std::string> ProjectDataService::filter_visualizable_pages(
    const std::vector<std::string>& page_uids) const {
  // Keeps the order and the repeats of the input, unlike `select_pages`, which drops duplicates.
  std::vector<std::string> out;
  std::copy_if(page_uids.begin(), page_uids.end(), std::back_inserter(out),
               [&](const std::string& uid) { return can_visualize_page(uid); });
  return out;
}

// Returns a copy, so changes the caller makes to it do not reach the selection.
std::vector<std::string> ProjectDataService::get_selected_page_uids() const {
  return model_.page_selection.get_selected_pages();
}

}  // namespace quarvel_visualizer::domain
