/*
 * Builds the aggregate's collaborators in its constructor, putting a named logger and a new file
 * manager in place of those not given.
 */
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"

#include <utility>

namespace quarvel_visualizer::domain {

namespace {

support::Logger& logger_or_default(support::Logger* logger) {
  return logger ? *logger : support::get_logger("quarvel_visualizer.domain.aggregates.quarvel_aggregate");
}

// A given file manager wins, and the settings store passed along with it is then dropped.
std::shared_ptr<FileManager> file_manager_or_default(std::shared_ptr<FileManager> file_manager,
                                                     support::Logger& logger,
                                                     std::shared_ptr<IConfigRepository> config_repository) {
  if (file_manager) return file_manager;
  return std::make_shared<FileManager>(nullptr, &logger.child("FileManager"), std::move(config_repository));
}

}  // namespace

// Members are initialised in the order of their declaration: the logger comes first because the
// file manager and query service need it, and the query service comes after the two members it is
// given.
QuarvelAggregate::QuarvelAggregate(std::shared_ptr<FileManager> given_file_manager,
                                   support::Logger* given_logger,
                                   std::shared_ptr<IConfigRepository> config_repository)
    : logger(logger_or_default(given_logger)),
      file_manager(
          file_manager_or_default(std::move(given_file_manager), logger, std::move(config_repository))),
      project_query_service(page_selection, hierarchy_manager, &logger.child("ProjectQueryService")) {}

}  // namespace quarvel_visualizer::domain
