/*
 * Has the file manager read a database and, if that succeeds, switches the model over to the
 * result. The steps run in a fixed order: read, reset of the data service, then installation of
 * the new hierarchy with empty bid data.
 */
#include "quarvel_visualizer/application/use_cases/project/load_file_use_case.hpp"

#include <memory>
#include <variant>

namespace quarvel_visualizer::application {

namespace {

constexpr const char* LOAD_FAILED = "Failed to load file %s: %s";
constexpr const char* LOAD_COMPLETE = "File load complete: %s";

}  // namespace

LoadFileUseCase::LoadFileUseCase(domain::QuarvelAggregate& model, domain::ProjectDataService& data_service,
                                 domain::FileManager& file_manager, support::Logger* logger)
    : model_(model),
      data_service_(data_service),
      file_manager_(file_manager),
      logger_(logger ? logger
                     : &support::get_logger(
                           "quarvel_visualizer.application.use_cases.project.load_file_use_case")) {}

bool LoadFileUseCase::execute(const std::string& file_path) {
  const domain::FileLoadDto result = file_manager_.load_file(file_path);
  if (!result.success) {
    logger_->error(LOAD_FAILED, file_path, result.error_message);
    return false;
  }
  // This is the reset that also clears the data when the last file is unloaded, so it has to run
  // before the new hierarchy is installed, not after.
  data_service_.reset();
  _apply_load_result(result);
  logger_->info(LOAD_COMPLETE, file_path);
  return true;
}

// std::get throws std::bad_variant_access if the result holds another kind of hierarchy, and it
// does so before set_hierarchy is called.
void LoadFileUseCase::_apply_load_result(const domain::FileLoadDto& result) {
  // The repository always answers a successful load with the merged tree of all loaded files.
  model_.hierarchy_manager.set_hierarchy(std::get<domain::MergedHierarchyPtr>(result.hierarchy));
  // New empty containers replace the old ones rather than null pointers; code still holding the
  // former pointers keeps the former data.
  model_.bid_conditions = std::make_shared<domain::BidConditions>();
  model_.bid_takeoffs = std::make_shared<domain::BidTakeoffs>();
  model_.page_selection.clear();
}

}  // namespace quarvel_visualizer::application
