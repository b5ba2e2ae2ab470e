// Point lists computed from a few numbers, shared by shape combining, ellipse and arc paths, a
// clip's transformed outline, mask animation and path morphing. Each is a pure function that
// returns a new list in index order; an empty input gives an empty list.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "qm/core/model/mask/mask.hpp"
#include "qm/core/model/path_geom.hpp"

namespace qm_core::model::geometry {

struct BoxPoint {
  double x = 0;
  double y = 0;
  bool operator==(const BoxPoint&) const = default;
};

// A point of an outline with an optional control handle; an absent handle stays absent.
struct OutlineVertex {
  std::optional<path_geom::Point> handle;
  path_geom::Point point;
  bool operator==(const OutlineVertex&) const = default;
};

// Vertices of a polygon (or, with `star`, a star whose odd vertices sit at the inner ratio,
// clamped to 0.05..1) in a w x h box, for indices [first, last): the first at the top centre,
// running clockwise on screen. Callers pass n >= 3.
std::vector<BoxPoint> polygon_vertices(std::size_t n, bool star, double inner_ratio, double w,
                                       double h, std::size_t first, std::size_t last);

// Points of an elliptical arc: index i at angle a0 + (a1 - a0) * i / n, for [first, last).
std::vector<path_geom::Point> arc_points(float a0, float a1, std::size_t n, float cx, float cy,
                                         float rx, float ry, std::size_t first, std::size_t last);

// Each point and present handle stretched horizontally by `scale` about the centre and turned by
// `degrees` about the stretched centre.
std::vector<OutlineVertex> outline_vertices_transformed(std::span<const OutlineVertex> outline,
                                                        float scale, float cx, float cy,
                                                        float degrees);

// Each point and present handle as ((x - ox) / w, (y - oy) / h).
std::vector<OutlineVertex> outline_vertices_normalised(std::span<const OutlineVertex> outline,
                                                       float ox, float oy, float w, float h);

// Points paired by position from `first` until either list ends, every field moved from a to b.
std::vector<mask::MaskPoint> mask_vertices_lerp(std::span<const mask::MaskPoint> a,
                                                std::span<const mask::MaskPoint> b, float t,
                                                std::size_t first = 0);

// The distance between each consecutive pair: n points give n - 1 lengths.
std::vector<float> segment_lengths(std::span<const path_geom::Point> points);

// ring[(k + offset) mod n] for k in [first, last), or ring[(n - k + offset) mod n] reversed.
// An empty ring gives an empty list.
std::vector<path_geom::Point> ring_points(std::span<const path_geom::Point> ring,
                                          std::size_t offset, bool reverse, std::size_t first,
                                          std::size_t last);

}  // namespace qm_core::model::geometry
