#pragma once

// The large bid the benchmarks build and export: 10,000 areas (a concave outline of 50 points with
// a hole of 50, both area takeoffs, half of them sloped), 10,000 walls (a quarter of them arcs) and
// 10,000 counts cycling through the solid shapes, laid out on a grid; conditions with names
// beyond ASCII. `make_bid` gives the same scene at any size (the export tests keep a small one).

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "visualization/meshing/record_builders.hpp"

namespace qv_bench {

namespace qd = quarvel_visualizer::domain;

inline constexpr int AREAS = 10'000;
inline constexpr int WALLS = 10'000;
inline constexpr int COUNTS = 10'000;
inline constexpr int OUTLINE_POINTS = 50;
inline constexpr int HOLE_POINTS = 50;
inline constexpr double SPACING = 300.0;

// A star-shaped, concave ring of `points` points around (cx, cy), counter-clockwise in plan.
inline std::vector<double> ring(double cx, double cy, double radius, int points, double wobble) {
  std::vector<double> numbers;
  numbers.reserve(2 * static_cast<std::size_t>(points));
  for (int k = 0; k < points; ++k) {
    const double angle = 2 * std::numbers::pi * k / points;
    const double r = radius * (1.0 + wobble * std::sin(5 * angle));
    numbers.push_back(cx + r * std::cos(angle));
    numbers.push_back(cy + r * std::sin(angle));
  }
  return numbers;
}

// A takeoff database's UIDs are GUID texts: "{" kind, then the number, in the canonical layout.
inline std::string guid(char kind, int number) {
  char digits[13] = "000000000000";
  char text[13];
  auto [end, ec] = std::to_chars(text, text + sizeof text, number, 16);
  std::copy(text, end, digits + (12 - (end - text)));
  return std::string("{") + kind + "0000000-0000-4000-8000-" + digits + "}";
}

struct Bid {
  qd::BidConditions conditions;
  qd::BidTakeoffs takeoffs;
  std::vector<std::pair<std::vector<double>, std::vector<double>>> outlines;  // outline, hole in plan
};

// Each area is an outline with one hole, both taken off as area takeoffs, alternately under a
// sloped and a flat slab; a quarter of the walls are arcs, alternately of a plain and a sloped
// wall; the counts cycle through the solid shapes.
inline Bid make_bid(int areas, int walls, int counts) {
  Bid b;
  const std::string slab_uids[] = {guid('E', 1), guid('E', 3)};
  const std::string wall_uids[] = {guid('E', 2), guid('E', 4)};
  b.conditions.insert_or_assign(slab_uids[0], qd::ConditionRecord{.Type = 1,
                                                                  .Thickness = 4.0,
                                                                  .Rise = 1.0,
                                                                  .Run = 12.0,
                                                                  .Name = "Dalle inclin\u00e9e \u2013 rampe",
                                                                  .CdnTypeName = "Slabs",
                                                                  .ColorFill = 0x00c08040});
  b.conditions.insert_or_assign(slab_uids[1], qd::ConditionRecord{.Type = 1,
                                                                  .Thickness = 6.0,
                                                                  .Name = "Plancher \u4e8c\u968e",
                                                                  .CdnTypeName = "Slabs",
                                                                  .ColorFill = 0x0040a0c0});
  b.conditions.insert_or_assign(wall_uids[0], qd::ConditionRecord{.Type = 0,
                                                                  .Thickness = 6.0,
                                                                  .Height = 96.0,
                                                                  .Name = "Mur ext\u00e9rieur",
                                                                  .CdnTypeName = "Walls",
                                                                  .ColorFill = 255});
  b.conditions.insert_or_assign(wall_uids[1], qd::ConditionRecord{.Type = 0,
                                                                  .Thickness = 4.0,
                                                                  .Height = 120.0,
                                                                  .Rise = 1.0,
                                                                  .Run = 4.0,
                                                                  .Name = "Cloison \u03a9 \u00bd",
                                                                  .CdnTypeName = "Walls",
                                                                  .ColorFill = 0x00208020});
  const std::int64_t shapes[] = {0, 1, 2, 3, 13, 14, 15};
  for (std::int64_t shape : shapes) {
    b.conditions.insert_or_assign(guid('F', static_cast<int>(shape)),
                                  qd::ConditionRecord{.Type = 2,
                                                      .Height = 30.0,
                                                      .Width = 12.0,
                                                      .Depth = 8.0,
                                                      .Name = "Poteau n\u00b0" + std::to_string(shape),
                                                      .CdnTypeName = "Posts",
                                                      .Shape = shape,
                                                      .Pattern = 2});
  }
  const int columns = 100;
  for (int i = 0; i < areas; ++i) {
    const double cx = (i % columns) * SPACING;
    const double cy = (i / columns) * SPACING;
    auto outline = ring(cx, cy, 100.0, OUTLINE_POINTS, 0.15);
    auto hole = ring(cx, cy, 30.0, HOLE_POINTS, 0.1);
    const std::string uid = guid('A', i);
    const std::string& slab_uid = slab_uids[i % 2];
    b.takeoffs.push_back(qv_test::make_takeoff(qd::TakeoffRecord{
        .UID = uid, .BidConditionUID = slab_uid, .Position = qv_test::positions(outline), .ParentUID = "0"}));
    b.takeoffs.push_back(qv_test::make_takeoff(qd::TakeoffRecord{.UID = guid('B', i),
                                                                 .BidConditionUID = slab_uid,
                                                                 .Position = qv_test::positions(hole),
                                                                 .ParentUID = uid}));
    b.outlines.emplace_back(std::move(outline), std::move(hole));
  }
  for (int i = 0; i < walls; ++i) {
    const double x = (i % columns) * SPACING;
    const double y = (i / columns) * SPACING + 150.0;
    const bool arc = i % 4 == 0;
    std::vector<double> numbers = {x, y, x + 200.0, y + 40.0};
    if (arc) numbers.insert(numbers.end(), {x + 100.0, y + 90.0});
    b.takeoffs.push_back(
        qv_test::make_takeoff(qd::TakeoffRecord{.UID = guid('C', i),
                                                .BidConditionUID = wall_uids[(i / 2) % 2],
                                                .Position = qv_test::positions(std::move(numbers)),
                                                .Rotation = 0.0,
                                                .Curve = arc ? 0 : -1}));
  }
  for (int i = 0; i < counts; ++i) {
    const std::string condition = guid('F', static_cast<int>(shapes[i % 7]));
    b.takeoffs.push_back(qv_test::make_takeoff(qd::TakeoffRecord{
        .UID = guid('D', i),
        .BidConditionUID = condition,
        .Position = qv_test::positions({(i % columns) * SPACING + 150.0, (i / columns) * SPACING}),
        .Rotation = 0.1 * (i % 10)}));
  }
  return b;
}

inline const Bid& large_bid() {
  static const Bid bid = make_bid(AREAS, WALLS, COUNTS);
  return bid;
}

}  // namespace qv_bench
