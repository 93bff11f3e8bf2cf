#include "quarvel_visualizer/visualization/core/geometry/ear_clip.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ranges>
#include <stdexcept>

namespace quarvel_visualizer::visualization {

namespace {

using Index = std::uint32_t;
constexpr Index kNone = std::numeric_limits<Index>::max();

// Polygons of more vertices than this look for vertices inside a candidate ear through a z-order
// curve index; for fewer a plain walk around the ring is cheaper than building the index.
constexpr std::size_t kIndexedRingSize = 64;

// One vertex of a ring, linked to its neighbours in the ring. Once the index is built, the
// reflex vertices (the only ones that can keep a triangle from being an ear) are also linked
// along the z-order curve; every other vertex points to the nearest of them on either side,
// which may have left the list since (then its own pointers lead on).
struct Node {
  double x;
  double y;
  Index vertex;
  Index prev;
  Index next;
  Index prev_z;  // set with the index
  Index next_z;
  std::uint32_t z;
  bool listed;   // in the z-ordered list of reflex vertices
  bool removed;  // no longer in any ring
};

// The nodes of one triangulation. Small polygons, by far the most common, keep them inline and
// need no allocation; larger ones move to the heap. Nodes are addressed by number only, so moving
// them is safe.
class NodePool {
 public:
  std::size_t size() const { return size_; }
  Node& operator[](std::size_t i) { return data_[i]; }
  const Node& operator[](std::size_t i) const { return data_[i]; }

  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    std::vector<Node> larger(capacity);
    std::copy(data_, data_ + size_, larger.begin());
    heap_.swap(larger);
    data_ = heap_.data();
    capacity_ = capacity;
  }

  // A new node with its fields unset, to be filled in place.
  Node& add() {
    if (size_ == capacity_) reserve(2 * capacity_);
    return data_[size_++];
  }

  // Room for `count` new nodes after the present ones, to be filled in place and then kept
  // with `shrink_to`.
  Node* extend(std::size_t count) {
    reserve(size_ + count);
    Node* first = data_ + size_;
    size_ += count;
    return first;
  }

  void shrink_to(std::size_t size) { size_ = size; }

  // Takes `nodes` as the whole content.
  void adopt(std::vector<Node>&& nodes) {
    const std::size_t count = nodes.size();
    const std::size_t capacity = nodes.capacity();
    nodes.resize(capacity);
    heap_ = std::move(nodes);
    data_ = heap_.data();
    size_ = count;
    capacity_ = capacity;
  }

 private:
  static constexpr std::size_t kInline = 32;
  Node inline_[kInline];
  std::vector<Node> heap_;
  Node* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = kInline;
};

// Twice the signed area of the triangle (a, b, c): positive when it turns counter-clockwise.
inline double cross(const Node& a, const Node& b, const Node& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

inline bool same_place(const Node& a, const Node& b) {
  return a.x == b.x && a.y == b.y;
}

// The closed triangle (a, b, c), taken counter-clockwise. The three tests are combined without
// branching: their outcomes are hard to predict.
inline bool in_triangle(const Node& a, const Node& b, const Node& c, const Node& p) {
  return (cross(a, b, p) >= 0) & (cross(b, c, p) >= 0) & (cross(c, a, p) >= 0);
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
  EarClipper(std::span<const double> flat, std::span<const std::size_t> hole_indices, std::size_t dim,
             std::size_t vertex_count)
      : flat_(flat), dim_(dim), vertex_count_(vertex_count) {
    nodes_.reserve(vertex_count_ + 2 * hole_indices.size());
    const std::size_t outline_end =
        hole_indices.empty() ? vertex_count_ : std::min(hole_indices[0], vertex_count_);
    Index outline = link_ring(0, outline_end, true);
    if (outline == kNone) return;
    outline = join_holes(outline, hole_indices);
    if (nodes_.size() > kIndexedRingSize) outline = build_z_index(outline);
    list_reflex_vertices();
    // However rings are split later, a ring of m vertices gives at most m - 2 triangles, and
    // each split adds two vertices and one ring: the vertex count bounds the triangle count.
    triangles_.resize(3 * nodes_.size());
    if (reflex_head_ == kNone && !bridged_) {
      fan(outline);
    } else {
      clip_rings(outline);
    }
    triangles_.resize(emitted_);
  }

  std::vector<std::size_t> take_triangles() { return std::move(triangles_); }

 private:
  Node& at(Index i) { return nodes_[i]; }
  Index next(Index i) const { return nodes_[i].next; }
  Index prev(Index i) const { return nodes_[i].prev; }
  double x_of(std::size_t v) const { return flat_[v * dim_]; }
  double y_of(std::size_t v) const { return flat_[v * dim_ + 1]; }

  void unlink(Index i) {
    Node& node = nodes_[i];
    nodes_[node.prev].next = node.next;
    nodes_[node.next].prev = node.prev;
    node.removed = true;
    if (node.listed) unlist(i);
  }

  void unlist(Index i) {
    Node& node = nodes_[i];
    node.listed = false;
    if (node.prev_z == kNone) reflex_head_ = node.next_z;
    if (node.prev_z != kNone) nodes_[node.prev_z].next_z = node.next_z;
    if (node.next_z != kNone) nodes_[node.next_z].prev_z = node.prev_z;
  }

  // Cutting an ear only narrows the corners beside it, so a reflex vertex may turn convex but
  // never the other way round.
  void refresh_listing(Index i) {
    const Node& node = nodes_[i];
    if (node.listed && cross(nodes_[node.prev], node, nodes_[node.next]) > 0) unlist(i);
  }

  Index listed_before(Index i) {
    Index w = nodes_[i].prev_z;
    while (w != kNone && !nodes_[w].listed) w = nodes_[w].prev_z;
    nodes_[i].prev_z = w;
    return w;
  }

  Index listed_after(Index i) {
    Index w = nodes_[i].next_z;
    while (w != kNone && !nodes_[w].listed) w = nodes_[w].next_z;
    nodes_[i].next_z = w;
    return w;
  }

  // Lists the reflex and flat vertices, in `order` (z order once the index is built), and points
  // every vertex at its listed neighbours. Removed nodes in `order` are passed over.
  template <class Order>
  void link_reflex_vertices(const Order& order) {
    Index last = kNone;
    reflex_head_ = kNone;
    for (const Index i : order) {
      Node& n = nodes_[i];
      if (n.removed) continue;
      n.listed = cross(nodes_[n.prev], n, nodes_[n.next]) <= 0;
      n.prev_z = last;
      if (!n.listed) continue;
      if (last == kNone) {
        reflex_head_ = i;
      } else {
        nodes_[last].next_z = i;
      }
      last = i;
    }
    if (last != kNone) nodes_[last].next_z = kNone;
    if (!indexed_) return;
    // Along the curve, convex vertices need their listed neighbour on the far side as well.
    last = kNone;
    for (auto it = std::ranges::rbegin(order); it != std::ranges::rend(order); ++it) {
      Node& n = nodes_[*it];
      if (n.removed) continue;
      n.next_z = last;
      if (n.listed) last = *it;
    }
  }

  // The first listing, over every node: node numbers follow the z order once the index is built.
  void list_reflex_vertices() {
    link_reflex_vertices(std::views::iota(Index{0}, static_cast<Index>(nodes_.size())));
  }

  // Lists the reflex vertices of one ring anew, once its corners may have turned reflex: after
  // vertices were dropped or cut off other than as ears, and for each part of a split ring. The
  // copies a split makes stand after the z-ordered nodes, so the ring is sorted along the curve.
  void relist(Index ring) {
    ring_order_.clear();
    Index p = ring;
    do {
      ring_order_.push_back(p);
      p = next(p);
    } while (p != ring);
    if (indexed_) {
      sort_keys_.clear();
      for (const Index i : ring_order_)
        sort_keys_.push_back((static_cast<std::uint64_t>(nodes_[i].z) << 32) | i);
      std::sort(sort_keys_.begin(), sort_keys_.end());
      for (std::size_t k = 0; k < sort_keys_.size(); ++k) ring_order_[k] = static_cast<Index>(sort_keys_[k]);
    }
    link_reflex_vertices(ring_order_);
  }

  // Links the input vertices [begin, end) into a ring that runs counter-clockwise for the
  // outline and clockwise for a hole, without consecutive repeats. No ring (kNone) when fewer
  // than three distinct points or no area remain. The ring is linked in input order while its
  // area is summed, and turned round afterwards when it runs the wrong way.
  Index link_ring(std::size_t begin, std::size_t end, bool counter_clockwise) {
    if (end < begin + 3) return kNone;
    const Index first = static_cast<Index>(nodes_.size());
    Node* const ring = nodes_.extend(end - begin);
    const double* point = flat_.data() + begin * dim_;
    double area = 0.0;
    double last_x = point[0];
    double last_y = point[1];
    Index kept = 0;
    for (std::size_t v = begin; v < end; ++v, point += dim_) {
      const double x = point[0];
      const double y = point[1];
      if (v > begin && x == last_x && y == last_y) continue;
      area += (last_x - x) * (y + last_y);
      Node& node = ring[kept];
      node.x = x;
      node.y = y;
      node.vertex = static_cast<Index>(v);
      node.prev = first + kept - 1;
      node.next = first + kept + 1;
      node.listed = node.removed = false;
      ++kept;
      last_x = x;
      last_y = y;
    }
    nodes_.shrink_to(first + kept);
    Index last = static_cast<Index>(nodes_.size() - 1);
    area += (nodes_[last].x - nodes_[first].x) * (nodes_[first].y + nodes_[last].y);
    if (last > first && same_place(nodes_[last], nodes_[first])) nodes_.shrink_to(last--);
    if (last < first + 2 || area == 0.0 || !std::isfinite(area)) {
      nodes_.shrink_to(first);
      return kNone;
    }
    nodes_[first].prev = last;
    nodes_[last].next = first;
    if ((area > 0) != counter_clockwise) {
      for (Index i = first; i <= last; ++i) std::swap(nodes_[i].prev, nodes_[i].next);
    }
    return last;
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
      if (bridge == kNone) {
        // A hole outside the outline takes no part.
        Index p = hole;
        do {
          nodes_[p].removed = true;
          p = next(p);
        } while (p != hole);
        continue;
      }
      connect(bridge, hole);
      bridged_ = true;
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
      Node hit{};
      hit.x = hit_x;
      hit.y = m.y;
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

  Index clone(Index i) {
    const Index c = static_cast<Index>(nodes_.size());
    const Node original = nodes_[i];
    nodes_.add() = original;
    Node& copy = nodes_[c];
    copy.prev = copy.next = c;
    copy.listed = false;
    return c;
  }

  // Returns the ring's node under its new number.
  Index build_z_index(Index ring) {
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
    // The nodes are stored anew in curve order, so that walking the curve reads memory in order.
    std::vector<Index> new_index(nodes_.size(), kNone);
    for (std::size_t k = 0; k < keys.size(); ++k) new_index[keys[k] & 0xFFFFFFFFu] = static_cast<Index>(k);
    std::vector<Node> sorted;
    sorted.reserve(nodes_.size() + 16);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      Node n = nodes_[keys[k] & 0xFFFFFFFFu];
      n.prev = new_index[n.prev];
      n.next = new_index[n.next];
      sorted.push_back(n);
    }
    nodes_.adopt(std::move(sorted));
    indexed_ = true;
    return new_index[ring];
  }

  std::uint32_t z_order(double x, double y) const {
    const auto cell = [this](double v, double low) {
      const double scaled = (v - low) * z_scale_;
      return static_cast<std::uint32_t>(std::min(scaled, 65535.0));
    };
    return spread_bits(cell(x, min_x_)) | (spread_bits(cell(y, min_y_)) << 1);
  }

  // Whether the listed (reflex or flat) vertex p keeps the triangle (a, b, c) from being an ear:
  // it lies in the closed triangle. A copy of a corner that a bridge made lies on the triangle
  // but opens away from it, so it does not count; a repeated input point does, since the ring
  // may pass it on both sides of a part that has been cut down to nothing.
  static bool blocks(const Node& a, const Node& b, const Node& c, const Node& p) {
    return in_triangle(a, b, c, p) && p.vertex != a.vertex && p.vertex != b.vertex && p.vertex != c.vertex;
  }

  bool is_ear(Index ear) const {
    const Index ia = nodes_[ear].prev, ic = nodes_[ear].next;
    const Node& b = nodes_[ear];
    const Node& a = nodes_[ia];
    const Node& c = nodes_[ic];
    if (cross(a, b, c) <= 0) return false;
    for (Index i = reflex_head_; i != kNone; i = nodes_[i].next_z) {
      if (i != ia && i != ic && blocks(a, b, c, nodes_[i])) return false;
    }
    return true;
  }

  bool is_ear_indexed(Index ear) {
    const Index ia = nodes_[ear].prev, ic = nodes_[ear].next;
    const Node& b = nodes_[ear];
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
      return p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y && blocks(a, b, c, p);
    };
    // Both ways along the curve at once: a vertex that blocks lies near the ear more often than
    // not, on either side.
    Index down = listed_before(ear);
    Index up = listed_after(ear);
    while (down != kNone && up != kNone && nodes_[down].z >= min_z && nodes_[up].z <= max_z) {
      if (check(down) || check(up)) return false;
      down = nodes_[down].prev_z;
      up = nodes_[up].next_z;
    }
    for (; down != kNone && nodes_[down].z >= min_z; down = nodes_[down].prev_z)
      if (check(down)) return false;
    for (; up != kNone && nodes_[up].z <= max_z; up = nodes_[up].next_z)
      if (check(up)) return false;
    return true;
  }

  void emit(Index a, Index b, Index c) {
    std::size_t* out = triangles_.data() + emitted_;
    out[0] = nodes_[a].vertex;
    out[1] = nodes_[b].vertex;
    out[2] = nodes_[c].vertex;
    emitted_ += 3;
  }

  // A triangle cut off where a ring crosses itself may run either way; one of no area is left out.
  void emit_counter_clockwise(Index a, Index b, Index c) {
    const double turn = cross(nodes_[a], nodes_[b], nodes_[c]);
    if (turn > 0) emit(a, b, c);
    if (turn < 0) emit(a, c, b);
  }

  // A ring without reflex or flat vertices is convex: every fan triangle is an ear. The test of
  // each triangle only matters for outlines that wind round more than once.
  void fan(Index start) {
    for (Index p = next(start); next(p) != start; p = next(p)) {
      if (cross(nodes_[start], nodes_[p], nodes_[next(p)]) > 0) emit(start, p, next(p));
    }
  }

  // Clips the outline, and then every part that splitting leaves, one after the other: a ring
  // of garbage may split many times over, deeper than a call stack should go.
  void clip_rings(Index outline) {
    clip_ears(outline);
    while (!pending_rings_.empty()) {
      const Index ring = pending_rings_.back();
      pending_rings_.pop_back();
      relist(ring);
      clip_ears(ring);
    }
  }

  // Cuts ears until the ring is used up. Each whole round that finds none takes the next remedy,
  // as mapbox's earcut does: first repeated and flat vertices are dropped, then
  // crossings of neighbouring edges are cut off, then the ring is split along a diagonal into
  // parts that start afresh; a ring without a diagonal inside is given up. The remedies are not
  // taken again for the same ring, which bounds the work on outlines that cross themselves.
  void clip_ears(Index ear) {
    enum class Remedy { DropFlat, CureCrossings, Split };
    Remedy remedy = Remedy::DropFlat;
    Index stop = ear;
    while (prev(ear) != next(ear)) {
      const Index a = prev(ear);
      const Index c = next(ear);
      if (indexed_ ? is_ear_indexed(ear) : is_ear(ear)) {
        emit(a, ear, c);
        unlink(ear);
        refresh_listing(a);
        refresh_listing(c);
        // Going on past c rather than from it keeps the triangles from fanning out of one vertex.
        ear = next(c);
        stop = ear;
        continue;
      }
      ear = c;
      if (ear != stop) continue;
      switch (remedy) {
        case Remedy::DropFlat:
          ear = drop_flat_vertices(ear);
          remedy = Remedy::CureCrossings;
          break;
        case Remedy::CureCrossings:
          ear = cure_local_crossings(ear);
          remedy = Remedy::Split;
          break;
        case Remedy::Split:
          split(ear);
          return;
      }
      if (ear == kNone) return;
      relist(ear);
      stop = ear;
    }
  }

  // Where an edge crosses the edge after next (a-p against q-b for the run a, p, q, b), the two
  // vertices between are cut off with a triangle and a joins b directly. Then repeated and flat
  // vertices are dropped. Returns a vertex of what is left, kNone when fewer than three remain.
  Index cure_local_crossings(Index start) {
    Index p = start;
    do {
      if (prev(p) == next(p)) return kNone;
      const Index a = prev(p);
      const Index q = next(p);
      const Index b = next(q);
      if (!same_place(nodes_[a], nodes_[b]) && segments_cross(nodes_[a], nodes_[p], nodes_[q], nodes_[b]) &&
          locally_inside(a, nodes_[b]) && locally_inside(b, nodes_[a])) {
        emit_counter_clockwise(a, p, b);
        unlink(q);
        unlink(p);
        p = start = b;
      }
      p = next(p);
    } while (p != start);
    return drop_flat_vertices(p);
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

  // Last resort for rings where no ear is found: the first diagonal that stays inside splits
  // the ring in two, and each part is clipped on its own later.
  void split(Index start) {
    Index a = start;
    do {
      for (Index b = next(next(a)); b != prev(a); b = next(b)) {
        if (nodes_[a].vertex != nodes_[b].vertex && is_valid_diagonal(a, b)) {
          const Index c = connect(a, b);
          pending_rings_.push_back(c);
          pending_rings_.push_back(a);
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
  NodePool nodes_;
  std::vector<std::size_t> triangles_;
  std::size_t emitted_ = 0;
  bool bridged_ = false;
  bool indexed_ = false;
  std::vector<Index> pending_rings_;  // parts of split rings still to be clipped
  std::vector<Index> ring_order_;     // working lists of `relist`
  std::vector<std::uint64_t> sort_keys_;
  Index reflex_head_ = kNone;
  double min_x_ = 0.0, min_y_ = 0.0, z_scale_ = 0.0;
};

}  // namespace

std::vector<std::size_t> ear_clip_polygon(std::span<const double> flat,
                                          std::span<const std::size_t> hole_indices, std::size_t dim) {
  if (dim < 2) throw std::invalid_argument("ear_clip_polygon needs at least two coordinates per vertex");
  // Plane coordinates, the one case in practice, take no division.
  const std::size_t vertex_count = dim == 2 ? flat.size() / 2 : flat.size() / dim;
  if (vertex_count >= kNone / 2) throw std::length_error("ear_clip_polygon: too many vertices");
  EarClipper clipper(flat, hole_indices, dim, vertex_count);
  return clipper.take_triangles();
}

}  // namespace quarvel_visualizer::visualization
