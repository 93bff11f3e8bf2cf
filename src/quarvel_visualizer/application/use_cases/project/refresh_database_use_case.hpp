#pragma once

#include <optional>
#include <string>

#include "quarvel_visualizer/application/use_cases/project/load_bid_use_case.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/file_manager.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::application {

// Re-reads a loaded database (without a path the active one) and keeps the user's place: the
// current bid is read again from its own database and the selected pages that can still be shown
// are selected again; a bid that has gone from its database is dropped. A refresh completes or
// leaves the model as it was.
class RefreshDatabaseUseCase {
 public:
  RefreshDatabaseUseCase(domain::QuarvelAggregate& model, domain::FileManager& file_manager,
                         LoadBidUseCase& load_bid_use_case, support::Logger* logger = nullptr);

  // False, logged, without a path, when the re-read fails, and when the current bid still
  // exists but has no data left; reader errors are not caught. Whenever it gives false or throws,
  // the model is as it was before the call (the hierarchy included).
  bool execute(const std::optional<std::string>& file_path = std::nullopt);

 private:
  void _drop_current_bid();

  domain::QuarvelAggregate& model_;
  domain::FileManager& file_manager_;
  LoadBidUseCase& load_bid_use_case_;
  support::Logger* logger_;
};

}  // namespace quarvel_visualizer::application
