/*
 * Builds one fixed bid in memory for the export tests. The conditions are made first, keyed by
 * UID, and the takeoffs then refer to them by that UID, so the two lists have to be changed
 * together. Nothing is shared between calls: each caller gets its own copy. Names, types and UIDs
 * end up in the exported text, so changing one here can change what a test expects to find in a
 * file.
 */
#pragma once

#include <string>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "visualization/meshing/record_builders.hpp"

// A small bid that has every kind of export mesh: a flat slab with a hole (and an island in the
// hole, which no file may hold), a sloped slab, a straight and an arc wall, and a count of every
// shape. No two takeoffs share a point, so readers that join equal points keep every vertex.
namespace qv_test {

// Owns both halves of the bid. Exporters work with pointers to the takeoff records while they run,
// so it has to outlive the export it is passed to.
struct ExportBid {
  quarvel_visualizer::domain::BidConditions conditions;
  quarvel_visualizer::domain::BidTakeoffs takeoffs;
};

// Inline because the header can be included by several test sources, which would otherwise each
// define the function and fail to link.
inline ExportBid small_export_bid() {
  using quarvel_visualizer::domain::ConditionRecord;
  ExportBid bid;
  // Type 1 is an area, 0 a wall and 2 a count. The first eight characters of the UIDs all differ
  // (C-SLAB-0, C-RAMP-0 and so on), and material names keep only those. The ramp rises 12 over a
  // run of 48, a factor of sqrt(144 + 2304) / 48, about 1.03. The arc wall's name holds a line
  // break followed by text that looks like an OBJ vertex, so a writer that copied it unchanged
  // would add a false line. Shapes 0 and 3 are boxes, 1 a cylinder, 2 a triangle, 13 an ellipse,
  // 14 a hexagon and 15 an octagon.
  bid.conditions = {
      {"C-SLAB-0001", ConditionRecord{.Type = 1,
                                      .Thickness = 4.0,
                                      .Name = "Slab 4in",
                                      .ZValue = 0.0,
                                      .CdnTypeName = "Slabs",
                                      .ColorFill = 0x0000FF}},
      {"C-RAMP-0002", ConditionRecord{.Type = 1,
                                      .Thickness = 6.0,
                                      .Rise = 12.0,
                                      .Run = 48.0,
                                      .Name = "Ramp",
                                      .ZValue = 10.0,
                                      .CdnTypeName = "Slabs",
                                      .ColorFill = 0x00FF00}},
      {"C-WALL-0003", ConditionRecord{.Type = 0,
                                      .Thickness = 8.0,
                                      .Height = 96.0,
                                      .Name = "Wall 8in",
                                      .CdnTypeName = "Walls",
                                      .ColorFill = 0xFF0000}},
      {"C-ARCW-0004", ConditionRecord{.Type = 0,
                                      .Thickness = 6.0,
                                      .Height = 48.0,
                                      .Name = "a\r\nv 0 0 0",
                                      .CdnTypeName = "Walls",
                                      .ColorFill = 0x808000}},
      {"C-DOOR-0005", ConditionRecord{.Type = 2,
                                      .Height = 80.0,
                                      .Width = 36.0,
                                      .Depth = 6.0,
                                      .Name = "Door=1",
                                      .CdnTypeName = "Doors",
                                      .Shape = 3,
                                      .ColorFill = 0x008080}},
      {"C-TANK-0006", ConditionRecord{.Type = 2,
                                      .Height = 40.0,
                                      .Width = 30.0,
                                      .Name = "Öl-Tank",
                                      .CdnTypeName = "Tanks",
                                      .Shape = 1,
                                      .ColorFill = 0x800080}},
      {"C-TRIP-0007", ConditionRecord{.Type = 2,
                                      .Height = 10.0,
                                      .Width = 12.0,
                                      .Name = "Prism 3",
                                      .CdnTypeName = "Tanks",
                                      .Shape = 2,
                                      .ColorFill = 0x404040}},
      {"C-ELLI-0008", ConditionRecord{.Type = 2,
                                      .Height = 10.0,
                                      .Width = 20.0,
                                      .Depth = 10.0,
                                      .Name = "Ellipse",
                                      .CdnTypeName = "Tanks",
                                      .Shape = 13,
                                      .ColorFill = 0x204080}},
      {"C-HEXA-0009", ConditionRecord{.Type = 2,
                                      .Height = 10.0,
                                      .Width = 12.0,
                                      .Name = "Hex",
                                      .CdnTypeName = "Posts",
                                      .Shape = 14,
                                      .ColorFill = 0x602040}},
      {"C-OCTA-0010", ConditionRecord{.Type = 2,
                                      .Height = 10.0,
                                      .Width = 12.0,
                                      .Name = "Oct",
                                      .CdnTypeName = "Posts",
                                      .Shape = 15,
                                      .ColorFill = 0x406020}},
      {"C-BOXX-0011", ConditionRecord{.Type = 2,
                                      .Height = 10.0,
                                      .Width = 12.0,
                                      .Name = "Square",
                                      .CdnTypeName = "Posts",
                                      .Shape = 0,
                                      .ColorFill = 0x123456}},
  };
  // The defaults suit most entries: parent "0" means no parent, and a curve other than 0 keeps a
  // wall straight. The arc wall has to pass "0" for the parent just to reach the curve argument.
  const auto takeoff = [](std::string uid, std::string condition, std::vector<double> position,
                          std::string parent = "0", std::int64_t curve = -1) {
    // Designated initialisers have to follow the order in which the record declares its members.
    return make_takeoff({.UID = std::move(uid),
                         .BidConditionUID = std::move(condition),
                         .Position = positions(std::move(position)),
                         .Rotation = 0.0,
                         .Curve = curve,
                         .ParentUID = std::move(parent)});
  };
  // The hole spans 100 to 200 inside the 400 by 300 slab, and the island 130 to 170 inside the
  // hole. Of the 13 takeoffs, the hole only cuts the slab and the island is left out, so 11 solids
  // remain, one for each condition. The counts stand 100 apart and the widest is 36, so they do
  // not touch; a new takeoff needs a clear place of its own as well.
  bid.takeoffs = {
      takeoff("T-SLAB", "C-SLAB-0001", {0, 0, 400, 0, 400, 300, 0, 300}),
      takeoff("T-HOLE", "C-SLAB-0001", {100, 100, 200, 100, 200, 200, 100, 200}, "T-SLAB"),
      takeoff("T-ISLE", "C-SLAB-0001", {130, 130, 170, 130, 170, 170, 130, 170}, "T-HOLE"),
      takeoff("T-RAMP", "C-RAMP-0002", {500, 0, 700, 0, 700, 100, 500, 100}),
      takeoff("T-WALL", "C-WALL-0003", {0, 400, 300, 400}),
      takeoff("T-ARCW", "C-ARCW-0004", {400, 400, 600, 400, 500, 450}, "0", 0),
      takeoff("T-DOOR", "C-DOOR-0005", {800, 50}),
      takeoff("T-TANK", "C-TANK-0006", {900, 50}),
      takeoff("T-TRIP", "C-TRIP-0007", {1000, 50}),
      takeoff("T-ELLI", "C-ELLI-0008", {1100, 50}),
      takeoff("T-HEXA", "C-HEXA-0009", {1200, 50}),
      takeoff("T-OCTA", "C-OCTA-0010", {1300, 50}),
      takeoff("T-BOXX", "C-BOXX-0011", {1400, 50}),
  };
  return bid;
}

}  // namespace qv_test
