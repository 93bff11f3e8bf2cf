/*
 * Removes a database through the file manager and brings the model in line with what is left.
 * Whether a current file path remains after the unload decides between rebuilding from the
 * repository's hierarchy and resetting everything.
 */
#include "quarvel_visualizer/application/use_cases/project/unload_file_use_case.hpp"

#include <memory>

#include "quarvel_visualizer/support/optional_text.hpp"

namespace quarvel_visualizer::application {

using support::has_text;

namespace {

constexpr const char* NO_ACTIVE_FILE = "Unload skipped - no active file";
constexpr const char* REBUILT = "File unloaded, data rebuilt from remaining files";
constexpr const char* ALL_RESET = "Last file unloaded, all data reset";

}  // namespace

UnloadFileUseCase::UnloadFileUseCase(domain::QuarvelAggregate& model,
                                     domain::ProjectDataService& data_service,
                                     domain::FileManager& file_manager, support::Logger* logger)
    : model_(model),
      data_service_(data_service),
      file_manager_(file_manager),
      logger_(logger ? logger
                     : &support::get_logger(
                           "quarvel_visualizer.application.use_cases.project.unload_file_use_case")) {}

bool UnloadFileUseCase::execute(const std::optional<std::string>& file_path) {
  // Without an active file nothing is tried, even when the caller names a path.
  if (!has_text(file_manager_.current_file_path)) {
    logger_->debug(NO_ACTIVE_FILE);
    return false;
  }
  if (!file_manager_.unload_file(file_path)) return false;
  // Read again after the unload, which may have changed it. With two databases loaded, removing
  // one leaves a path and the model is rebuilt; removing the only one leaves none and everything
  // is reset.
  if (has_text(file_manager_.current_file_path)) {
    _rebuild_from_remaining_files();
    logger_->info(REBUILT);
  } else {
    data_service_.reset();
    logger_->info(ALL_RESET);
  }
  return true;
}

// Takes the hierarchy the repository now holds and empties all bid state, even if the open bid
// belonged to a database that stays. A leftover uid would make a later refresh try to reload that
// bid.
void UnloadFileUseCase::_rebuild_from_remaining_files() {
  model_.hierarchy_manager.set_hierarchy(file_manager_.project_repository().current_hierarchy().data());
  model_.bid_conditions = std::make_shared<domain::BidConditions>();
  model_.bid_takeoffs = std::make_shared<domain::BidTakeoffs>();
  model_.current_bid_uid.reset();
  model_.current_bid_info.reset();
  model_.current_bid_file_path.reset();
  model_.page_selection.clear();
}

}  // namespace quarvel_visualizer::application
