/*
 * Draws shape clips. shape_layers settles the paint for the time and then chooses: a lens or a
 * privacy shape is handed over and ends there, while dimming and background blur are pushed first
 * and the shape goes on top. A shape that one quad can express becomes a quad; the rest go through
 * path_route, which writes an SVG outline, flattens it, trims it and makes a sprite of it. Quads
 * carry lengths already multiplied by the clip's scale, whereas outlines are built in the unscaled
 * box and the sprite's pose scales them.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <fmt/format.h>

#include "layers/layer_parts.hpp"
#include "layers/magnifier.hpp"
#include "qm/core/model/path_geom.hpp"
#include "qm/engine/layers/colors.hpp"
#include "qm/engine/layers/shape_paint.hpp"

namespace qm_engine::layers {

namespace clip = qm_core::model::clip;
namespace geom = qm_core::model::path_geom;
using draw_list::Shape;
using draw_list::Vec4;

namespace {

Vec4 vec(const std::optional<Rgba>& c) {
  // A missing or unreadable colour becomes all zeros, so the tests on alpha treat it as not
  // painted.
  return c ? Vec4{(*c)[0], (*c)[1], (*c)[2], (*c)[3]} : Vec4{};
}
std::optional<Rgba> color_of(const std::optional<std::string>& t) {
  return t ? parse_hex_rgba(*t) : std::nullopt;
}

int quad_kind(clip::ShapeKind k) {
  switch (k) {
    case clip::ShapeKind::rectangle:
      return 0;
    case clip::ShapeKind::ellipse:
      return 1;
    case clip::ShapeKind::line:
      return 4;
    case clip::ShapeKind::arrow:
      return 5;
    case clip::ShapeKind::star:
      return 3;
    case clip::ShapeKind::polygon:
      return 2;
    case clip::ShapeKind::asterisk:
      return 6;
    default:
      // Kinds without a quad, such as path and scallop, are sent to path_route by this value.
      return -1;
  }
}

float corner_r(const clip::ShapeContent& s) {
  if (s.shape != clip::ShapeKind::rectangle) return 0;
  if (s.corners) {
    // The lens and the dim mask carry a single radius, so the largest corner stands for all four:
    // 4, 12, 8 and 0 give 12.
    float r = 0;
    for (float v : *s.corners) r = std::max(r, std::max(v, 0.0f));
    return r;
  }
  return s.corner_radius;
}

// Privacy pass record: rect; kind, corner radius, rotation, opacity; amount, pixelate, glass.
draw_list::PrivacyShape privacy_shape(const Ctx& c, bool ellipse, float radius, float amount,
                                      bool pixelate, bool glass) {
  draw_list::PrivacyShape p;
  p.words[0] = {c.box.x, c.box.y, c.box.w, c.box.h};
  p.words[1] = {ellipse ? 1.0f : 0.0f, radius, c.box.rotation, c.placed.opacity};
  p.words[2] = {amount, pixelate ? 1.0f : 0.0f, glass ? 1.0f : 0.0f, 0};
  return p;
}

std::string num(float v) { return fmt::format("{:.3f}", v); }

// Outline of the basic kinds in box px (w x h).
std::string shape_outline_path(const clip::ShapeContent& s, float w, float h, float radius) {
  std::string d;
  switch (s.shape) {
    case clip::ShapeKind::rectangle: {
      // Held to half the smaller side, so that neighbouring corners meet at most and don't cross.
      const float r = std::clamp(radius, 0.0f, std::min(w, h) / 2);
      return rounded_rect_path({0, 0, w, h}, {r, r, r, r, r, r, r, r}, false);
    }
    case clip::ShapeKind::ellipse:
      return geom::to_svg_path(std::span<const geom::FlatPath>(std::vector{geom::ellipse(
                                   geom::EllipseKind::full, w / 2, h / 2, w / 2, h / 2)}),
                               1, 1);
    case clip::ShapeKind::polygon:
    case clip::ShapeKind::star: {
      const int n = std::max<int>(s.sides, 3);
      const bool star = s.shape == clip::ShapeKind::star;
      // A star alternates outer and inner points: five sides give ten points 36 degrees apart, the
      // odd ones pulled in by `inner_ratio`. The quarter turn taken off the angle puts the first
      // point at the top.
      const int points = star ? 2 * n : n;
      for (int i = 0; i < points; ++i) {
        const float a = float(i) * 2 * float(M_PI) / float(points) - float(M_PI) / 2;
        const float k = star && i % 2 ? std::clamp(s.inner_ratio, 0.0f, 1.0f) : 1.0f;
        d += (i ? "L" : "M") + num(w / 2 + std::cos(a) * k * w / 2) + " " +
             num(h / 2 + std::sin(a) * k * h / 2) + " ";
      }
      return d + "Z";
    }
    case clip::ShapeKind::line:
    case clip::ShapeKind::arrow:
      d = "M0.000 " + num(h / 2) + " L" + num(w) + " " + num(h / 2);
      if (s.shape == clip::ShapeKind::arrow) {
        // The head fits the box's height and takes at most a quarter of its width: in a 100 by 40
        // box it is 20, running from 80 0 to the tip at 100 20 and back to 80 40.
        const float head = std::min(h / 2, w / 4);
        d += " M" + num(w - head) + " " + num(h / 2 - head) + " L" + num(w) + " " + num(h / 2) +
             " L" + num(w - head) + " " + num(h / 2 + head);
      }
      return d;
    case clip::ShapeKind::scallop:
      return scallop_path(s.sides, w, h, s.inner_ratio, 1);
    case clip::ShapeKind::asterisk:
      return asterisk_path(s.sides, w, h, s.inner_ratio, 0);
    default:
      return {};
  }
}

std::array<std::uint8_t, 4> bytes(const Vec4& c) {
  // Going through pack_rgba gives sprites the same clamping and rounding as other packed colours;
  // the lowest byte first means red, green, blue, alpha.
  const std::uint32_t p = pack_rgba({c.x, c.y, c.z, c.w});
  return {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16), std::uint8_t(p >> 24)};
}

void add_sprite(const Ctx& c, TextLayer l) {
  // The adjustment has to come before the push, which moves the layer away.
  c.adjust.apply_to_sprite(l);
  push_layer(c.scene, std::move(l), false);
}

// The quad shader draws a star of n points by its spikiness s (0: the regular polygon, 1:
// points meeting at the centre): its inner corners lie at sin(e - a) / sin(e) of the radius,
// a = pi / n, e = pi / m, m = 2 + s (n - 2). A star's `inner_ratio` is that share itself, so
// m = pi / atan2(sin a, cos a - ratio). A ratio past cos a puts the inner corners outside the
// polygon's sides, which no spikiness draws: none, and such a star takes the outline route.
std::optional<float> star_spikiness(int sides, float inner_ratio) {
  // For five points a is 36 degrees; a ratio of 0.5 gives atan2(0.588, 0.309), about 62.3 degrees,
  // so m is 2.89 and the spikiness 0.297. At least three sides also keeps n - 2 from being zero.
  const int n = std::max(sides, 3);
  const double a = M_PI / n;
  const double k = std::clamp(double(inner_ratio), 0.0, 1.0);
  // The small allowance lets a ratio of just cos a through; m may then fall a hair below 2, and
  // the clamp below brings it to 0.
  if (k > std::cos(a) + 1e-6) return std::nullopt;
  const double m = M_PI / std::atan2(std::sin(a), std::cos(a) - k);
  return float(std::clamp((m - 2) / (n - 2), 0.0, 1.0));
}

}  // namespace

// Draws one side of length L along (dx, dy) with as many half-circle notches of radius r, g apart,
// as fit in whole periods p. What is left is split between the two ends. L 100, g 4 and r 3 make p
// 10, so n is 9 and m is (100 - 54 - 32) / 2 = 7. The commands are relative, so the next side
// starts where this one stops.
std::string scallop_side_path(float L, float dx, float dy, float g, float p, float r) {
  const int n = int(std::max(std::floor((L - g) / p), 0.0f));
  if (!(n > 0)) return "l" + num(dx * L) + " " + num(dy * L);
  const float m = (L - 2 * r * float(n) - g * float(std::max(n - 1, 0))) / 2;
  std::string d = "l" + num(dx * m) + " " + num(dy * m);
  for (int i = 0; i < n; ++i) {
    if (i > 0) d += " l" + num(dx * g) + " " + num(dy * g);
    // With the sides walked clockwise, a sweep flag of 0 makes each half circle bite into the
    // shape.
    d += " a" + num(r) + " " + num(r) + " 0 0 0 " + num(dx * 2 * r) + " " + num(dy * 2 * r);
  }
  return d + " l" + num(dx * m) + " " + num(dy * m);
}

std::string perforated_rect_path(float w, float h, float size, float gap) {
  // `size` is a notch's diameter. The smallest radius of 0.5 keeps the period above zero, which
  // scallop_side_path divides by.
  const float r = std::max(size / 2, 0.5f), g = std::max(gap, 0.0f), period = g + 2 * r;
  std::string d = "M0 0";
  // Top, right, bottom, left: clockwise from the top-left corner with y pointing down, which the
  // notches' direction relies on.
  const std::array<std::array<float, 2>, 4> dirs{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
  for (int e = 0; e < 4; ++e)
    d += " " + scallop_side_path(e % 2 ? h : w, dirs[e][0], dirs[e][1], g, period, r);
  return d + " Z";
}

// Writes two outlines a stroke's width apart, the outer one first. For a 100 by 100 shape with a
// centred stroke of 10, half is 50, g is 0.2 and outer is 0.1, so the outlines come from boxes 110
// and 90 wide. Both run the same way round, so it takes an even-odd fill to leave the middle open.
std::string stroke_ring_path(const clip::ShapeContent& s, float w, float h, float stroke_width,
                             clip::StrokeAlign align) {
  const float half = std::max(std::min(w, h) / 2, 1.0f);
  const float g = stroke_width / half;
  const float outer = align == clip::StrokeAlign::inside   ? 0
                      : align == clip::StrokeAlign::center ? g / 2
                                                           : g;
  // The outline grown by o (a share of half the smaller side): the shape drawn in a box grown
  // by that much on every side, moved back over the shape's own box.
  auto at = [&](float o) {
    const float e = o * half;
    // The corner radius grows or shrinks with the box, which keeps the band even around rounded
    // corners; one that falls below zero is clamped by the rectangle's outline.
    const std::string d = shape_outline_path(s, std::max(w + 2 * e, 0.0f),
                                             std::max(h + 2 * e, 0.0f), s.corner_radius + e);
    auto paths = geom::parse_svg_path(d, 1, 1, 0.25f);
    for (auto& path : paths)
      for (auto& pt : path.points) {
        pt.x -= e;
        pt.y -= e;
      }
    return geom::to_svg_path(paths, 1, 1);
  };
  return at(outer) + " " + at(outer - g);
}

// Joins points spaced around the box's ellipse, starting at the top and going clockwise, with one
// arc each. Fewer than three bumps count as three.
std::string scallop_path(int bumps, float w, float h, float depth, float outward) {
  const int n = std::max(bumps, 3);
  const float c = std::clamp(depth, 0.05f, 1.0f);
  auto point = [&](int i) {
    const float a = -float(M_PI) / 2 + float(i) * 2 * float(M_PI) / float(n);
    return std::array<float, 2>{w / 2 + std::cos(a) * w / 2, h / 2 + std::sin(a) * h / 2};
  };
  std::string d = "M" + num(point(0)[0]) + " " + num(point(0)[1]);
  for (int i = 1; i <= n; ++i) {
    const auto a = point(i - 1), b = point(i);
    // A smaller depth gives a smaller radius: a rounder, deeper bump (a half circle at 0.05).
    const float r = std::hypot(b[0] - a[0], b[1] - a[1]) / 2 / std::clamp(1.05f - c, 0.05f, 1.0f);
    // Points that fall together, as in a box without size, or a radius that isn't a number give an
    // empty path instead of a broken arc.
    if (!(r > 0)) return {};
    // On a clockwise walk a sweep flag of 1 bulges the arc outwards and 0 inwards.
    d += " A" + num(r) + " " + num(r) + " 0 0 " + (outward >= 0 ? "1 " : "0 ") + num(b[0]) + " " +
         num(b[1]);
  }
  return d + " Z";
}

std::string asterisk_path(int spokes, float w, float h, float inner_ratio, float shorter) {
  const int n = std::max(spokes, 3);
  const float st = std::clamp(inner_ratio, 0.0f, 0.95f);
  // Every second spoke may end early: an inner ratio of 0.2 with `shorter` 0.5 ends it at 1 - 0.8
  // * 0.5 = 0.6. The lower limit keeps a short spoke a little longer than its own start.
  const float short_end = std::max(1 - (1 - st) * std::clamp(shorter, 0.0f, 1.0f), st + 0.02f);
  std::string d;
  for (int i = 0; i < n; ++i) {
    const float a = float(i) * 2 * float(M_PI) / float(n), end = i % 2 ? short_end : 1.0f;
    auto point = [&](float r) {
      return num(w / 2 + r * std::sin(a) * w / 2) + " " + num(h / 2 - r * std::cos(a) * h / 2);
    };
    // Each spoke is an open line of its own, so an asterisk shows only through its stroke.
    d += "M" + point(st) + "L" + point(end);
  }
  return d;
}

namespace {

// Draws the shape as a path sprite, and a second sprite when chosen sides have a border. The steps
// depend on their order: the outline is flattened before it is moved and trimmed, and the sprite's
// box is grown only after that, so a trim never counts the stroke's margin.
void path_route(const Ctx& c, const clip::ShapeContent& s, const Vec4& fill, const Vec4& fill2,
                const Vec4& stroke, bool gradient, float gradient_angle, bool radial) {
  const float unit = c.frame.unit, sc = std::max(c.placed.scale, 0.001f);
  // The layer box already holds the clip's scale, so dividing by it gives back the unscaled box;
  // the lower limits avoid dividing by zero and an empty box.
  const float bw = std::max(c.box.w / sc, 1.0f), bh = std::max(c.box.h / sc, 1.0f);
  std::string outline;
  float sx = 1, sy = 1, ox = 0, oy = 0;
  if (s.shape == clip::ShapeKind::path) {
    auto keyed = clip::path_at(c.clip, c.local);
    // A path keyed at this time wins over the fixed one; with neither, the outline is empty and
    // nothing is drawn.
    outline = keyed && !keyed->empty() ? *keyed : s.path.value_or("");
    const auto vb = s.view_box.value_or(std::array<float, 4>{0, 0, 100, 100});
    // The two axes scale on their own, so the drawing is stretched to the box: a 50 by 50 view box
    // in a 200 by 100 box gives sx 4 and sy 2.
    sx = bw / std::max(vb[2], 0.001f);
    sy = bh / std::max(vb[3], 0.001f);
    ox = vb[0];
    oy = vb[1];
  } else if (s.shape == clip::ShapeKind::rectangle && s.perforation) {
    outline = perforated_rect_path(bw, bh, s.perforation->size * unit, s.perforation->gap * unit);
  } else if (s.shape == clip::ShapeKind::asterisk && s.spokes) {
    outline = asterisk_path(s.sides, bw, bh, s.inner_ratio, s.spokes->vary);
  } else if (s.shape == clip::ShapeKind::rectangle && s.corners) {
    const auto& k = *s.corners;
    auto r = [&](int i) { return std::max(k[i], 0.0f) * unit; };
    outline =
        rounded_rect_path({0, 0, bw, bh}, {r(0), r(0), r(1), r(1), r(2), r(2), r(3), r(3)}, false);
  } else {
    outline = shape_outline_path(s, bw, bh, s.corner_radius * unit);
  }
  // Flatten at box scale, move the view box origin to 0, then trim or draw on.
  auto paths = geom::parse_svg_path(outline, sx, sy, 0.75f);
  for (auto& p : paths)
    for (auto& pt : p.points) {
      // The points are already scaled by now, so the view box's origin has to be scaled too before
      // it is taken off.
      pt.x -= ox * sx;
      pt.y -= oy * sy;
    }
  bool trimmed = false;
  // A morph between keyed paths or a draw-on in progress is a new drawing every frame.
  bool animated = s.shape == clip::ShapeKind::path && c.clip.path_keys.size() > 1;
  std::optional<std::array<float, 3>> window;
  bool one_by_one = false;
  const bool keyed_trim = c.placed.trim_start || c.placed.trim_end || c.placed.trim_offset;
  if (s.trim || keyed_trim) {
    trimmed = true;
    // A fixed trim gives the same drawing in every frame; only keyed trim values make it change.
    animated = animated || keyed_trim;
    if (const auto t = shape_trim_at(s.trim, c.placed)) {
      window = std::array<float, 3>{t->start, t->end, t->offset};
      one_by_one = t->order == clip::TrimOrder::one_by_one;
    }
  } else {
    // Drawing on along the path suits shapes made of lines alone; a filled shape would be cut
    // across its area, so it relies on the layer's `reveal` instead.
    const bool outline_only = s.shape == clip::ShapeKind::line ||
                              s.shape == clip::ShapeKind::arrow ||
                              s.shape == clip::ShapeKind::asterisk || fill.w <= 0;
    // A progress of 0.25 keeps the first quarter of the path; from 0.999 on the path is left
    // whole, so the finished drawing doesn't count as animated.
    if (outline_only && !gradient && c.placed.progress < 0.999f)
      window = std::array<float, 3>{0, std::clamp(c.placed.progress, 0.0f, 1.0f), 0};
  }
  if (window) {
    if (!trimmed) animated = true;
    paths = geom::trim(paths, (*window)[0], (*window)[1], one_by_one, (*window)[2]);
  }
  const std::string data = geom::to_svg_path(paths, 1, 1);
  // A trim can leave nothing, and then no sprite is added.
  if (paths.empty() || data.empty()) return;

  const float sw = s.stroke_width * unit;
  // The margin the sprite's box gets on every side for the stroke: a centred stroke of 6 px needs
  // 3.
  const float grow = s.stroke_style.align == clip::StrokeAlign::inside   ? 0
                     : s.stroke_style.align == clip::StrokeAlign::center ? sw / 2
                                                                         : sw;
  TextLayer l = placed_sprite(c);
  // The box moves back by the same margin it grows by, so the shape itself stays in place;
  // `box_origin` tells the sprite that the path still starts at 0, 0.
  l.position = {l.position[0] - grow, l.position[1] - grow};
  l.size = {bw + 2 * grow, bh + 2 * grow};
  sprite::PathSprite p;
  p.path_data = data;
  p.box_origin = {-grow, -grow};
  p.box_size = {bw + 2 * grow, bh + 2 * grow};
  // The picture is made at the size it has on screen, while the path stays in unscaled box units.
  // Stroke width and dashes are therefore multiplied by the scale below.
  p.width = std::uint32_t(std::ceil(l.size[0] * std::max(c.placed.scale, 0.0f)));
  p.height = std::uint32_t(std::ceil(l.size[1] * std::max(c.placed.scale, 0.0f)));
  p.fill_color = bytes(fill);
  if (gradient) p.fill_color_end = bytes(fill2);
  p.gradient_angle = gradient_angle;
  p.radial = radial;
  // From two stops on, the full list is passed as well as the two end colours; the shift of 0
  // leaves the positions where they are, held to 0 to 1.
  if (s.gradient && s.gradient->stops.size() >= 2) {
    for (const auto& st : scene::shifted_stops(gradient_text_stops(*s.gradient), 0))
      p.stops.push_back({st.position, scene::stop_bytes(st)});
    if (s.gradient->center) p.radial_center = *s.gradient->center;
    if (s.gradient->size) p.radial_radius = *s.gradient->size;
  }
  p.stroke_color = bytes(stroke);
  // The whole box, grown by the stroke, is the sprite; strokes are drawn centred on the path.
  p.stroke_width = s.stroke_sides ? 0 : sw * std::max(c.placed.scale, 0.0f);
  p.stroke_align = sprite::StrokeAlign::Center;
  if (s.stroke_style.join) p.stroke_join = sprite::StrokeJoin(std::uint8_t(*s.stroke_style.join));
  if (s.stroke_style.cap) p.stroke_cap = sprite::StrokeCap(std::uint8_t(*s.stroke_style.cap));
  if (s.stroke_style.dash)
    p.dash = std::array<float, 2>{
        float(s.stroke_style.dash->first) * unit * std::max(c.placed.scale, 0.0f),
        float(s.stroke_style.dash->second) * unit * std::max(c.placed.scale, 0.0f)};
  p.animated = animated;
  p.return_buffers = animated;
  l.source = PathSource{std::move(p)};
  // What a trim has left is shown whole, so progress doesn't hide part of it a second time.
  l.reveal = trimmed ? 1.0f : c.placed.progress;
  if (s.shadow)
    if (auto sh = shadow_style(*s.shadow, unit))
      l.drop_shadow =
          DropShadow{{sh->rgb[0], sh->rgb[1], sh->rgb[2], sh->opacity}, sh->offset, sh->blur};
  add_sprite(c, l);

  // A border on chosen sides: the band between an outer and an inner rounded outline.
  if (!s.stroke_sides || stroke.w <= 0 || s.shape != clip::ShapeKind::rectangle) return;
  const float t = s.stroke_style.align == clip::StrokeAlign::inside   ? 0
                  : s.stroke_style.align == clip::StrokeAlign::center ? 0.5f
                                                                      : 1.0f;
  std::array<float, 4> outs{}, ins{};
  float most = 0;
  // Each side's width is split at the shape's edge: a centred side of 8 px puts 4 outside and 4
  // inside. `most` is the widest outer part and serves as one margin all round, so the band's box
  // stays centred on the shape.
  for (int i = 0; i < 4; ++i) {
    const float side = std::max((*s.stroke_sides)[i], 0.0f) * unit;
    outs[i] = t * side;
    ins[i] = side - outs[i];
    most = std::max(most, outs[i]);
  }
  std::array<float, 4> radii;
  for (int i = 0; i < 4; ++i) radii[i] = (s.corners ? (*s.corners)[i] : s.corner_radius) * unit;
  TextLayer band = placed_sprite(c);
  band.position = {band.position[0] - most, band.position[1] - most};
  band.size = {bw + 2 * most, bh + 2 * most};
  sprite::PathSprite b;
  b.path_data = rounded_ring_path(bw, bh, radii, outs, ins);
  b.box_origin = {-most, -most};
  b.box_size = band.size;
  b.width = std::uint32_t(std::ceil(band.size[0] * std::max(c.placed.scale, 0.0f)));
  b.height = std::uint32_t(std::ceil(band.size[1] * std::max(c.placed.scale, 0.0f)));
  // The band is an area filled with the stroke's colour; the first sprite has a stroke width of 0
  // for such shapes, so the border isn't drawn twice.
  b.fill_color = bytes(stroke);
  band.source = PathSource{std::move(b)};
  add_sprite(c, band);
}

}  // namespace

// The shape's paint at this time: a keyed gradient angle, and a keyed hue turn of every colour.
clip::ShapeContent shape_paint_at(const clip::ShapeContent& content, const Placed& pose) {
  // Works on a copy, so the clip's own colours stay as they are and a turn doesn't build up from
  // frame to frame.
  clip::ShapeContent s = content;
  if (s.gradient && pose.gradient_angle) s.gradient->angle = *pose.gradient_angle;
  // A turn too small to see leaves the texts as they were written, without a trip through bytes.
  if (pose.gradient_hue && std::fabs(*pose.gradient_hue) > 0.001f) {
    const float turn = *pose.gradient_hue;
    for (auto* c : {&s.fill, &s.stroke})
      if (*c) **c = hue_turned_color(**c, turn);
    if (s.gradient) {
      s.gradient->from = hue_turned_color(s.gradient->from, turn);
      s.gradient->to = hue_turned_color(s.gradient->to, turn);
      for (auto& stop : s.gradient->stops) stop.color = hue_turned_color(stop.color, turn);
    }
  }
  return s;
}

void shape_layers(const Ctx& c, const clip::ShapeContent& content) {
  const clip::ShapeContent s = shape_paint_at(content, c.placed);
  const float unit = c.frame.unit, sc = c.placed.scale;
  const bool ellipse = s.shape == clip::ShapeKind::ellipse;
  const float r = corner_r(s);
  // A lens takes over the whole shape: dimming, fill, stroke and shadow are not drawn for it.
  if (s.lens) {
    magnifier_layers(c, s, r);
    return;
  }
  if (s.dim_outside > 0) {
    Shape q;
    q.rect = {0, 0, c.frame.width, c.frame.height};
    // The dimming fades with the clip: 0.6 at an opacity of 0.5 gives black at 0.3.
    q.fill = {0, 0, 0, std::min(1.0f, s.dim_outside * c.placed.opacity)};
    q.extra = {4, 0.5f, 1, 1};
    // The mask's box is given as centre and half size, unlike `rect`, which is a corner and a full
    // size.
    q.mask_box = {c.box.x + c.box.w / 2, c.box.y + c.box.h / 2, c.box.w / 2, c.box.h / 2};
    q.mask = {ellipse ? 30.0f : 29.0f, r * unit * sc, c.box.rotation, 1};
    draw_list::scene_push_quad(c.scene, q, 0);
  }
  if (s.privacy) {
    // This record goes to the separate privacy list, not into the scene, and the shape's own paint
    // is skipped. An amount below 1 counts as 1.
    c.privacy.push_back(privacy_shape(c, ellipse, s.corner_radius * unit * sc,
                                      unit * std::max(s.privacy->amount, 1.0f), s.privacy->pixelate,
                                      false));
    return;
  }
  // Pushed before the shape's paint, so that a see-through fill lies over the blurred picture.
  if (s.background_blur > 0)
    draw_list::scene_push_privacy(c.scene, privacy_shape(c, ellipse, s.corner_radius * unit * sc,
                                                         s.background_blur * unit, false, true));

  Vec4 fill, fill2;
  float paint = 0, angle = 0, shift = c.placed.gradient_shift.value_or(0);
  bool radial = false;
  if (s.gradient) {
    const clip::Gradient& g = *s.gradient;
    // With two stops or more the outermost ones stand in for `from` and `to`, which are then not
    // read.
    const std::string& from = g.stops.size() >= 2 ? g.stops.front().color : g.from;
    const std::string& to = g.stops.size() >= 2 ? g.stops.back().color : g.to;
    radial = g.kind == clip::GradientKind::radial;
    paint = radial ? 2 : 1;
    fill = vec(parse_hex_rgba(from));
    fill2 = vec(parse_hex_rgba(to));
    angle = g.angle * 0.017453292f;
  } else {
    fill = vec(color_of(s.fill));
  }
  const Vec4 stroke = vec(color_of(s.stroke));
  const int kind = quad_kind(s.shape);
  const bool visible_stroke = stroke.w > 0 && s.stroke_width > 0;
  // Kinds other than a star get 0 here, so only a star can fail the test for a value below.
  const std::optional<float> spikiness = s.shape == clip::ShapeKind::star
                                             ? star_spikiness(s.sides, s.inner_ratio)
                                             : std::optional<float>(0.0f);
  // A quad has one corner radius, one plain stroke width and two gradient colours. Whatever needs
  // more takes the outline route: notches, varied spokes, separate corners or sides, a styled
  // stroke, a trim, or a gradient with stops, a centre or a size. Separate sides and stroke styles
  // matter only when there is a stroke, so without one the quad can still be used.
  const bool quads =
      kind >= 0 && spikiness && !(s.shape == clip::ShapeKind::rectangle && s.perforation) &&
      !(s.shape == clip::ShapeKind::asterisk && s.spokes) && !(s.stroke_sides && visible_stroke) &&
      !(s.shape == clip::ShapeKind::rectangle && s.corners) &&
      (s.stroke_style.is_default() || s.stroke_width == 0) && !s.trim && !c.placed.trim_start &&
      !c.placed.trim_end && !c.placed.trim_offset &&
      (!s.gradient || (s.gradient->stops.size() < 2 && !s.gradient->center && !s.gradient->size));
  if (!quads) {
    path_route(c, s, fill, fill2, stroke, s.gradient.has_value(), angle, radial);
    return;
  }
  Shape q;
  q.rect = {c.box.x, c.box.y, c.box.w, c.box.h};
  q.fill = fill;
  q.stroke = stroke;
  q.fill2 = fill2;
  // The quad's rectangle is already in scaled output px, so radius and stroke width need both the
  // unit and the clip's scale.
  q.shape = {float(kind), s.corner_radius * unit * sc, s.stroke_width * unit * sc, c.box.rotation};
  // The second value depends on the kind: a star's ratio has been turned into the shader's
  // spikiness, while other kinds pass theirs as it is.
  q.extra = {float(s.sides), s.shape == clip::ShapeKind::star ? *spikiness : s.inner_ratio,
             c.placed.progress, c.placed.opacity};
  q.fx = {paint, angle, c.box.tilt[0], c.box.tilt[1]};
  q.grad = {shift, 0, 0, 0};
  if (s.shadow)
    if (auto sh = shadow_style(*s.shadow, unit)) {
      // Copied before the adjustment, so that shadow and shape are each adjusted once. It is
      // pushed directly before its shape and at the same size: mirror_clip_layers knows a shadow
      // as a soft quad followed at once by one of equal size, so nothing may be pushed between the
      // two.
      Shape shadow = q;
      shadow.rect.x += sh->offset[0];
      shadow.rect.y += sh->offset[1];
      shadow.fill = {sh->rgb[0], sh->rgb[1], sh->rgb[2], sh->opacity};
      shadow.stroke = {};
      shadow.fill2 = {};
      shadow.fx = {3, sh->blur, q.fx.z, q.fx.w};
      c.adjust.apply_to_quad(shadow);
      draw_list::scene_push_quad(c.scene, shadow, 0);
    }
  c.adjust.apply_to_quad(q);
  draw_list::scene_push_quad(c.scene, q, 0);
}

}  // namespace qm_engine::layers
