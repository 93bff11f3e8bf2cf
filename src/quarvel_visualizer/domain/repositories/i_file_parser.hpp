#pragma once

#include <string>

#include "quarvel_visualizer/domain/dtos/file_dto.hpp"

namespace quarvel_visualizer::domain {

// A reader of one kind of takeoff database file. Reading failures are thrown, not returned.
class IFileParser {
 public:
  virtual ~IFileParser() = default;

  // The file-type key that the parser serves ("mdb"); a constant of each parser class.
  virtual std::string file_type() const = 0;
  // Reads the whole database: `hierarchy` holds its ParsedHierarchyPtr, `cdn_types` its
  // condition types, `additional_data` and `pages` stay empty.
  virtual FileLoadDto parse(const std::string& file_path) = 0;
  // Reads one bid; the path comes first, the bid uid second.
  virtual BidLoadDto load_bid_data(const std::string& file_path, const std::string& bid_uid) = 0;
};

}  // namespace quarvel_visualizer::domain
