// Small pieces shape layers are made of when they become quads, sprites or SVG: a shape's
// trim at a time, paint as SVG attributes, gradient stops, the full-canvas gradient item, a soft
// box quad, the layer box without its scale, and the outline texts of stroke rings and
// scalloped sides. Numbers in path texts carry three digits after the point.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/layers/colors.hpp"
#include "qm/engine/layers/gradient_stops.hpp"

namespace qm_engine::layers {

// A colour text read as RGBA, all 0 when absent or unreadable.
Rgba optional_color_rgba(const std::optional<std::string>& color);

struct PaintStop {
  float at = 0;
  Rgba color{};
  bool operator==(const PaintStop&) const = default;
};
// The gradient's stops as colour texts; with fewer than two, its start colour at 0 and its end
// colour at 1.
std::vector<scene::TextStop> gradient_text_stops(const qm_core::model::clip::Gradient& gradient);
// Those stops read (positions clamped to 0..1, a colour that does not read transparent).
std::vector<PaintStop> gradient_stops(const qm_core::model::clip::Gradient& gradient);

struct TrimAt {
  float start = 0, end = 1, offset = 0;
  qm_core::model::clip::TrimOrder order = qm_core::model::clip::TrimOrder::together;
  bool operator==(const TrimAt&) const = default;
};
// The shape's trim with its keyed values; none when nothing trims or the whole outline shows.
std::optional<TrimAt> shape_trim_at(const std::optional<qm_core::model::clip::ShapeTrim>& trim,
                                    const qm_core::model::clip::AnimatedTransform& pose);

// ` fill="#RRGGBB" fill-opacity="0.500"`, ` fill="url(#id)" fill-opacity="…"` or ` fill="none"`.
std::string svg_paint_attrs(std::string_view name, const std::optional<Rgba>& paint,
                            std::optional<std::string_view> gradient_id);

// A filled path of the vector picture: a solid colour or a gradient over its box.
struct VectorGradient {
  std::vector<PaintStop> stops;
  bool radial = false;
  float angle = 0;                       // linear: radians
  std::array<float, 2> center{0.5f, 0.5f};  // radial, box fractions
  float radius = 0.71f;                  // radial, box fractions
  bool operator==(const VectorGradient&) const = default;
};
struct VectorPathItem {
  std::string path;
  std::variant<Rgba, VectorGradient> fill;
  float opacity = 1;
  std::optional<Rgba> stroke;
  bool operator==(const VectorPathItem&) const = default;
};
// The whole width x height canvas filled with the stops (solid for fewer than two).
VectorPathItem gradient_rect_item(const std::vector<PaintStop>& stops, bool radial, float width,
                                  float height, float angle);

// A soft rounded box (shadows and glows of boxes): the box moved by offset x factors.
draw_list::Shape soft_box_quad(const draw_list::Vec4& box, const Rgba& color,
                               std::array<float, 2> offset, std::array<float, 2> factors,
                               const std::array<float, 4>& corners, float radius, float rotation,
                               float blur, std::array<float, 2> tilt);

// The box's size divided by its scale, kept centred, grown by `margin` on every side.
draw_list::Vec4 unscaled_box(const draw_list::Vec4& box, float scale, float margin);

// One side of a scalloped (stamp-edged) rectangle as relative path text: bumps of radius r
// every `pitch`, `gap` apart, centred along a side of `length` in direction (dx, dy).
std::string scallop_side_path(float length, float dx, float dy, float gap, float pitch, float r);

// The ring a stroke covers round the shape's outline, as outer and inner outlines to fill
// even-odd.
std::string stroke_ring_path(const qm_core::model::clip::ShapeContent& shape, float width,
                             float height, float stroke_width,
                             qm_core::model::clip::StrokeAlign align);

}  // namespace qm_engine::layers
