/*
 * Reads one bid through the file manager and installs it in the model. The read and the test for
 * data both come before the first write to the model, so an early return needs no undoing. The
 * page list and the cleared selection are written last.
 */
#include "quarvel_visualizer/application/use_cases/project/load_bid_use_case.hpp"

#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::application {

namespace {

constexpr const char* EMPTY_BID_UID = "Cannot load bid: empty bid UID";
constexpr const char* NO_BID_DATA = "No bid data found for %s in %s";
constexpr const char* BID_LOADED = "Bid loaded: %s (conditions=%d, takeoffs=%d)";

// A null container counts as 0, so a missing list and an empty one are treated alike.
template <class Container>
std::size_t size_of(const std::shared_ptr<Container>& container) {
  return container ? container->size() : 0;
}

}  // namespace

LoadBidUseCase::LoadBidUseCase(domain::QuarvelAggregate& model, domain::FileManager& file_manager,
                               support::Logger* logger)
    : model_(model),
      file_manager_(file_manager),
      logger_(logger ? logger
                     : &support::get_logger(
                           "quarvel_visualizer.application.use_cases.project.load_bid_use_case")) {}

bool LoadBidUseCase::execute(const std::string& bid_uid, const std::optional<std::string>& file_path) {
  if (bid_uid.empty()) {
    logger_->warning(EMPTY_BID_UID);
    return false;
  }
  domain::BidLoadDto record = file_manager_.load_bid(bid_uid, file_path);
  const std::size_t conditions = size_of(record.bid_conditions);
  const std::size_t takeoffs = size_of(record.bid_takeoffs);
  // Either list is enough: 0 conditions with 12 takeoffs loads, 0 with 0 is refused. The pointers
  // are installed as they came, so code that reads the model has to allow for a null one.
  if (conditions == 0 && takeoffs == 0) {
    logger_->warning(NO_BID_DATA, bid_uid, support::has_text(file_path) ? *file_path : "active file");
    return false;
  }
  model_.bid_conditions = record.bid_conditions;
  model_.bid_takeoffs = record.bid_takeoffs;
  model_.current_bid_uid = bid_uid;
  model_.current_bid_file_path = file_path;
  // Two databases may hold bids of one uid: the bid is the one of the database it was read from.
  model_.current_bid_info = model_.hierarchy_manager.find_bid_info(bid_uid, file_path);
  // The repository builds the pages from the very takeoff records just installed.
  model_.page_selection.set_pages(record.pages);
  // A caller that wants to keep the selection has to copy it before this call and select the pages
  // again afterwards, as the database refresh does.
  model_.page_selection.clear_selection();
  logger_->info(BID_LOADED, bid_uid, conditions, takeoffs);
  return true;
}

}  // namespace quarvel_visualizer::application
