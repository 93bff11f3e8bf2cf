#include "quarvel_visualizer/visualization/core/geometry/ear_clip.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace quarvel_visualizer::visualization {

namespace {

using Index = std::uint32_t;
constexpr Index kNone = std::numeric_limits<Index>::max();

// Rings above this size look for vertices inside a candidate ear through a z-order curve index;
// below it a plain walk around the ring is cheaper than building the index.
constexpr std::size_t kIndexedRingSize = 64;

// One vertex of a ring, linked to its neighbours in the ring and, once the index is built, to its
// neighbours along the z-order curve.
struct Node {
  double x;
  double y;
  Index vertex;
  Index prev;
  Index next;
  Index prev_z = kNone;
  Index next_z = kNone;
  std::uint32_t z = 0;
};

// Twice the signed area of the triangle (a, b, c): positive when it turns counter-clockwise.
inline double cross(const Node& a, const Node& b, const Node& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

inline bool same_place(const Node& a, const Node& b) {
  return a.x == b.x && a.y == b.y;
}

// The closed triangle (a, b, c), taken counter-clockwise.
inline bool in_triangle(const Node& a, const Node& b, const Node& c, const Node& p) {
  return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Spreads the 16 low bits of v over the even bit positions.
inline std::uint32_t spread_bits(std::uint32_t v) {
  v &= 0xFFFF;
  v = (v | (v << 8)) & 0x00FF00FF;
  v = (v | (v << 4)) & 0x0F0F0F0F;
  v = (v | (v << 2)) & 0x33333333;
  v = (v | (v << 1)) & 0x55555555;
  return v;
}

class EarClipper {
 public:
  EarClipper(std::span<const double> flat, std::span<const std::size_t> hole_indices, std::size_t dim)
      : flat_(flat), dim_(dim), vertex_count_(flat.size() / dim) {
    nodes_.reserve(vertex_count_ + 2 * hole_indices.size() + 16);
    triangles_.reserve(vertex_count_ >= 3 ? 3 * (vertex_count_ + 2 * hole_indices.size()) : 0);
    const std::size_t outline_end =
        hole_indices.empty() ? vertex_count_ : std::min(hole_indices[0], vertex_count_);
    Index outline = link_ring(0, outline_end, true);
    if (outline == kNone) return;
    outline = join_holes(outline, hole_indices);
    if (ring_size_at_least(outline, kIndexedRingSize)) build_z_index(outline);
    clip_ears(outline);
  }

  std::vector<std::size_t> take_triangles() { return std::move(triangles_); }

 private:
  Node& at(Index i) { return nodes_[i]; }
  Index next(Index i) const { return nodes_[i].next; }
  Index prev(Index i) const { return nodes_[i].prev; }
  double x_of(std::size_t v) const { return flat_[v * dim_]; }
  double y_of(std::size_t v) const { return flat_[v * dim_ + 1]; }

  // Twice the signed area of the input ring of vertices [begin, end).
  double ring_area(std::size_t begin, std::size_t end) const {
    double sum = 0.0;
    for (std::size_t i = begin, j = end - 1; i < end; j = i++)
      sum += (x_of(j) - x_of(i)) * (y_of(i) + y_of(j));
    return sum;
  }

  Index append_after(std::size_t vertex, Index last) {
    const Index i = static_cast<Index>(nodes_.size());
    nodes_.push_back({x_of(vertex), y_of(vertex), static_cast<Index>(vertex), i, i});
    if (last != kNone) {
      Node& node = nodes_[i];
      node.prev = last;
      node.next = nodes_[last].next;
      nodes_[node.next].prev = i;
      nodes_[last].next = i;
    }
    return i;
  }

  void unlink(Index i) {
    const Node& node = nodes_[i];
    nodes_[node.prev].next = node.next;
    nodes_[node.next].prev = node.prev;
    if (node.prev_z != kNone) nodes_[node.prev_z].next_z = node.next_z;
    if (node.next_z != kNone) nodes_[node.next_z].prev_z = node.prev_z;
  }

  // Links the input vertices [begin, end) into a ring that runs counter-clockwise for the
  // outline and clockwise for a hole, without consecutive repeats. No ring (kNone) when fewer
  // than three distinct points or no area remain.
  Index link_ring(std::size_t begin, std::size_t end, bool counter_clockwise) {
    if (end < begin + 3) return kNone;
    const double area = ring_area(begin, end);
    if (area == 0.0 || !std::isfinite(area)) return kNone;
    const std::size_t first_node = nodes_.size();
    Index last = kNone;
    const auto add = [&](std::size_t v) {
      if (last != kNone && x_of(v) == nodes_[last].x && y_of(v) == nodes_[last].y) return;
      last = append_after(v, last);
    };
    if ((area > 0) == counter_clockwise) {
      for (std::size_t v = begin; v < end; ++v) add(v);
    } else {
      for (std::size_t v = end; v-- > begin;) add(v);
    }
    if (last != first_node && same_place(nodes_[last], nodes_[next(last)])) {
      const Index dropped = last;
      last = prev(last);
      unlink(dropped);
    }
    if (!ring_size_at_least(last, 3)) {
      nodes_.resize(first_node);
      return kNone;
    }
    return last;
  }

  bool ring_size_at_least(Index start, std::size_t count) const {
    Index p = start;
    for (std::size_t seen = 1; seen < count; ++seen) {
      p = next(p);
      if (p == start) return false;
    }
    return true;
  }

  // Every hole becomes part of the outline through a bridge from its rightmost vertex to a
  // vertex it sees to its right. Holes are joined from right to left, so each hole's bridge can
  // end on the outline or on a hole already joined.
  Index join_holes(Index outline, std::span<const std::size_t> hole_indices) {
    std::vector<Index> holes;
    for (std::size_t k = 0; k < hole_indices.size(); ++k) {
      const std::size_t begin = std::min(hole_indices[k], vertex_count_);
      const std::size_t end =
          k + 1 < hole_indices.size() ? std::min(hole_indices[k + 1], vertex_count_) : vertex_count_;
      if (end <= begin) continue;
      const Index ring = link_ring(begin, end, false);
      if (ring != kNone) holes.push_back(rightmost(ring));
    }
    std::sort(holes.begin(), holes.end(), [this](Index a, Index b) {
      return nodes_[a].x > nodes_[b].x || (nodes_[a].x == nodes_[b].x && nodes_[a].y < nodes_[b].y);
    });
    for (const Index hole : holes) {
      const Index bridge = find_bridge(hole, outline);
      if (bridge == kNone) continue;
      connect(bridge, hole);
    }
    return outline;
  }

  Index rightmost(Index ring) const {
    Index best = ring;
    for (Index p = next(ring); p != ring; p = next(p)) {
      const Node& n = nodes_[p];
      const Node& b = nodes_[best];
      if (n.x > b.x || (n.x == b.x && n.y < b.y)) best = p;
    }
    return best;
  }

  // A vertex of the ring that the hole vertex m sees: the nearest edge hit by a ray from m
  // towards +x gives a first choice, and a reflex vertex inside the triangle between m, the hit
  // point and that choice, at the smallest angle to the ray, takes its place.
  Index find_bridge(Index m_idx, Index ring) {
    const Node m = nodes_[m_idx];
    double hit_x = std::numeric_limits<double>::infinity();
    Index hit_edge = kNone;
    Index p = ring;
    do {
      const Node& a = nodes_[p];
      const Node& b = nodes_[a.next];
      // In a counter-clockwise ring the boundary met first on the right runs upwards.
      if (a.y <= m.y && m.y <= b.y && a.y != b.y) {
        const double x = a.x + (m.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x >= m.x && x < hit_x) {
          hit_x = x;
          hit_edge = p;
        }
      }
      p = a.next;
    } while (p != ring);
    if (hit_edge == kNone) return kNone;

    const Node& a = nodes_[hit_edge];
    const Node& b = nodes_[a.next];
    Index chosen;
    if (hit_x == a.x && m.y == a.y) {
      chosen = hit_edge;
    } else if (hit_x == b.x && m.y == b.y) {
      chosen = a.next;
    } else {
      chosen = b.x > a.x ? a.next : hit_edge;
      const Node hit{hit_x, m.y, 0, 0, 0};
      const Node candidate = nodes_[chosen];
      // The triangle (m, hit, candidate) in counter-clockwise order.
      const bool hit_first = cross(m, hit, candidate) > 0;
      const Node& t1 = hit_first ? hit : candidate;
      const Node& t2 = hit_first ? candidate : hit;
      double best_dx = candidate.x - m.x;
      double best_dy = std::abs(candidate.y - m.y);
      p = ring;
      do {
        const Node& r = nodes_[p];
        if (r.x >= m.x && !same_place(r, candidate) && cross(nodes_[r.prev], r, nodes_[r.next]) < 0 &&
            in_triangle(m, t1, t2, r)) {
          const double dx = r.x - m.x;
          const double dy = std::abs(r.y - m.y);
          // Smaller angle to the ray: dy / dx below best_dy / best_dx; equal angles: nearer.
          const double lhs = dy * best_dx;
          const double rhs = best_dy * dx;
          if (lhs < rhs || (lhs == rhs && dx < best_dx)) {
            chosen = p;
            best_dx = dx;
            best_dy = dy;
          }
        }
        p = r.next;
      } while (p != ring);
    }
    return bridge_end_at(chosen, m, ring);
  }

  // Where bridges have doubled a vertex, the copy whose interior corner faces m takes the bridge.
  Index bridge_end_at(Index chosen, const Node& m, Index ring) const {
    const Node& place = nodes_[chosen];
    if (locally_inside(chosen, m)) return chosen;
    Index p = ring;
    do {
      if (p != chosen && same_place(nodes_[p], place) && locally_inside(p, m)) return p;
      p = nodes_[p].next;
    } while (p != ring);
    return chosen;
  }

  // Whether the direction from node i towards point q starts into the polygon's interior.
  bool locally_inside(Index i, const Node& q) const {
    const Node& a = nodes_[i];
    const Node& before = nodes_[a.prev];
    const Node& after = nodes_[a.next];
    if (cross(before, a, after) >= 0) return cross(a, after, q) >= 0 && cross(before, a, q) >= 0;
    return cross(a, after, q) >= 0 || cross(before, a, q) >= 0;
  }

  // Splits the ring along a diagonal from a to b: a goes straight to b, and copies of both close
  // the other side. Returns the copy of b, which lies in the second ring.
  Index connect(Index a, Index b) {
    const Index a2 = clone(a);
    const Index b2 = clone(b);
    const Index an = next(a);
    const Index bp = prev(b);
    at(a).next = b;
    at(b).prev = a;
    at(a2).next = an;
    at(an).prev = a2;
    at(b2).next = a2;
    at(a2).prev = b2;
    at(bp).next = b2;
    at(b2).prev = bp;
    return b2;
  }

  // A copy of node i, placed next to it on the z-order curve.
  Index clone(Index i) {
    const Index c = static_cast<Index>(nodes_.size());
    const Node original = nodes_[i];
    nodes_.push_back(original);
    Node& copy = nodes_[c];
    copy.prev = copy.next = c;
    if (indexed_) {
      copy.prev_z = i;
      copy.next_z = nodes_[i].next_z;
      if (copy.next_z != kNone) nodes_[copy.next_z].prev_z = c;
      nodes_[i].next_z = c;
    }
    return c;
  }

  void build_z_index(Index ring) {
    double min_x = nodes_[ring].x, max_x = min_x, min_y = nodes_[ring].y, max_y = min_y;
    Index p = ring;
    std::size_t count = 0;
    do {
      const Node& n = nodes_[p];
      min_x = std::min(min_x, n.x);
      max_x = std::max(max_x, n.x);
      min_y = std::min(min_y, n.y);
      max_y = std::max(max_y, n.y);
      p = n.next;
      ++count;
    } while (p != ring);
    const double extent = std::max(max_x - min_x, max_y - min_y);
    min_x_ = min_x;
    min_y_ = min_y;
    z_scale_ = extent > 0 ? 65535.0 / extent : 0.0;

    // Radix sort of (z, node) pairs, 8 bits a pass.
    std::vector<std::uint64_t> keys;
    keys.reserve(count);
    p = ring;
    do {
      Node& n = nodes_[p];
      n.z = z_order(n.x, n.y);
      keys.push_back((static_cast<std::uint64_t>(n.z) << 32) | p);
      p = n.next;
    } while (p != ring);
    std::vector<std::uint64_t> buffer(keys.size());
    for (int shift = 32; shift < 64; shift += 8) {
      std::size_t counts[257] = {};
      for (const std::uint64_t k : keys) ++counts[((k >> shift) & 0xFF) + 1];
      for (int b = 0; b < 256; ++b) counts[b + 1] += counts[b];
      for (const std::uint64_t k : keys) buffer[counts[(k >> shift) & 0xFF]++] = k;
      keys.swap(buffer);
    }
    Index before = kNone;
    for (const std::uint64_t k : keys) {
      const Index i = static_cast<Index>(k & 0xFFFFFFFFu);
      nodes_[i].prev_z = before;
      if (before != kNone) nodes_[before].next_z = i;
      before = i;
    }
    nodes_[before].next_z = kNone;
    indexed_ = true;
  }

  std::uint32_t z_order(double x, double y) const {
    const auto cell = [this](double v, double low) {
      const double scaled = (v - low) * z_scale_;
      return static_cast<std::uint32_t>(std::min(scaled, 65535.0));
    };
    return spread_bits(cell(x, min_x_)) | (spread_bits(cell(y, min_y_)) << 1);
  }

  // Whether node p keeps the triangle (a, b, c) from being an ear: it lies in the closed triangle
  // and is reflex or flat. A copy of a corner made by a bridge lies on the triangle but opens
  // away from it, so a vertex at a corner's place does not count.
  static bool blocks(const Node& a, const Node& b, const Node& c, const Node& p, const Node& p_prev,
                     const Node& p_next) {
    return in_triangle(a, b, c, p) && cross(p_prev, p, p_next) <= 0 && !same_place(p, a) &&
           !same_place(p, b) && !same_place(p, c);
  }

  bool is_ear(Index ear) const {
    const Node& b = nodes_[ear];
    const Node& a = nodes_[b.prev];
    const Node& c = nodes_[b.next];
    if (cross(a, b, c) <= 0) return false;
    const double min_x = std::min({a.x, b.x, c.x}), max_x = std::max({a.x, b.x, c.x});
    const double min_y = std::min({a.y, b.y, c.y}), max_y = std::max({a.y, b.y, c.y});
    for (Index i = c.next; i != b.prev;) {
      const Node& p = nodes_[i];
      if (p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y &&
          blocks(a, b, c, p, nodes_[p.prev], nodes_[p.next]))
        return false;
      i = p.next;
    }
    return true;
  }

  bool is_ear_indexed(Index ear) const {
    const Node& b = nodes_[ear];
    const Index ia = b.prev, ic = b.next;
    const Node& a = nodes_[ia];
    const Node& c = nodes_[ic];
    if (cross(a, b, c) <= 0) return false;
    const double min_x = std::min({a.x, b.x, c.x}), max_x = std::max({a.x, b.x, c.x});
    const double min_y = std::min({a.y, b.y, c.y}), max_y = std::max({a.y, b.y, c.y});
    const std::uint32_t min_z = z_order(min_x, min_y);
    const std::uint32_t max_z = z_order(max_x, max_y);
    const auto check = [&](Index i) {
      if (i == ia || i == ic) return false;
      const Node& p = nodes_[i];
      return p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y &&
             blocks(a, b, c, p, nodes_[p.prev], nodes_[p.next]);
    };
    for (Index i = b.prev_z; i != kNone && nodes_[i].z >= min_z; i = nodes_[i].prev_z)
      if (check(i)) return false;
    for (Index i = b.next_z; i != kNone && nodes_[i].z <= max_z; i = nodes_[i].next_z)
      if (check(i)) return false;
    return true;
  }

  void emit(Index a, Index b, Index c) {
    triangles_.push_back(nodes_[a].vertex);
    triangles_.push_back(nodes_[b].vertex);
    triangles_.push_back(nodes_[c].vertex);
  }

  // Cuts ears until the ring is used up. When a whole round finds none, repeated and flat
  // vertices are dropped; when that does not help either, the ring is split along a diagonal.
  void clip_ears(Index ear) {
    Index stop = ear;
    bool cleaned = false;
    while (prev(ear) != next(ear)) {
      const Index a = prev(ear);
      const Index c = next(ear);
      if (indexed_ ? is_ear_indexed(ear) : is_ear(ear)) {
        emit(a, ear, c);
        unlink(ear);
        // Going on past c rather than from it keeps the triangles from fanning out of one vertex.
        ear = next(c);
        stop = ear;
        cleaned = false;
        continue;
      }
      ear = c;
      if (ear != stop) continue;
      if (cleaned) {
        split_and_clip(ear);
        return;
      }
      ear = drop_flat_vertices(ear);
      if (ear == kNone) return;
      stop = ear;
      cleaned = true;
    }
  }

  // Removes vertices that repeat their successor or lie on a line with their neighbours; kNone
  // when fewer than three vertices remain.
  Index drop_flat_vertices(Index start) {
    Index p = start;
    Index end = start;
    while (true) {
      if (prev(p) == next(p)) return kNone;
      const Index n = next(p);
      if (same_place(nodes_[p], nodes_[n]) || cross(nodes_[prev(p)], nodes_[p], nodes_[n]) == 0) {
        const Index before = prev(p);
        unlink(p);
        p = end = before;
        continue;
      }
      p = n;
      if (p == end) return p;
    }
  }

  // Last resort for rings where no ear is found: any diagonal that stays inside splits the ring
  // in two, and each part is clipped on its own.
  void split_and_clip(Index start) {
    Index a = start;
    do {
      for (Index b = next(next(a)); b != prev(a); b = next(b)) {
        if (is_valid_diagonal(a, b)) {
          const Index c = connect(a, b);
          clip_ears(a);
          clip_ears(c);
          return;
        }
      }
      a = next(a);
    } while (a != start);
  }

  bool is_valid_diagonal(Index ia, Index ib) const {
    const Node& a = nodes_[ia];
    const Node& b = nodes_[ib];
    if (same_place(a, b) || !locally_inside(ia, b) || !locally_inside(ib, a)) return false;
    Index p = ia;
    do {
      const Index q = next(p);
      if (p != ia && q != ia && p != ib && q != ib && segments_cross(a, b, nodes_[p], nodes_[q]))
        return false;
      p = q;
    } while (p != ia);
    return midpoint_inside(ia, b);
  }

  static bool segments_cross(const Node& p1, const Node& q1, const Node& p2, const Node& q2) {
    const double d1 = cross(p1, q1, p2), d2 = cross(p1, q1, q2);
    const double d3 = cross(p2, q2, p1), d4 = cross(p2, q2, q1);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    const auto on_segment = [](const Node& s, const Node& e, const Node& p) {
      return std::min(s.x, e.x) <= p.x && p.x <= std::max(s.x, e.x) && std::min(s.y, e.y) <= p.y &&
             p.y <= std::max(s.y, e.y);
    };
    return (d1 == 0 && on_segment(p1, q1, p2) && !same_place(p2, p1) && !same_place(p2, q1)) ||
           (d2 == 0 && on_segment(p1, q1, q2) && !same_place(q2, p1) && !same_place(q2, q1));
  }

  bool midpoint_inside(Index ia, const Node& b) const {
    const Node& a = nodes_[ia];
    const double mx = (a.x + b.x) / 2;
    const double my = (a.y + b.y) / 2;
    bool inside = false;
    Index p = ia;
    do {
      const Node& s = nodes_[p];
      const Node& e = nodes_[s.next];
      if ((s.y > my) != (e.y > my) && mx < (e.x - s.x) * (my - s.y) / (e.y - s.y) + s.x) inside = !inside;
      p = s.next;
    } while (p != ia);
    return inside;
  }

  std::span<const double> flat_;
  std::size_t dim_;
  std::size_t vertex_count_;
  std::vector<Node> nodes_;
  std::vector<std::size_t> triangles_;
  bool indexed_ = false;
  double min_x_ = 0.0, min_y_ = 0.0, z_scale_ = 0.0;
};

}  // namespace

std::vector<std::size_t> ear_clip_polygon(std::span<const double> flat,
                                          std::span<const std::size_t> hole_indices, std::size_t dim) {
  if (dim < 2) throw std::invalid_argument("ear_clip_polygon needs at least two coordinates per vertex");
  if (flat.size() / dim >= kNone / 2) throw std::length_error("ear_clip_polygon: too many vertices");
  EarClipper clipper(flat, hole_indices, dim);
  return clipper.take_triangles();
}

}  // namespace quarvel_visualizer::visualization
