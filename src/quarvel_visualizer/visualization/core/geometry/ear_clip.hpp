#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace quarvel_visualizer::visualization {

// Triangulates a polygon with holes by ear clipping, the holes joined to the outline by bridge
// edges first.
//
// `flat` holds `dim` coordinates per vertex (x and y first, further ones are ignored): the
// outline's vertices, then every hole ring's, ring after ring. `hole_indices` holds the vertex
// number at which each hole ring starts, ascending; equal entries (or one equal to the vertex
// count) stand for empty rings.
//
// Returns vertex numbers, three per triangle, each triangle counter-clockwise with x right and
// y up, whatever the windings of the rings given. Only input vertices are named; repeated and
// collinear vertices may be left out. An outline with fewer than three distinct points or no
// area gives no triangles; hole rings of one or two points are accepted and cut nothing. Rings
// that cross themselves get triangles where ears, the crossings of neighbouring edges and
// diagonals inside allow, and the rest is left out, with no more work than mapbox's earcut
// spends on them (bench/earcut_compare.py measures both).
//
// Throws std::invalid_argument when `dim` is below 2.
std::vector<std::size_t> ear_clip_polygon(std::span<const double> flat,
                                          std::span<const std::size_t> hole_indices, std::size_t dim = 2);

}  // namespace quarvel_visualizer::visualization
