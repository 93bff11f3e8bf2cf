#pragma once

#include <string>
#include <vector>

#include "quarvel_visualizer/domain/entities/bid.hpp"

namespace quarvel_visualizer::domain {

// One bid project of a database, or "UNASSIGNED" for the bids of no project.
struct Project {
  std::string uid;
  std::string name;
  std::string description{};
  std::vector<Bid> bids{};

  friend bool operator==(const Project&, const Project&) = default;
};

using ProjectList = std::vector<Project>;

}  // namespace quarvel_visualizer::domain
