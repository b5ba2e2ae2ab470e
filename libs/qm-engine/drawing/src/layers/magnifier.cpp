/*
 * Builds what a magnifier clip adds to the scene: a privacy record for the glass and, when it
 * shows a chosen spot with its line on, quads that outline the spot and join it to the lens.
 * magnifier_layers settles the rectangle once, from the clip's box or the frame's cursor, and
 * hands it to both builders so that glass and line agree. The record is pushed before the quads.
 */
#include "layers/magnifier.hpp"

#include <algorithm>
#include <cmath>

#include "layers/layer_parts.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/engine/layers/frame_cursor.hpp"

namespace qm_engine::layers {

namespace clip = qm_core::model::clip;
using draw_list::PrivacyShape;
using draw_list::Shape;
using draw_list::Vec4;

PrivacyShape magnifier_lens_instance(const clip::Lens& lens, Vec4 rect, bool ellipse,
                                     float corner_radius, float rotation, float opacity, float e,
                                     float out_w, float out_h) {
  // Half the smaller side; a height that isn't a number leaves the width.
  const float o = (std::isnan(rect.w) ? rect.z : std::min(rect.z, rect.w)) / 2;
  auto unit = [](float x) { return std::clamp(x, 0.0f, 1.0f); };
  PrivacyShape p;
  p.words[0] = rect;
  p.words[1] = {ellipse ? 1.0f : 0.0f, corner_radius, rotation, opacity};
  // This word holds amount, pixelate and glass in the records of the shape code; a lens leaves
  // them at 0.
  p.words[2] = {0, 0, 0, 0};
  // The edge is a share of half the smaller side and at least 1 px: a 200 by 100 lens has o 50, so
  // an edge of 0.4 gives 20.
  p.words[3] = {std::clamp(lens.zoom, 1.0f, 4.0f), std::max(1.0f, o * unit(lens.edge)),
                unit(lens.refraction), unit(lens.dispersion)};
  p.words[4] = {unit(lens.reflection), unit(lens.highlight), lens.light_angle * 0.017453292f,
                unit(lens.shadow)};
  // With e 1, an o of 50 gives a ring of 3.75, while an o of 400 would give 30 and is held to 14.
  // The clamp needs e not to be negative; magnifier_layers passes a scale of at least 0.05 times
  // the unit.
  const float ring =
      lens.ring == clip::LensRing::none ? 0.0f : std::clamp(0.075f * o, 2 * e, 14 * e);
  const Vec4 source =
      lens.source ? Vec4{out_w * unit((*lens.source)[0]), out_h * unit((*lens.source)[1]), 0, 0}
                  : Vec4{-1, -1, 0, 0};
  p.words[5] = {unit(lens.frost), ring, source.x, source.y};
  // With e 1, o 50, a shadow and a ring of 3.75, the reach is 12 + 14.95 + 3.75 = 30.7 px.
  const float reach = (lens.shadow > 0 ? 12 * e + 0.299f * o : 2.0f) + ring;
  p.words[6] = {e, 1, reach, 0};
  p.words[7] = {1, 1, 1, 0};
  if (lens.tint)
    if (const auto rgb = qm_core::model::parse_hex_rgb8(lens.tint->color))
      p.words[7] = {(*rgb)[0], (*rgb)[1], (*rgb)[2], unit(lens.tint->amount)};
  return p;
}

namespace {

// How far the outline of a shape of half size (a, b), turned by `rotation`, lies from its centre
// in the direction (ux, uy).
float reach_along(float a, float b, bool ellipse, float rotation, float ux, float uy) {
  // The direction is turned into the shape's own axes, and abs is enough because both shapes are
  // symmetric. A box takes the side that is hit first: half sizes 10 and 5 along (0.6, 0.8) give
  // min(16.7, 6.25) = 6.25. A component near zero never meets its side and counts as infinitely
  // far.
  const float c = std::cos(rotation), s = std::sin(rotation);
  const float x = std::abs(ux * c + uy * s), y = std::abs(-ux * s + uy * c);
  if (ellipse) return 1 / std::sqrt((x / a) * (x / a) + (y / b) * (y / b));
  return std::min(x > 1e-6f ? a / x : INFINITY, y > 1e-6f ? b / y : INFINITY);
}

Shape outline(Vec4 rect, bool ellipse, float radius, float rotation, Vec4 colour, float width,
              float opacity) {
  Shape q;
  q.rect = rect;
  q.stroke = colour;
  q.shape = {ellipse ? 1.0f : 0.0f, radius, width, rotation};
  q.extra = {0, 0, 1, opacity};
  return q;
}

}  // namespace

std::vector<Shape> magnifier_ring(const clip::Lens& lens, Vec4 rect, bool ellipse,
                                  float corner_radius, float rotation, float opacity, float unit,
                                  float out_w, float out_h) {
  if (!lens.source || !lens.line) return {};
  const float z = std::min(std::max(lens.zoom, 1.0f), 4.0f);
  // The spot is the lens's size divided by the zoom: a 200 by 100 lens at zoom 2 outlines 100 by
  // 50.
  const float sw = rect.z / z, sh = rect.w / z;
  const float sx = out_w * std::clamp((*lens.source)[0], 0.0f, 1.0f);
  const float sy = out_h * std::clamp((*lens.source)[1], 0.0f, 1.0f);
  // u2 is the light line's width and u1 the dark margin on either side of it: at unit 1, a 5.5 px
  // dark line lies under a 2.5 px light one, so it shows on bright and dark pictures.
  const float u1 = std::max(1.5f * unit, 1.0f), u2 = std::max(2.5f * unit, 1.0f);
  const Vec4 dark{0, 0, 0, 0.28f}, light{1, 1, 1, 0.92f};
  const Vec4 region{sx - sw / 2, sy - sh / 2, sw, sh};
  std::vector<Shape> out = {
      outline(region, ellipse, corner_radius / z, rotation, dark, 2 * u1 + u2, opacity),
      outline(region, ellipse, corner_radius / z, rotation, light, u2, opacity)};
  const float lx = rect.x + rect.z / 2, ly = rect.y + rect.w / 2;
  const float dx = lx - sx, dy = ly - sy, distance = std::hypot(dx, dy);
  // With the centres this close there is no usable direction, and the division below could be by
  // zero.
  if (distance <= 1) return out;
  const float ux = dx / distance, uy = dy / distance;
  // Both are distances from the spot's centre: for circles 100 and 200 wide with centres 400
  // apart, the line runs from 50 to 300.
  const float from = reach_along(sw / 2, sh / 2, ellipse, rotation, ux, uy);
  const float to = distance - reach_along(rect.z / 2, rect.w / 2, ellipse, rotation, ux, uy);
  // Shapes that touch or overlap give a small or negative gap; the negated test also stops on NaN.
  if (!(to - from > 2 * unit)) return out;
  // A line quad runs across its box's width, through its middle.
  const float mx = sx + ux * (from + to) / 2, my = sy + uy * (from + to) / 2, length = to - from;
  auto line = [&](Vec4 colour, float width) {
    Shape q;
    q.rect = {mx - length / 2, my - width / 2, length, width};
    q.stroke = colour;
    q.shape = {4, 0, width, std::atan2(uy, ux)};
    q.extra = {0, 0, 1, opacity};
    return q;
  };
  out.push_back(line(dark, 2 * u1 + u2));
  out.push_back(line(light, u2));
  return out;
}

void magnifier_layers(const Ctx& c, const clip::ShapeContent& s, float corner_radius) {
  // The caller must have checked that `lens` is set, as shape_layers does.
  const clip::Lens& lens = *s.lens;
  const bool ellipse = s.shape == clip::ShapeKind::ellipse;
  const float unit = c.frame.unit, scale = c.placed.scale;
  Vec4 rect{c.box.x, c.box.y, c.box.w, c.box.h};
  // Kept on the recorded pointer, at its own size, while the frame shows one.
  if (lens.follow_cursor)
    if (const auto at = frame_cursor(); at && std::isfinite((*at)[0]) && std::isfinite((*at)[1])) {
      rect.x = (*at)[0] - rect.z / 2;
      rect.y = (*at)[1] - rect.w / 2;
    }
  const float radius = corner_radius * unit * scale;
  draw_list::scene_push_privacy(
      c.scene,
      magnifier_lens_instance(lens, rect, ellipse, radius, c.box.rotation, c.placed.opacity,
                              std::max(scale, 0.05f) * unit, c.frame.width, c.frame.height));
  for (const Shape& q : magnifier_ring(lens, rect, ellipse, radius, c.box.rotation,
                                       c.placed.opacity, unit, c.frame.width, c.frame.height))
    draw_list::scene_push_quad(c.scene, q, 0);
}

}  // namespace qm_engine::layers
