/*
 * Re-reads a database and then restores what the user had open. It saves the bid's identity and
 * the selected pages, installs the new hierarchy, looks the bid up in it, reloads the bid and
 * selects the remaining pages again. If the reload fails, the former hierarchy is put back.
 */
#include "quarvel_visualizer/application/use_cases/project/refresh_database_use_case.hpp"

#include <memory>
#include <variant>
#include <vector>

#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::application {

using support::has_text;

namespace {

constexpr const char* NO_FILE_PATH = "Cannot refresh database - no file path provided";
constexpr const char* REFRESH_FAILED = "Database refresh failed for %s: %s";
constexpr const char* BID_GONE = "Current bid %s no longer exists after refresh";

}  // namespace

RefreshDatabaseUseCase::RefreshDatabaseUseCase(domain::QuarvelAggregate& model,
                                               domain::FileManager& file_manager,
                                               LoadBidUseCase& load_bid_use_case, support::Logger* logger)
    : model_(model),
      file_manager_(file_manager),
      load_bid_use_case_(load_bid_use_case),
      logger_(logger ? logger
                     : &support::get_logger(
                           "quarvel_visualizer.application.use_cases.project.refresh_database_use_case")) {}

bool RefreshDatabaseUseCase::execute(const std::optional<std::string>& file_path) {
  // An empty path counts as no path, and the active file is used instead.
  const std::optional<std::string> target = has_text(file_path) ? file_path : file_manager_.current_file_path;
  if (!has_text(target)) {
    logger_->warning(NO_FILE_PATH);
    return false;
  }
  // Remembered before the read: reloading the bid clears the selection.
  const std::optional<std::string> bid_uid = model_.current_bid_uid;
  // Held as copies because loading or dropping the bid overwrites these same model fields.
  const std::optional<std::string> bid_file_path = model_.current_bid_file_path;
  const std::vector<std::string> selected = model_.page_selection.get_selected_pages();

  const domain::FileLoadDto result = file_manager_.refresh_database(target);
  if (!result.success) {
    logger_->error(REFRESH_FAILED, *target, result.error_message);
    return false;
  }
  // The refresh completes or leaves the model as it was: a bid that cannot be read again puts
  // back the hierarchy it was shown with.
  const domain::MergedHierarchyPtr former_hierarchy = model_.hierarchy_manager.data();
  // Has to be installed before the bid is handled: both the existence test below and the bid load
  // look the bid up in this hierarchy.
  model_.hierarchy_manager.set_hierarchy(std::get<domain::MergedHierarchyPtr>(result.hierarchy));
  if (!has_text(bid_uid)) return true;

  // Looked for in its own database: another may hold a bid of the same uid.
  if (!model_.hierarchy_manager.bid_exists(*bid_uid, bid_file_path)) {
    logger_->info(BID_GONE, *bid_uid);
    _drop_current_bid();
    return true;
  }
  bool reloaded = false;
  try {
    reloaded = load_bid_use_case_.execute(*bid_uid, bid_file_path);
  } catch (...) {
    // Restored before rethrowing, and the bare throw passes on the original exception.
    model_.hierarchy_manager.set_hierarchy(former_hierarchy);
    throw;
  }
  // LoadBidUseCase answers false before it writes to the model, so the hierarchy is the only thing
  // to put back.
  if (!reloaded) {
    model_.hierarchy_manager.set_hierarchy(former_hierarchy);
    return false;
  }
  std::vector<std::string> still_shown;
  // Tested against the reloaded bid, in the former order: of selected pages 1, 2 and 3, with 2 no
  // longer showable, 1 and 3 are selected again.
  for (const auto& page_uid : selected) {
    if (model_.project_query_service.can_visualize_page(file_manager_.file_type, model_.current_bid_uid,
                                                        page_uid))
      still_shown.push_back(page_uid);
  }
  model_.page_selection.select_pages(still_shown);
  return true;
}

// Uid, info and path are cleared together so that no part of the old identity remains. The
// hierarchy is left alone, since the caller has already installed the new one. A dropped bid
// counts as a completed refresh.
void RefreshDatabaseUseCase::_drop_current_bid() {
  model_.current_bid_uid.reset();
  model_.current_bid_info.reset();
  model_.current_bid_file_path.reset();
  model_.bid_conditions = std::make_shared<domain::BidConditions>();
  model_.bid_takeoffs = std::make_shared<domain::BidTakeoffs>();
  model_.page_selection.clear();
}

}  // namespace quarvel_visualizer::application
