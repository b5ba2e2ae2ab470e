// Path steps of the vector export: asterisk spokes, flattening curves into point lists, and a
// letter's contours as clean outlines, joined by a polygon union under the non-zero rule, so
// overlapping contours (a glyph built from parts, a
// stroke crossing a bowl) become one outline with its holes and draw no seams or inner strokes.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "qm/engine/vector/vector_doc.hpp"

namespace qm_engine::vector {

// The spokes of an asterisk of `n` spokes and radius `r`, for spoke indices first .. end − 1,
// appended to `out`: spoke i is a straight open path from 12 % of the radius to the radius at
// the angle i × 2π ÷ n, clockwise from straight up (y downwards), about the centre.
void spoke_paths(std::uint64_t n, float r, std::uint64_t first, std::uint64_t end,
                 std::vector<BezPath>& out);

// The paths moved into an item's own units: every vertex and control point becomes
// ((x − cx) ÷ s, (y − cy) ÷ s); `closed` is kept.
std::vector<BezPath> paths_to_unit(std::span<const BezPath> paths, Vec2 centre, float s);

// Each path as a point list: its first vertex, then every segment (a closed path's last one back
// to the first vertex) cut into steps of the curve by how far its controls stray from the chord,
// at the given tolerance, between 2 and 32 steps for a curve and 1 for a straight segment.
// A path without vertices gives an empty list.
std::vector<std::vector<std::pair<double, double>>> flatten_paths(std::span<const BezPath> paths,
                                                                  float tolerance);

// The closed paths of one letter joined into outlines that neither cross nor overlap, filling the
// same area under the non-zero rule (outer outlines and their holes wound the other way). Paths
// that already don't overlap come back as they were, curves kept; open paths are left out of the
// union and passed on unchanged.
std::vector<BezPath> merge_contours(std::span<const BezPath> paths, float tolerance);

// Signed area of a point list (shoelace; positive when wound clockwise with y downwards).
double signed_area(const std::vector<std::pair<double, double>>& points);

}  // namespace qm_engine::vector
