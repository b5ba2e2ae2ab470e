// The baked vector document that the Lottie and SVG export builds and both writers read: layers
// of shapes and pictures, each with one sample per frame of its life for every animated
// property. Also known as the vector scene (VectorScene, VectorItem, BezierPath, VectorShadow
// are this header's VectorDoc, VectorShape, BezPath and LayerGlow).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm_engine::vector {

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

struct Colour {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Colour&) const = default;
};

// Vertices with absolute in- and out-control points, one of each per vertex. Segment k runs
// from vertex k over its out-control and the in-control of vertex k + 1; a closed path's
// closing edge is a straight line.
struct BezPath {
  std::vector<Vec2> vertices;
  std::vector<Vec2> in_controls;
  std::vector<Vec2> out_controls;
  bool closed = false;
  // A path whose controls lie on its vertices (straight edges).
  static BezPath from_polygon(const std::vector<Vec2>& points, bool closed);
  bool operator==(const BezPath&) const = default;
};

struct VectorGradientStop {
  float offset = 0, r = 0, g = 0, b = 0, a = 1;
  bool operator==(const VectorGradientStop&) const = default;
};

enum class GradientKind : std::uint8_t { Linear = 0, Radial = 1 };

struct VectorGradient {
  std::vector<VectorGradientStop> stops;
  GradientKind kind = GradientKind::Linear;
  Vec2 start;  // linear: start point; radial: centre
  Vec2 end;    // linear: end point; radial: the radii (rx, ry)
  bool operator==(const VectorGradient&) const = default;
};

struct TrimPath {
  float start = 0, end = 1, offset = 0;  // fractions of the outline length
  bool individual = false;               // each path trimmed on its own
  bool operator==(const TrimPath&) const = default;
};

struct ShapeClip {
  std::vector<BezPath> paths;
  bool inverted = false;
  bool operator==(const ShapeClip&) const = default;
};

struct RectGeometry {
  float width = 0, height = 0, radius = 0;
  bool operator==(const RectGeometry&) const = default;
};
struct EllipseGeometry {
  float width = 0, height = 0;
  bool operator==(const EllipseGeometry&) const = default;
};
struct PathsGeometry {
  std::vector<BezPath> paths;
  bool operator==(const PathsGeometry&) const = default;
};
// Centred on the layer origin.
using ShapeGeometry = std::variant<RectGeometry, EllipseGeometry, PathsGeometry>;

// A shape's paint: none, or a colour with alpha.
using ShapePaint = std::optional<Colour>;

struct VectorPicture {
  std::vector<std::uint8_t> png;
  float width = 0, height = 0;
  float x = 0, y = 0;  // top-left corner in layer pixels
  bool operator==(const VectorPicture&) const = default;
};

struct VectorPath {
  std::optional<VectorGradient> gradient;  // when present, the paint of fill and stroke
  std::optional<ShapeClip> clip;
  ShapeGeometry geometry;
  std::optional<TrimPath> trim;
  ShapePaint fill, stroke;
  float stroke_width = 0;
  bool follow_draw = false;  // the outline follows the layer's draw progress
  bool operator==(const VectorPath&) const = default;
};

using VectorShape = std::variant<VectorPicture, VectorPath>;

struct LayerGlow {
  Colour colour;
  float blur = 0;  // standard deviation, px
  float dx = 0, dy = 0;
  bool operator==(const LayerGlow&) const = default;
};

struct VectorLayer {
  std::string name;
  std::vector<VectorShape> shapes;  // bottom first
  // One sample per frame of the layer's life, from `start`.
  std::vector<Vec2> positions;
  std::vector<Vec2> scales;  // percent
  std::vector<float> rotations;  // degrees, clockwise on screen
  std::vector<float> opacities;  // percent
  std::vector<float> draw_progress;
  std::vector<float> wipe_progress;
  std::optional<float> wipe_angle;  // degrees; present for a wipe reveal
  std::optional<LayerGlow> glow;
  std::uint64_t start = 0, end = 0;  // first frame and the frame after the last
  float box_width = 0, box_height = 0;
  bool operator==(const VectorLayer&) const = default;
};

struct VectorDoc {
  std::vector<VectorLayer> layers;  // first at the bottom
  std::uint64_t frames = 0;         // F: tracks are read for frames 0..F
  float width = 0, height = 0;
  std::uint32_t fps = 30;
  bool operator==(const VectorDoc&) const = default;
};

// The sample of a position, scale, rotation or progress track at document frame i: held before
// the layer's start and after its last sample.
template <class T>
const T& track_at(const std::vector<T>& track, std::uint64_t start, std::uint64_t i) {
  const std::uint64_t k = i < start ? 0 : i - start;
  return track[k < track.size() ? k : track.size() - 1];
}
// Opacity at document frame i, 0..1: zero outside the layer's life.
float opacity_at(const VectorLayer& layer, std::uint64_t i);

}  // namespace qm_engine::vector
