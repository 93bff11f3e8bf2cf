/*
 * Forwards load, unload and refresh requests to std::function members, so configure_use_cases has
 * to run before the first operation. Each forwarder gets its handler from _require_handler and
 * calls it in the same expression, and the handler's bool or exception goes straight to the
 * caller. refresh_current_bid builds on load_bid and carries the page selection of the shared
 * model across the reload.
 */
#include "quarvel_visualizer/application/services/project_operations_service.hpp"

#include <stdexcept>
#include <utility>
#include <vector>

namespace quarvel_visualizer::application {

// A null logger selects the service's own named one, so logger_ is never null and logger() can
// dereference it.
ProjectOperationsService::ProjectOperationsService(domain::QuarvelAggregate& model,
                                                   domain::ProjectDataService& data_service,
                                                   support::Logger* logger)
    : model_(model),
      data_service_(data_service),
      logger_(logger ? logger
                     : &support::get_logger(
                           "quarvel_visualizer.application.services.project_operations_service")) {}

void ProjectOperationsService::configure_use_cases(LoadFileHandler load_file_handler,
                                                   UnloadFileHandler unload_file_handler,
                                                   LoadBidHandler load_bid_handler,
                                                   RefreshDatabaseHandler refresh_database_handler) {
  load_file_handler_ = std::move(load_file_handler);
  unload_file_handler_ = std::move(unload_file_handler);
  load_bid_handler_ = std::move(load_bid_handler);
  refresh_database_handler_ = std::move(refresh_database_handler);
  logger_->debug("Project operation handlers configured");
}

bool ProjectOperationsService::load_file(const std::string& file_path) {
  return _require_handler(load_file_handler_, "LoadFileUseCase is not configured")(file_path);
}

bool ProjectOperationsService::unload_file(const std::optional<std::string>& file_path) {
  return _require_handler(unload_file_handler_, "UnloadFileUseCase is not configured")(file_path);
}

bool ProjectOperationsService::load_bid(const std::string& bid_uid,
                                        const std::optional<std::string>& file_path) {
  return _require_handler(load_bid_handler_, "LoadBidUseCase is not configured")(bid_uid, file_path);
}

bool ProjectOperationsService::refresh_database(const std::optional<std::string>& file_path) {
  return _require_handler(refresh_database_handler_, "RefreshDatabaseUseCase is not configured")(file_path);
}

bool ProjectOperationsService::refresh_current_bid() {
  if (!model_.current_bid_uid || model_.current_bid_uid->empty()) return false;
  // Taken before the reload, which clears the selection.
  const std::vector<std::string> selected = model_.page_selection.get_selected_pages();
  // Copies, because load_bid takes references: a handler that rewrites the model's current bid
  // would otherwise change its own arguments during the call.
  const std::string bid_uid = *model_.current_bid_uid;
  const std::optional<std::string> bid_file_path = model_.current_bid_file_path;
  if (!load_bid(bid_uid, bid_file_path)) return false;
  // Filtered only after a successful load, so the old selection is judged against the bid as it
  // was just read.
  model_.page_selection.select_pages(data_service_.filter_visualizable_pages(selected));
  return true;
}

// The template is private and used only in this source file, so its definition need not be in the
// header.
template <class Handler>
const Handler& ProjectOperationsService::_require_handler(const Handler& handler, const char* message) {
  // Calling an empty std::function would throw std::bad_function_call, which does not say which
  // use case is absent.
  if (!handler) throw std::runtime_error(message);
  return handler;
}

}  // namespace quarvel_visualizer::application
