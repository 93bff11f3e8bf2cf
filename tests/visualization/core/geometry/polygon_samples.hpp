#pragma once

// Generated polygons with holes for the ear clipping tests and benchmark: simple outlines of
// several kinds, holes that lie inside them without touching, both windings, and optional
// collinear and repeated vertices.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace polygon_samples {

using Point = std::array<double, 2>;
using Ring = std::vector<Point>;

enum class Shape { Convex, Star, Spiral, Comb };

inline const char* shape_name(Shape shape) {
  switch (shape) {
    case Shape::Convex:
      return "convex";
    case Shape::Star:
      return "star";
    case Shape::Spiral:
      return "spiral";
    case Shape::Comb:
      return "comb";
  }
  return "?";
}

// A circle inside the outline that a hole may fill.
struct Slot {
  double x, y, r;
};

struct Polygon {
  Ring outline;
  std::vector<Ring> holes;
};

// The polygon in the form the triangulation takes: coordinates of the outline, then of each
// hole ring, and the vertex number at which each hole ring starts.
struct FlatPolygon {
  std::vector<double> flat;
  std::vector<std::size_t> hole_indices;
};

inline double twice_signed_area(const Ring& ring) {
  long double sum = 0;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
    sum +=
        static_cast<long double>(ring[j][0]) * ring[i][1] - static_cast<long double>(ring[i][0]) * ring[j][1];
  return static_cast<double>(sum);
}

// Area of the outline less the holes.
inline double area(const Polygon& polygon) {
  double total = std::abs(twice_signed_area(polygon.outline)) / 2;
  for (const Ring& hole : polygon.holes) total -= std::abs(twice_signed_area(hole)) / 2;
  return total;
}

inline FlatPolygon flatten(const Polygon& polygon) {
  FlatPolygon out;
  const auto add = [&out](const Ring& ring) {
    for (const Point& p : ring) out.flat.insert(out.flat.end(), {p[0], p[1]});
  };
  add(polygon.outline);
  for (const Ring& hole : polygon.holes) {
    out.hole_indices.push_back(out.flat.size() / 2);
    add(hole);
  }
  return out;
}

// A closed, counter-clockwise ring: `count` points around (cx, cy) with the radius r(angle).
template <class Radius>
Ring radial_ring(double cx, double cy, std::size_t count, double start, const Radius& radius) {
  Ring ring;
  ring.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double a = start + 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count);
    const double r = radius(i, a);
    ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  return ring;
}

struct Outline {
  Ring ring;
  std::vector<Slot> slots;
};

// Points on a circle at random angles: convex. The slots fill a square well inside it (for at
// least 8 points).
inline Outline convex_outline(std::mt19937_64& rng, std::size_t count, std::size_t slots) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> angles(count);
  for (std::size_t i = 0; i < count; ++i)
    angles[i] = (static_cast<double>(i) + 0.2 + 0.6 * unit(rng)) / count;
  Outline out;
  for (const double t : angles) {
    const double a = 2 * std::numbers::pi * t;
    out.ring.push_back({100 * std::cos(a), 100 * std::sin(a)});
  }
  const double safe = 60.0;
  const std::size_t side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(slots))));
  const double cell = 2 * safe / std::sqrt(2.0) / std::max<std::size_t>(side, 1);
  for (std::size_t k = 0; k < slots; ++k) {
    const double x0 = -safe / std::sqrt(2.0) + cell * (static_cast<double>(k % side) + 0.5);
    const double y0 = -safe / std::sqrt(2.0) + cell * (static_cast<double>(k / side) + 0.5);
    out.slots.push_back({x0, y0, cell * 0.4});
  }
  return out;
}

// A star with alternating outer and inner radii, jittered: concave. Slots fill its core (for at
// least 8 points).
inline Outline star_outline(std::mt19937_64& rng, std::size_t count, std::size_t slots) {
  std::uniform_real_distribution<double> jitter(0.95, 1.05);
  Outline out;
  out.ring = radial_ring(0, 0, count, 0.1,
                         [&](std::size_t i, double) { return (i % 2 ? 50.0 : 100.0) * jitter(rng); });
  const double safe = 50 * 0.95 * std::cos(2 * std::numbers::pi / static_cast<double>(count)) * 0.9;
  const std::size_t side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(slots))));
  const double half = safe / std::sqrt(2.0);
  const double cell = 2 * half / std::max<std::size_t>(side, 1);
  for (std::size_t k = 0; k < slots; ++k) {
    out.slots.push_back({-half + cell * (static_cast<double>(k % side) + 0.5),
                         -half + cell * (static_cast<double>(k / side) + 0.5), cell * 0.4});
  }
  return out;
}

// A strip wound into a spiral of several turns; slots sit along its middle line.
inline Outline spiral_outline(std::size_t count, std::size_t slots) {
  const double turns = 4.0;
  const double width = 6.0;
  const double pitch = 10.0;  // radial distance between turns
  const double a0 = 10.0;
  // Enough points per turn that the chords stay well inside the strip.
  const std::size_t half = std::max<std::size_t>(count / 2, 200);
  const double total = 2 * std::numbers::pi * turns;
  const auto radius = [&](double t) { return a0 + pitch * t / (2 * std::numbers::pi); };
  Outline out;
  for (std::size_t i = 0; i < half; ++i) {
    const double t = total * static_cast<double>(i) / static_cast<double>(half - 1);
    const double r = radius(t) + width / 2;
    out.ring.push_back({r * std::cos(t), r * std::sin(t)});
  }
  for (std::size_t i = half; i-- > 0;) {
    const double t = total * static_cast<double>(i) / static_cast<double>(half - 1);
    const double r = radius(t) - width / 2;
    out.ring.push_back({r * std::cos(t), r * std::sin(t)});
  }
  // Slots spread evenly by angle, at least a width apart along the strip.
  for (std::size_t k = 0; k < slots; ++k) {
    const double t = total * (static_cast<double>(k) + 0.5) / static_cast<double>(slots);
    const double r = radius(t);
    out.slots.push_back({r * std::cos(t), r * std::sin(t), width * 0.3});
  }
  return out;
}

// A base bar with rectangular teeth standing on it; slots sit in the bar and in the teeth.
inline Outline comb_outline(std::size_t teeth, std::size_t slots) {
  const double tooth = 4.0, gap = 3.0, base = 8.0, height = 30.0;
  const double length = teeth * (tooth + gap) + gap;
  Outline out;
  out.ring.push_back({0, 0});
  out.ring.push_back({length, 0});
  out.ring.push_back({length, base});
  for (std::size_t t = teeth; t-- > 0;) {
    const double right = gap + t * (tooth + gap) + tooth;
    const double left = right - tooth;
    out.ring.push_back({right, base});
    out.ring.push_back({right, base + height});
    out.ring.push_back({left, base + height});
    out.ring.push_back({left, base});
  }
  out.ring.push_back({0, base});
  // One slot in the bar under each tooth and gap, then up the teeth.
  std::vector<Slot> all;
  for (double x = base / 2; x + base / 2 <= length; x += base) all.push_back({x, base / 2, base * 0.35});
  for (std::size_t t = 0; t < teeth; ++t) {
    const double cx = gap + t * (tooth + gap) + tooth / 2;
    for (double y = base + tooth; y + tooth / 2 <= base + height; y += tooth)
      all.push_back({cx, y, tooth * 0.35});
  }
  all.resize(std::min(all.size(), slots));
  out.slots = all;
  return out;
}

// A hole inside a slot: a jittered star or convex ring of a few points.
inline Ring hole_in(const Slot& slot, std::mt19937_64& rng) {
  std::uniform_int_distribution<int> points(3, 12);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const std::size_t count = static_cast<std::size_t>(points(rng));
  const bool star = count >= 6 && unit(rng) < 0.5;
  return radial_ring(slot.x, slot.y, count, unit(rng) * 6.0, [&](std::size_t i, double) {
    return slot.r * (star && i % 2 ? 0.5 : 0.9 + 0.1 * unit(rng));
  });
}

inline void reverse_ring(Ring& ring) {
  std::reverse(ring.begin(), ring.end());
}

// Adds a point halfway along every third edge: a vertex on a straight line.
inline void add_collinear_points(Ring& ring) {
  Ring out;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    out.push_back(ring[i]);
    const Point& next = ring[(i + 1) % ring.size()];
    if (i % 3 == 0) out.push_back({(ring[i][0] + next[0]) / 2, (ring[i][1] + next[1]) / 2});
  }
  ring = out;
}

// Repeats every fourth point, and closes the ring by repeating its first point at the end.
inline void add_repeated_points(Ring& ring) {
  Ring out;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    out.push_back(ring[i]);
    if (i % 4 == 0) out.push_back(ring[i]);
  }
  out.push_back(ring.front());
  ring = out;
}

struct Options {
  Shape shape = Shape::Star;
  std::size_t outline_points = 40;
  std::size_t holes = 0;
  bool clockwise_outline = false;
  bool collinear = false;
  bool repeated = false;
  std::uint64_t seed = 1;
};

inline Polygon make_polygon(const Options& o) {
  std::mt19937_64 rng(o.seed);
  Outline outline;
  switch (o.shape) {
    case Shape::Convex:
      outline = convex_outline(rng, o.outline_points, o.holes);
      break;
    case Shape::Star:
      outline = star_outline(rng, o.outline_points, o.holes);
      break;
    case Shape::Spiral:
      outline = spiral_outline(o.outline_points, o.holes);
      break;
    case Shape::Comb:
      outline = comb_outline(std::max<std::size_t>(o.outline_points / 4, 1), o.holes);
      break;
  }
  Polygon polygon{outline.ring, {}};
  if (o.clockwise_outline) reverse_ring(polygon.outline);
  std::bernoulli_distribution flip(0.5);
  for (const Slot& slot : outline.slots) {
    Ring hole = hole_in(slot, rng);
    if (flip(rng)) reverse_ring(hole);
    polygon.holes.push_back(hole);
  }
  const auto degrade = [&o](Ring& ring) {
    if (o.collinear) add_collinear_points(ring);
    if (o.repeated) add_repeated_points(ring);
  };
  degrade(polygon.outline);
  for (Ring& hole : polygon.holes) degrade(hole);
  return polygon;
}

}  // namespace polygon_samples
