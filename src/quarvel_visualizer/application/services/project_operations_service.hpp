#pragma once

#include <functional>
#include <optional>
#include <string>

#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

// The one entry point of the four project operations. Each hands its arguments to the execute
// operation of its use case, installed by the composition, and answers with its result; a missing
// handler is a wiring fault (std::runtime_error "<UseCase> is not configured").
class ProjectOperationsService {
 public:
  using LoadFileHandler = std::function<bool(const std::string& file_path)>;
  using UnloadFileHandler = std::function<bool(const std::optional<std::string>& file_path)>;
  using LoadBidHandler =
      std::function<bool(const std::string& bid_uid, const std::optional<std::string>& file_path)>;
  using RefreshDatabaseHandler = std::function<bool(const std::optional<std::string>& file_path)>;

  ProjectOperationsService(domain::QuarvelAggregate& model, domain::ProjectDataService& data_service,
                           support::Logger* logger = nullptr);

  // Replaces all four handlers; an empty one removes that operation's handler.
  void configure_use_cases(LoadFileHandler load_file_handler, UnloadFileHandler unload_file_handler,
                           LoadBidHandler load_bid_handler, RefreshDatabaseHandler refresh_database_handler);

  bool load_file(const std::string& file_path);
  bool unload_file(const std::optional<std::string>& file_path = std::nullopt);
  bool load_bid(const std::string& bid_uid, const std::optional<std::string>& file_path = std::nullopt);
  bool refresh_database(const std::optional<std::string>& file_path = std::nullopt);

  // Reads the current bid again from its own database and selects again the previously selected
  // pages that can still be shown; false without a current bid or when the bid has no data.
  bool refresh_current_bid();

  support::Logger& logger() const { return *logger_; }

 private:
  template <class Handler>
  static const Handler& _require_handler(const Handler& handler, const char* message);

  domain::QuarvelAggregate& model_;
  domain::ProjectDataService& data_service_;
  support::Logger* logger_;
  LoadFileHandler load_file_handler_;
  UnloadFileHandler unload_file_handler_;
  LoadBidHandler load_bid_handler_;
  RefreshDatabaseHandler refresh_database_handler_;
};

}  // namespace quarvel_visualizer::application
