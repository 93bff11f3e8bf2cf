#pragma once

#include <string>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "visualization/meshing/record_builders.hpp"

// A bid for the interactive page whose names try to break out of it: a script end tag, a comment
// opener, quotes, backslashes, a line separator (U+2028, a line end in older JavaScript) and a
// character beyond U+FFFF. It has one slab with a hole, one wall and one door, each in its own
// strong colour, plus a count without a position and a slab of thickness 0, which draw nothing.
namespace qv_test {

struct FigureBid {
  quarvel_visualizer::domain::BidConditions conditions;
  quarvel_visualizer::domain::BidTakeoffs takeoffs;
};

inline const std::string kSlabName = "Slab </script><script>alert(1)</script>";
inline const std::string kSlabType = "Slabs <!--";
inline const std::string kWallName = "Wall \"8\\\" \xE2\x80\xA8 next";  // Wall "8\" U+2028 next
inline const std::string kDoorName = "Door \xF0\x9F\x9A\xAA";           // Door U+1F6AA

inline FigureBid hostile_names_bid() {
  using quarvel_visualizer::domain::ConditionRecord;
  FigureBid bid;
  bid.conditions = {
      {"C-SLAB", ConditionRecord{.Type = 1,
                                 .Thickness = 8.0,
                                 .Name = kSlabName,
                                 .ZValue = 0.0,
                                 .CdnTypeName = kSlabType,
                                 .ColorFill = 0x0000FF}},
      {"C-WALL", ConditionRecord{.Type = 0,
                                 .Thickness = 8.0,
                                 .Height = 96.0,
                                 .Name = kWallName,
                                 .CdnTypeName = "Walls",
                                 .ColorFill = 0x00C000}},
      {"C-DOOR", ConditionRecord{.Type = 2,
                                 .Height = 80.0,
                                 .Width = 60.0,
                                 .Depth = 30.0,
                                 .Name = kDoorName,
                                 .CdnTypeName = "Doors",
                                 .Shape = 3,
                                 .ColorFill = 0xFF0000}},
      {"C-LOST",
       ConditionRecord{.Type = 2, .Name = "Nowhere", .CdnTypeName = "Doors", .ColorFill = 0x00FFFF}},
      {"C-THIN",
       ConditionRecord{
           .Type = 1, .Thickness = 0.0, .Name = "Paint", .CdnTypeName = kSlabType, .ColorFill = 0xFF00FF}},
  };
  const auto takeoff = [](std::string uid, std::string condition, std::vector<double> numbers,
                          std::string parent = "0") {
    return make_takeoff({.UID = std::move(uid),
                         .BidConditionUID = std::move(condition),
                         .Position = numbers.empty() ? nullptr : positions(std::move(numbers)),
                         .Rotation = 0.0,
                         .Curve = -1,
                         .ParentUID = std::move(parent)});
  };
  bid.takeoffs = {
      takeoff("T-WALL", "C-WALL", {0, 400, 400, 400}),
      takeoff("T-SLAB", "C-SLAB", {0, 0, 400, 0, 400, 300, 0, 300}),
      takeoff("T-HOLE", "C-SLAB", {100, 100, 200, 100, 200, 200, 100, 200}, "T-SLAB"),
      takeoff("T-DOOR", "C-DOOR", {500, 150}),
      takeoff("T-LOST", "C-LOST", {}),
      takeoff("T-THIN", "C-THIN", {0, 500, 100, 500, 100, 600}),
  };
  return bid;
}

}  // namespace qv_test
