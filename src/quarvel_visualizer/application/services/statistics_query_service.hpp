#pragma once

#include <string>

#include "quarvel_visualizer/domain/services/project_data_service.hpp"

namespace quarvel_visualizer::application {

// The name of the bid that is open, which exports use as the project name.
class StatisticsQueryService {
 public:
  explicit StatisticsQueryService(domain::ProjectDataService& project_data_service)
      : project_data_(project_data_service) {}

  // The current bid's name; "" while no bid is open.
  std::string get_current_project_name() const;

 private:
  domain::ProjectDataService& project_data_;
};

}  // namespace quarvel_visualizer::application
