#pragma once

#include <optional>
#include <string>

#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/file_manager.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

// Makes one bid of a loaded database the model's current bid, with its conditions, takeoffs and
// pages and no page selected. A bid without data leaves the model as it was.
class LoadBidUseCase {
 public:
  LoadBidUseCase(domain::QuarvelAggregate& model, domain::FileManager& file_manager,
                 support::Logger* logger = nullptr);

  // False, logged, for an empty uid and for a bid that has neither conditions nor takeoffs in
  // the given database; reader errors are not caught.
  bool execute(const std::string& bid_uid, const std::optional<std::string>& file_path = std::nullopt);

 private:
  domain::QuarvelAggregate& model_;
  domain::FileManager& file_manager_;
  support::Logger* logger_;
};

}  // namespace quarvel_visualizer::application
