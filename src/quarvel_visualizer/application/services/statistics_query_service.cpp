/*
 * Copies out the open bid's name after checking both layers of BidInfo, either of which may be
 * empty.
 */
#include "quarvel_visualizer/application/services/statistics_query_service.hpp"

namespace quarvel_visualizer::application {

std::string StatisticsQueryService::get_current_project_name() const {
  const domain::BidInfo bid = project_data_.get_current_bid_info();
  if (!bid || !*bid) return "";
  return (*bid)->name;
}

}  // namespace quarvel_visualizer::application
