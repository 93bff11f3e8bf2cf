#include "quarvel_visualizer/visualization/core/geometry/area.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#include "quarvel_visualizer/visualization/core/geometry/ear_clip.hpp"

namespace quarvel_visualizer::visualization {

namespace {

PlanRing mirrored(std::span<const PlanPoint> points) {
  PlanRing ring(points.size());
  std::ranges::transform(points, ring.begin(), [](const PlanPoint& p) { return PlanPoint{-p[0], p[1]}; });
  return ring;
}

// The smallest and the largest of a value over the points, each the first of equal ones (which
// tells -0.0 from 0.0).
template <class Value>
std::pair<double, double> first_extremes(std::span<const PlanPoint> points, const Value& value_of) {
  double low = value_of(points.front());
  double high = low;
  for (const PlanPoint& p : points) {
    const double v = value_of(p);
    if (v < low) low = v;
    if (v > high) high = v;
  }
  return {low, high};
}

// The top of a sloped prism: one plane through the outline, rising by |rise| / |run| along the
// slope direction across the outline's extent.
class SlopedTop {
 public:
  SlopedTop(std::span<const PlanPoint> verts, double rise_v, double run_v, double rotation, double z_offset,
            double thickness)
      : rise_v_(rise_v), run_v_(run_v), z_offset_(z_offset), thickness_(thickness) {
    const auto [min_x, max_x] = first_extremes(verts, [](const PlanPoint& p) { return p[0]; });
    const auto [min_y, max_y] = first_extremes(verts, [](const PlanPoint& p) { return p[1]; });
    cx_ = (min_x + max_x) / 2;
    cy_ = (min_y + max_y) / 2;
    const double rot = -rotation;
    dx_ = std::cos(rot);
    dy_ = std::sin(rot);
    const auto [min_p, max_p] =
        first_extremes(verts, [this](const PlanPoint& p) { return projection(p[0], p[1]); });
    min_p_ = min_p;
    span_ = max_p - min_p;
    slope_h_ = (span_ * std::fabs(rise_v_)) / std::fabs(run_v_);
    asc_ = (rise_v_ > 0 && run_v_ > 0) || (rise_v_ < 0 && run_v_ < 0);
  }

  double calc_z(double x, double y) const {
    const double proj = projection(x, y);
    const double prog = span_ > 0 ? (proj - min_p_) / span_ : 0.0;
    const double h_chg = ((span_ * prog) * std::fabs(rise_v_)) / std::fabs(run_v_);
    return (z_offset_ + thickness_) + (asc_ ? h_chg : slope_h_ - h_chg);
  }

 private:
  double projection(double x, double y) const { return (x - cx_) * dx_ + (y - cy_) * dy_; }

  double rise_v_, run_v_, z_offset_, thickness_;
  double cx_ = 0.0, cy_ = 0.0, dx_ = 0.0, dy_ = 0.0;
  double min_p_ = 0.0, span_ = 0.0, slope_h_ = 0.0;
  bool asc_ = false;
};

template <class Height>
VertexRing lifted(std::span<const PlanPoint> points, const Height& height) {
  VertexRing ring(points.size());
  std::ranges::transform(points, ring.begin(), [&height](const PlanPoint& p) {
    return Vertex{p[0], p[1], height(p[0], p[1])};
  });
  return ring;
}

// The hole rings that have both a bottom and a top ring.
std::size_t paired_hole_count(std::span<const VertexRing> bot_holes, std::span<const VertexRing> top_holes) {
  return std::min(bot_holes.size(), top_holes.size());
}

// The rings of one cap of a prism and where they stand in its combined vertex list.
struct CapRings {
  std::span<const Vertex> outline;
  std::span<const VertexRing> holes;
  std::size_t outline_start;
  std::span<const std::size_t> hole_starts;

  // Exactly the same plan coordinates, bit for bit, ring for ring.
  bool same_plan_as(const CapRings& other) const {
    if (!same_plan(outline, other.outline) || holes.size() != other.holes.size()) return false;
    for (std::size_t k = 0; k < holes.size(); ++k) {
      if (!same_plan(holes[k], other.holes[k])) return false;
    }
    return true;
  }

  // The prism's vertex of each of the routine's vertex numbers (outline first, then hole after
  // hole).
  std::vector<std::size_t> positions() const {
    std::size_t points = outline.size();
    for (const VertexRing& hole : holes) points += hole.size();
    std::vector<std::size_t> table(points);
    std::size_t vid = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) table[vid++] = outline_start + i;
    for (std::size_t k = 0; k < holes.size(); ++k) {
      for (std::size_t i = 0; i < holes[k].size(); ++i) table[vid++] = hole_starts[k] + i;
    }
    return table;
  }

 private:
  static bool same_plan(std::span<const Vertex> a, std::span<const Vertex> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (std::bit_cast<std::uint64_t>(a[i][0]) != std::bit_cast<std::uint64_t>(b[i][0]) ||
          std::bit_cast<std::uint64_t>(a[i][1]) != std::bit_cast<std::uint64_t>(b[i][1]))
        return false;
    }
    return true;
  }
};

// The routine's triangles of one cap over the plan (x, y) of its rings; none for an outline of
// fewer than three points.
std::vector<std::size_t> cap_triangles(const CapRings& cap) {
  if (cap.outline.size() < 3) return {};
  std::size_t points = cap.outline.size();
  for (const VertexRing& hole : cap.holes) points += hole.size();
  std::vector<double> flat;
  flat.reserve(2 * points);
  std::vector<std::size_t> h_idx;
  h_idx.reserve(cap.holes.size());
  const auto add_plan = [&flat](std::span<const Vertex> ring) {
    for (const Vertex& v : ring) {
      flat.push_back(v[0]);
      flat.push_back(v[1]);
    }
  };
  add_plan(cap.outline);
  for (const VertexRing& hole : cap.holes) {
    h_idx.push_back(flat.size() / 2);
    add_plan(hole);
  }
  return ear_clip_polygon(flat, h_idx, 2);
}

// The cap's triangles as prism faces, each turned round for the top; the faces are written from
// `out` on, and the end of what was written is returned.
Face* write_cap(Face* out, const CapRings& cap, std::span<const std::size_t> tris, bool reverse) {
  if (tris.size() < 3) return out;
  const std::vector<std::size_t> table = cap.positions();
  // The routine names input vertices only; anything else would stand for the outline's start.
  const auto position_of = [&table, &cap](std::size_t vid) {
    return vid < table.size() ? table[vid] : cap.outline_start;
  };
  for (std::size_t i = 0; i + 2 < tris.size(); i += 3) {
    const std::size_t a = position_of(tris[i]), b = position_of(tris[i + 1]), c = position_of(tris[i + 2]);
    *out++ = reverse ? Face{c, b, a} : Face{a, b, c};
  }
  return out;
}

// Walls join the points that a bottom ring and its top ring both have: rings of different
// lengths never come from a prism, and walls over the longer one would name vertices that are
// not there.
std::size_t wall_points(std::span<const Vertex> bottom, std::span<const Vertex> top) {
  return std::min(bottom.size(), top.size());
}

// The wall triangles of one ring of m points: [bi, ti, tj], [bi, tj, bj] with `rising_first`,
// else [bi, bj, tj], [bi, tj, ti]; written like the caps.
Face* write_walls(Face* out, std::size_t m, std::size_t b_s, std::size_t t_s, bool rising_first) {
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t j = next_on_ring(i, m);
    const std::size_t bi = b_s + i, bj = b_s + j, ti = t_s + i, tj = t_s + j;
    if (rising_first) {
      *out++ = {bi, ti, tj};
      *out++ = {bi, tj, bj};
    } else {
      *out++ = {bi, bj, tj};
      *out++ = {bi, tj, ti};
    }
  }
  return out;
}

}  // namespace

PreparedVerts prep_verts(std::span<const PlanPoint> verts,
                         const std::optional<std::vector<PlanRing>>& holes) {
  PreparedVerts prepared{mirrored(verts), std::nullopt};
  if (holes && !holes->empty()) {
    std::vector<PlanRing>& rings = prepared.holes.emplace();
    rings.reserve(holes->size());
    for (const PlanRing& hole : *holes) rings.push_back(mirrored(hole));
  }
  return prepared;
}

AreaPrismVertices calc_area_mesh_verts(std::span<const PlanPoint> vertices, double thickness, double z_offset,
                                       const std::optional<std::vector<PlanRing>>& holes,
                                       std::optional<double> rise, std::optional<double> run,
                                       double rotation) {
  if (vertices.size() < 3) return {};
  const PreparedVerts prepared = prep_verts(vertices, holes);
  const SlopeValues slope = normalize_slope_values(rise, run);
  const std::span<const PlanRing> hole_rings =
      prepared.holes ? std::span<const PlanRing>(*prepared.holes) : std::span<const PlanRing>();

  AreaPrismVertices result;
  result.has_slope = slope.has_slope;
  const double z_bot = z_offset;
  const auto bottom = [z_bot](double, double) { return z_bot; };
  result.bot_verts = lifted(prepared.verts, bottom);
  result.bot_holes.reserve(hole_rings.size());
  result.top_holes.reserve(hole_rings.size());
  for (const PlanRing& hole : hole_rings) result.bot_holes.push_back(lifted(hole, bottom));

  if (slope.has_slope && *slope.rise != 0.0 && *slope.run != 0.0) {
    const SlopedTop top(prepared.verts, *slope.rise, *slope.run, rotation, z_offset, thickness);
    const auto on_plane = [&top](double x, double y) { return top.calc_z(x, y); };
    result.top_verts = lifted(prepared.verts, on_plane);
    for (const PlanRing& hole : hole_rings) result.top_holes.push_back(lifted(hole, on_plane));
  } else {
    const double z_top = z_offset + thickness;
    const auto flat = [z_top](double, double) { return z_top; };
    result.top_verts = lifted(prepared.verts, flat);
    for (const PlanRing& hole : hole_rings) result.top_holes.push_back(lifted(hole, flat));
  }
  return result;
}

double calc_poly_orient(std::span<const Vertex> verts) {
  const std::size_t n = verts.size();
  if (n < 3) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vertex& a = verts[i];
    const Vertex& b = verts[next_on_ring(i, n)];
    sum += a[0] * b[1] - b[0] * a[1];
  }
  return sum / 2.0;
}

AreaFaces calc_area_faces(std::span<const Vertex> bot_verts, std::span<const Vertex> top_verts,
                          std::span<const VertexRing> bot_holes, std::span<const VertexRing> top_holes) {
  const std::size_t n = bot_verts.size();
  const std::size_t holes = paired_hole_count(bot_holes, top_holes);
  bot_holes = bot_holes.first(holes);
  top_holes = top_holes.first(holes);

  AreaFaces result;
  std::vector<Vertex>& all_v = result.all_v;
  std::vector<Face>& faces = result.faces;
  std::size_t hole_points = 0;
  for (std::size_t k = 0; k < holes; ++k) hole_points += bot_holes[k].size() + top_holes[k].size();
  all_v.reserve(n + top_verts.size() + hole_points);
  all_v.assign(bot_verts.begin(), bot_verts.end());
  all_v.insert(all_v.end(), top_verts.begin(), top_verts.end());
  const std::size_t b_start = 0;
  const std::size_t t_start = n;
  std::vector<std::size_t> h_b_starts, h_t_starts;
  h_b_starts.reserve(holes);
  h_t_starts.reserve(holes);
  for (std::size_t k = 0; k < holes; ++k) {
    h_b_starts.push_back(all_v.size());
    all_v.insert(all_v.end(), bot_holes[k].begin(), bot_holes[k].end());
    h_t_starts.push_back(all_v.size());
    all_v.insert(all_v.end(), top_holes[k].begin(), top_holes[k].end());
  }

  const CapRings bottom{bot_verts, bot_holes, b_start, h_b_starts};
  const CapRings top{top_verts, top_holes, t_start, h_t_starts};
  const std::vector<std::size_t> bottom_tris = cap_triangles(bottom);
  // A top over the very same plan points (every prism top, sloped or not) takes the bottom's
  // triangles: the routine would give the same ones again.
  const bool same_plan = top.same_plan_as(bottom);
  const std::vector<std::size_t> top_tris = same_plan ? std::vector<std::size_t>{} : cap_triangles(top);
  const std::vector<std::size_t>& top_source = same_plan ? bottom_tris : top_tris;
  std::size_t wall_count = wall_points(bot_verts, top_verts);
  for (std::size_t k = 0; k < holes; ++k) wall_count += wall_points(bot_holes[k], top_holes[k]);
  // Sized once and written in place: a prism has hundreds of faces.
  faces.resize((bottom_tris.size() / 3) + (top_source.size() / 3) + 2 * wall_count);

  Face* out = faces.data();
  out = write_cap(out, bottom, bottom_tris, false);
  out = write_cap(out, top, top_source, true);
  const bool is_ccw = calc_poly_orient(bot_verts) > 0;
  out = write_walls(out, wall_points(bot_verts, top_verts), b_start, t_start, is_ccw);
  for (std::size_t k = 0; k < holes; ++k) {
    const bool h_ccw = calc_poly_orient(bot_holes[k]) > 0;
    out = write_walls(out, wall_points(bot_holes[k], top_holes[k]), h_b_starts[k], h_t_starts[k], !h_ccw);
  }
  return result;
}

std::vector<Edge> get_area_mesh_edges(std::span<const Vertex> bot_verts,
                                      std::span<const VertexRing> bot_holes,
                                      std::span<const VertexRing> top_holes) {
  const std::size_t n = bot_verts.size();
  const std::size_t holes = paired_hole_count(bot_holes, top_holes);
  std::size_t ring_points = n;
  for (std::size_t k = 0; k < holes; ++k) ring_points += bot_holes[k].size();
  std::vector<Edge> edges(3 * ring_points);
  Edge* out = edges.data();
  const auto add_ring = [&out](std::size_t start, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) *out++ = {start + i, start + next_on_ring(i, count)};
  };
  const auto add_verticals = [&out](std::size_t bottom, std::size_t top, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) *out++ = {bottom + i, top + i};
  };
  add_ring(0, n);
  add_ring(n, n);
  add_verticals(0, n, n);
  std::size_t v_idx = 2 * n;
  for (std::size_t k = 0; k < holes; ++k) {
    const std::size_t h_n = bot_holes[k].size();
    const std::size_t hb_s = v_idx;
    const std::size_t ht_s = v_idx + h_n;
    add_ring(hb_s, h_n);
    add_ring(ht_s, h_n);
    add_verticals(hb_s, ht_s, h_n);
    v_idx = ht_s + h_n;
  }
  return edges;
}

}  // namespace quarvel_visualizer::visualization
