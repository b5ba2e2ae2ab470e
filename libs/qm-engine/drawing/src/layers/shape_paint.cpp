/*
 * Turns clip colours, gradients, trims and boxes into the values that the drawing code uses: paint
 * stops, SVG attributes, vector paths and quads. Values a clip may leave out or make non-finite
 * are replaced here with fallbacks. A gradient's stops pass through gradient_text_stops and
 * gradient_stops, and gradient_rect_item can then fill a rectangle with the result. The functions
 * share no state and can be called in any order.
 */
#include "qm/engine/layers/shape_paint.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace qm_engine::layers {

namespace clip = qm_core::model::clip;

Rgba optional_color_rgba(const std::optional<std::string>& color) {
  if (!color) return {};
  return parse_hex_rgba(*color).value_or(Rgba{});
}

// With fewer than two stops, the from and to colours are used at 0 and 1, so a single listed stop
// is ignored.
std::vector<scene::TextStop> gradient_text_stops(const clip::Gradient& g) {
  if (g.stops.size() < 2) return {{g.from, 0.0f}, {g.to, 1.0f}};
  std::vector<scene::TextStop> out;
  out.reserve(g.stops.size());
  for (const auto& s : g.stops) out.emplace_back(s.color, s.at);
  return out;
}

std::vector<PaintStop> gradient_stops(const clip::Gradient& g) {
  std::vector<PaintStop> out;
  for (const auto& s : scene::shifted_stops(gradient_text_stops(g), 0))
    out.push_back({s.position, scene::stop_rgba(s)});
  return out;
}

// Animated values in the pose win over the trim, field by field, and nullopt means the whole
// outline is drawn.
std::optional<TrimAt> shape_trim_at(const std::optional<clip::ShapeTrim>& trim,
                                    const clip::AnimatedTransform& pose) {
  if (!trim && !pose.trim_start && !pose.trim_end && !pose.trim_offset) return std::nullopt;
  auto unit = [](float v, float bad) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : bad; };
  TrimAt t;
  t.start = unit(pose.trim_start.value_or(trim ? trim->start : 0.0f), 0);
  t.end = unit(pose.trim_end.value_or(trim ? trim->end : 1.0f), 1);
  // The gap is taken without sign, so 0 to 1 and 1 to 0 both count as untrimmed, and the offset is
  // then dropped too.
  if (std::fabs(t.end - t.start) >= 0.9999f) return std::nullopt;
  const float offset = pose.trim_offset.value_or(trim ? trim->offset : 0.0f);
  t.offset = std::isfinite(offset) ? offset : 0.0f;
  if (trim) t.order = trim->order;
  return t;
}

// A gradient takes the place of the colour, but the colour's alpha still sets the opacity.
std::string svg_paint_attrs(std::string_view name, const std::optional<Rgba>& paint,
                            std::optional<std::string_view> gradient_id) {
  if (!paint && !gradient_id) return fmt::format(" {}=\"none\"", name);
  const float alpha = paint ? (*paint)[3] : 1.0f;
  const float opacity = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 1.0f;
  const std::string value =
      gradient_id ? fmt::format("url(#{})", *gradient_id) : rgb_hex_text(*paint);
  return fmt::format(" {}=\"{}\" {}-opacity=\"{:.3f}\"", name, value, name, opacity);
}

VectorPathItem gradient_rect_item(const std::vector<PaintStop>& stops, bool radial, float width,
                                  float height, float angle) {
  auto side = [](float v) {
    // The cap of 1e9 keeps the rounded side within a 32-bit long, and the floor of 1 keeps the
    // rectangle from collapsing.
    return std::isfinite(v) ? std::max(std::lround(std::min(v, 1e9f)), 1L) : 1L;
  };
  VectorPathItem item;
  item.path = fmt::format("M0 0 H{} V{} H0 Z", side(width), side(height));
  if (stops.size() < 2) {
    item.fill = stops.empty() ? Rgba{0, 0, 0, 1} : stops.front().color;
  } else {
    VectorGradient g;
    g.stops = stops;
    g.radial = radial;
    g.angle = angle;
    item.fill = std::move(g);
  }
  return item;
}

draw_list::Shape soft_box_quad(const draw_list::Vec4& box, const Rgba& color,
                               std::array<float, 2> offset, std::array<float, 2> factors,
                               const std::array<float, 4>& corners, float radius, float rotation,
                               float blur, std::array<float, 2> tilt) {
  draw_list::Shape q;
  q.rect = {box.x + offset[0] * factors[0], box.y + offset[1] * factors[1], box.z, box.w};
  q.fill = {color[0], color[1], color[2], color[3]};
  q.shape = {0, radius, 0, rotation};
  q.extra = {4, 0.5f, 1, 1};
  q.fx = {3, blur, tilt[0], tilt[1]};
  q.corners = {corners[0], corners[1], corners[2], corners[3]};
  return q;
}

// Undoes scale s about the box's centre, then grows each side by d. For box {0, 0, 100, 40}, s = 2
// and d = 5, the size becomes 50 by 20 and the result is {20, 5, 60, 30}.
draw_list::Vec4 unscaled_box(const draw_list::Vec4& box, float s, float d) {
  const float k = std::isfinite(s) ? std::max(s, 0.001f) : 1.0f;
  const float w = box.z / k, h = box.w / k;
  return {box.x + box.z / 2 - w / 2 - d, box.y + box.w / 2 - h / 2 - d, w + 2 * d, h + 2 * d};
}

}  // namespace qm_engine::layers
