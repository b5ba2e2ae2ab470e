// Two-dimensional path arithmetic shared by the layers that draw outlines: reading SVG path data
// into flattened subpaths and writing them back, ellipse outlines, and lookups by length along a
// polyline. Coordinates are in whatever space the caller uses; only the given scales apply.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm_core::model::path_geom {

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point&) const = default;
};

// One flattened subpath. A closed one joins back to its first point; that segment is implied.
struct FlatPath {
  std::vector<Point> points;
  bool closed = false;
  bool operator==(const FlatPath&) const = default;
};

// A polyline ready for lookups by length: at least two points (a closed one repeats its first
// point at the end), `lengths[i]` the distance along it to `points[i]`, the total above 0.
struct MeasuredPath {
  std::vector<Point> points;
  std::vector<float> lengths;
  bool closed = false;
  bool operator==(const MeasuredPath&) const = default;
};

// A place on a path and its heading there (radians, atan2 of the direction).
struct PathPose {
  float x = 0;
  float y = 0;
  float angle = 0;
  bool operator==(const PathPose&) const = default;
};

enum class EllipseKind { full, arc };

// Reads SVG path data, storing every point times (sx, sy) and flattening curves to within
// `tolerance` (never finer than 0.05). Never fails: what cannot be read ends the reading and
// the subpaths read so far are kept. Subpaths of fewer than two points are dropped.
std::vector<FlatPath> parse_svg_path(std::string_view data, float sx, float sy, float tolerance);

// Appends the points of the cubic from p0 over handles p1, p2 to p3 (not p0 itself): between 1
// and 512 evenly spaced steps of the curve parameter, one per `tolerance` of control polygon.
void flatten_cubic(std::vector<Point>& out, Point p0, Point p1, Point p2, Point p3,
                   float tolerance);

// "M0.000 0.000 L1.000 0.000 Z" with every coordinate divided by the scale.
std::string to_svg_path(std::span<const FlatPath> paths, float sx, float sy);

// The outline of an ellipse (closed, starting at the bottom) or of an arc of `opening_degrees`
// centred on its top (open), with y growing downwards.
FlatPath ellipse(EllipseKind kind, float cx, float cy, float rx, float ry,
                 float opening_degrees = 360);

// None for fewer than two points or no length.
std::optional<MeasuredPath> measure(std::span<const Point> points, bool closed);

// The pose at length `s`: wrapped round a closed path, extrapolated past the ends of an open one.
PathPose point_at_length(const MeasuredPath& path, float s);

// Trim paths: the part of an outline from `start` to `end` (shares of its length, either way
// round), turned round by `offset`. Together, every subpath is cut by the same window; one by
// one, the subpaths are laid end to end and the window runs along them in turn, as a hand
// draws them. Pieces cut out are open; a subpath kept whole keeps its `closed` flag.
std::vector<FlatPath> trim(std::span<const FlatPath> paths, float start, float end, bool one_by_one,
                           float offset);
// One subpath inside the window a..b of its length (b >= a; a may lie outside 0..1): nothing,
// one piece, or two where the window passes the end of an open subpath (a closed one is walked
// on through its first point as one piece).
std::vector<FlatPath> trim_subpath(const FlatPath& path, float a, float b);
// The open piece between lengths lo and hi along the subpath (through its closing segment when
// it is closed).
FlatPath extract(const FlatPath& path, double lo, double hi);

}  // namespace qm_core::model::path_geom
