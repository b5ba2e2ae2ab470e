/*
 * Turns a clip's text content into layers in the scene for one moment in time. text_layers plans
 * the background box, pushes its quad if there is one, and then pushes the text, or two words at
 * once while a Cycle effect is changing. For each text layer, spec_for builds the request to the
 * text renderer and text_sprite wraps it in a placed layer with shadow, warp and word animation.
 * Lengths from the clip are multiplied by the frame's unit on the way. Colours that can't be read
 * mostly drop the part they belong to, while the text itself falls back to white.
 */
#include <algorithm>
#include <cmath>

#include "layers/layer_parts.hpp"
#include "qm/engine/layers/colors.hpp"
#include "qm/engine/layers/gradient_stops.hpp"
#include "qm/engine/layers/text_effects.hpp"
#include "qm/engine/layers/word_animation.hpp"

namespace qm_engine::layers {

namespace clip = qm_core::model::clip;
namespace te = qm_core::model::clip::text_effect;
using draw_list::Shape;

namespace {

// Unpacks the packed colour from its lowest byte up, so the byte order here must match pack_rgba.
text::Rgba rgba_bytes(const Rgba& c) {
  const std::uint32_t p = pack_rgba(c);
  return {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16), std::uint8_t(p >> 24)};
}

// Holds either quad_color, for one quad behind the whole text, or per_word, for boxes that the
// text renderer draws, and never both. The padding and radius already include the frame's unit,
// but the corners do not.
struct BoxPlan {
  std::optional<Rgba> quad_color;
  float pad_x = 0, pad_y = 0, radius = 0;
  std::array<float, 4> corners{};
  std::optional<text::TextBox> per_word;
};

// A background goes first, then box_color, then the dark default for captions. The first one
// present decides alone: if its colour can't be read there is no box, even on a caption.
BoxPlan plan_box(const Ctx& c, const clip::TextContent& t) {
  BoxPlan b;
  const float u = c.frame.unit;
  if (t.background) {
    const auto& bg = *t.background;
    auto col = parse_hex_rgba(bg.color);
    if (bg.mode != clip::TextBackgroundMode::box) {
      if (col) {
        text::TextBox box;
        box.color = rgba_bytes(*col);
        const auto pads =
            bg.pad_sides.value_or(std::array<float, 4>{bg.pad_y, bg.pad_x, bg.pad_y, bg.pad_x});
        for (int i = 0; i < 4; ++i) box.padding[i] = std::max(pads[i], 0.0f) * u;
        box.radius = bg.radius * u;
        if (bg.corners)
          for (int i = 0; i < 4; ++i) box.corner_radii[i] = std::max((*bg.corners)[i], 0.0f) * u;
        box.per_line = bg.mode == clip::TextBackgroundMode::lines;
        b.per_word = box;
      }
      return b;
    }
    if (!col) return b;
    b.quad_color = col;
    b.pad_x = bg.pad_x * u;
    // The average of the two vertical paddings is stored because spec_for subtracts twice this
    // value. Sides of 10 and 30 give 20, and 2 * 20 takes off the right total of 40.
    b.pad_y = bg.pad_sides ? ((*bg.pad_sides)[0] + (*bg.pad_sides)[2]) / 2 * u : bg.pad_y * u;
    b.radius = bg.radius * u;
    if (bg.corners)
      for (int i = 0; i < 4; ++i) b.corners[i] = std::max((*bg.corners)[i], 0.0f);
    return b;
  }
  if (t.box_color) {
    if (auto col = parse_hex_rgba(*t.box_color)) b.quad_color = col;
  } else if (c.clip.kind == clip::ClipKind::Caption) {
    b.quad_color = Rgba{0, 0, 0, 0.7f};
  }
  // Boxes that don't come from a background have fixed side padding and rounding, and no vertical
  // padding.
  if (b.quad_color) {
    b.pad_x = 24 * u;
    b.radius = 12 * u;
  }
  return b;
}

// Builds the renderer's request from the content, the characters shown now and the box plan. Text
// on a path is treated as one left-aligned line, so wrapping, alignment and hugging don't apply to
// it.
text::TextSpec spec_for(const Ctx& c, const clip::TextContent& t, const ShownText& shown,
                        const BoxPlan& box, const Rgba& color) {
  const float u = c.frame.unit;
  text::TextSpec spec;
  // Text laid along a path is one line: its breaks become spaces.
  const bool on_path = t.path.has_value();
  auto one_line = [on_path](std::string s) {
    if (on_path) std::ranges::replace(s, '\n', ' ');
    return s;
  };
  const auto text_case = clip::resolve_case(t.text_case, t.caps);
  spec.text = one_line(text_case ? clip::apply_case(shown.text, *text_case) : shown.text);
  bool word_start = true;
  for (const auto& run : shown.spans) {
    text::SpanSpec sp;
    sp.text = one_line(text_case ? clip::apply_case(run.span.text, *text_case, word_start)
                                 : run.span.text);
    if (run.has_color)
      sp.color = text::Rgba{std::uint8_t(run.color), std::uint8_t(run.color >> 8),
                            std::uint8_t(run.color >> 16), std::uint8_t(run.color >> 24)};
    sp.weight = run.span.weight;
    sp.italic = run.span.italic;
    sp.font = run.span.font;
    if (run.span.size) sp.size = *run.span.size * u;
    sp.letter_spacing = run.span.tracking;
    spec.spans.push_back(std::move(sp));
  }
  spec.size = t.size * u;
  // An animated weight wins and is rounded and clamped to fit 16 bits, so 649.6 becomes 650. A
  // content weight of 0 means unset and gives 400.
  spec.weight = c.placed.weight
                    ? std::uint16_t(std::clamp(std::lround(*c.placed.weight), 0L, 65535L))
                    : (t.weight ? t.weight : std::uint16_t(400));
  spec.color = rgba_bytes(color);
  spec.align = on_path ? text::TextAlign::Left : text::TextAlign(std::uint8_t(t.align));
  // The padding is taken off both sides, so the text wraps inside the box. The floor of 1 covers
  // padding wider than the layer.
  spec.width = on_path ? 4000.0f : std::max(1.0f, c.placed.width * c.frame.width - 2 * box.pad_x);
  spec.font = t.font;
  spec.italic = t.italic;
  spec.letter_spacing = c.placed.tracking.value_or(t.tracking);
  spec.word_spacing = t.word_spacing;
  spec.line_height = t.line_height.value_or(1.2f);
  if (t.stroke && t.stroke_width > 0)
    if (auto sc = parse_hex_rgba(*t.stroke))
      spec.stroke = text::TextStroke{rgba_bytes(*sc), t.stroke_width * u};
  spec.stroke_align = text::StrokeAlign(std::uint8_t(t.stroke_style.align));
  // Filling can be switched off only when a stroke is set, since a text with neither would be
  // invisible.
  spec.fill = t.fill || !t.stroke;
  spec.max_lines = t.max_lines;
  // The height to fit is the layer's height less the vertical padding, and at least 1.
  if (t.sizing == clip::TextSizing::fit)
    spec.fit_height = std::max(c.placed.height * c.frame.height - 2 * box.pad_y, 1.0f);
  if (t.sizing == clip::TextSizing::hug && !on_path) spec.auto_width = true;
  spec.box = box.per_word;
  if (t.paint) spec.paint = text_paint(*t.paint, u);
  // An animated text is rastered with a box per unit, so that each unit can move on its own;
  // letters get their own boxes, spread apart so a grown or turned letter shows no neighbour.
  if (t.animator) {
    spec.unit = text::TextUnit(std::uint8_t(t.animator->unit));
    spec.glyph_boxes = t.animator->unit == clip::TextUnit::character;
  } else if (on_path) {
    // Letters laid along a path are drawn one by one, each in a box of its own.
    spec.unit = text::TextUnit::Character;
    spec.glyph_boxes = true;
  } else if (t.effect && std::holds_alternative<clip::text_effect::Sweep>(*t.effect)) {
    // A sweeping highlight tints letter by letter.
    spec.unit = text::TextUnit::Character;
  }
  return spec;
}

// Colours of the text's box, stroke and paint that a tint leaves alone: each that shows, lies
// at least 0.1 from the text's own colour (white when it has none) and is new; at most four.
std::array<std::uint32_t, 4> text_keep_colors(const clip::TextContent& t) {
  const auto own = parse_hex_rgba(t.color);
  // A text colour that is fully transparent is no useful reference, so it is replaced with white
  // just like an unreadable one.
  const Rgba ref = own && (*own)[3] > 0 ? *own : Rgba{1, 1, 1, 1};
  // The order of this list matters: when more than four colours qualify, the box and stroke come
  // before the gradient, outlines and extrusion.
  std::vector<std::string_view> texts;
  if (t.background) {
    texts.push_back(t.background->color);
  } else if (t.box_color) {
    texts.push_back(*t.box_color);
  }
  if (t.stroke && t.stroke_width > 0) texts.push_back(*t.stroke);
  if (t.paint) {
    if (t.paint->gradient)
      for (const auto& stop : t.paint->gradient->stops) texts.push_back(stop.color);
    for (const auto& o : t.paint->outlines) texts.push_back(o.color);
    if (t.paint->extrude) {
      texts.push_back(t.paint->extrude->color);
      if (t.paint->extrude->end_color) texts.push_back(*t.paint->extrude->end_color);
    }
  }
  std::array<std::uint32_t, 4> keep{};
  std::size_t n = 0;
  for (const std::string_view text : texts) {
    if (n == keep.size()) break;
    const auto c = parse_hex_rgba(text);
    // Written as a negated comparison so that a NaN alpha is skipped too; the distance test below
    // does the same.
    if (!c || !((*c)[3] > 0)) continue;
    const float dr = (*c)[0] - ref[0], dg = (*c)[1] - ref[1], db = (*c)[2] - ref[2];
    if (!(std::sqrt(dr * dr + dg * dg + db * db) >= 0.1f)) continue;
    const std::uint32_t bytes = pack_rgba(*c);
    // Red ends up in the high byte, then green, then blue. The 1 added makes black 1 instead of 0,
    // so 0 can mark an unused slot. Alpha is left out, so colours that differ only in alpha count
    // as duplicates.
    const std::uint32_t packed =
        (bytes & 0xff) * 65536 + ((bytes >> 8) & 0xff) * 256 + ((bytes >> 16) & 0xff) + 1;
    if (std::find(keep.begin(), keep.begin() + std::ptrdiff_t(n), packed) !=
        keep.begin() + std::ptrdiff_t(n))
      continue;
    keep[n++] = packed;
  }
  return keep;
}

// Places the layer and attaches what belongs to the text but not to its raster request. The caller
// still has to set the highlight, apply the adjustments and push the layer.
TextLayer text_sprite(const Ctx& c, const clip::TextContent& t, const ShownText& shown,
                      text::TextSpec spec) {
  TextLayer l = placed_sprite(c);
  l.source = TextSource{std::move(spec)};
  l.align_in_box = true;
  l.h_align = std::uint8_t(t.align);
  l.v_align = t.valign == clip::TextVAlign::top      ? 0.0f
              : t.valign == clip::TextVAlign::bottom ? 1.0f
                                                     : 0.5f;
  if (t.shadow)
    if (auto sh = shadow_style(*t.shadow, c.frame.unit))
      l.drop_shadow =
          DropShadow{{sh->rgb[0], sh->rgb[1], sh->rgb[2], sh->opacity}, sh->offset, sh->blur};
  // Text that follows a path is not warped as well.
  if (t.warp && !t.path) l.warp = text_warp(*t.warp, c.seconds);
  l.keep_colors = text_keep_colors(t);
  if (t.animator)
    l.words =
        word_animation(*t.animator, shown.spans, c.frame.unit, c.seconds, c.clip.duration.secs());
  return l;
}

}  // namespace

// Converts outlines, gradient and extrusion on their own, so an unreadable colour drops only the
// outline or extrusion it belongs to. Widths and lengths are scaled by unit.
text::TextPaint text_paint(const clip::TextPaint& paint, float unit) {
  text::TextPaint out;
  for (const auto& o : paint.outlines)
    if (const auto c = parse_hex_rgba(o.color))
      out.outlines.push_back(
          {rgba_bytes(*c), std::max(std::isfinite(o.width) ? o.width : 0.0f, 0.0f) * unit});
  // The gradient's stops go through fill_stops before they are turned into bytes, so the renderer
  // gets the positions from that step and not the raw ones.
  if (paint.gradient) {
    const auto& g = *paint.gradient;
    text::TextGradient tg;
    std::vector<scene::TextStop> given;
    for (const auto& stop : g.stops) given.emplace_back(stop.color, stop.at);
    for (const auto& st : scene::fill_stops(given))
      tg.stops.push_back({st.position, rgba_bytes(scene::stop_rgba(st))});
    tg.angle = std::isfinite(g.angle) ? g.angle : 0.0f;
    if (g.kind == clip::GradientKind::radial) {
      // Without a centre or size, the radial gradient is centred at 0.5, 0.5 and reaches 0.5 along
      // each axis.
      const auto centre = g.center.value_or(std::array<float, 2>{0.5f, 0.5f});
      const auto reach = g.size.value_or(std::array<float, 2>{0.5f, 0.5f});
      tg.radial = text::RadialReach{centre[0], centre[1], reach[0], reach[1]};
    }
    out.gradient = std::move(tg);
  }
  if (paint.extrude)
    if (const auto c = parse_hex_rgba(paint.extrude->color)) {
      const auto& e = *paint.extrude;
      // A missing or unreadable end colour becomes the start colour, which gives an extrusion of
      // one flat colour.
      const auto end = e.end_color ? parse_hex_rgba(*e.end_color) : std::nullopt;
      out.extrude = text::TextExtrude{rgba_bytes(*c), rgba_bytes(end.value_or(*c)),
                                      (std::isfinite(e.length) ? e.length : 0.0f) * unit,
                                      std::isfinite(e.angle) ? e.angle : 0.0f};
    }
  return out;
}

// Returns kind, amount, waves and phase as four floats. The kind is raised by one, so the first
// kind gives 1 and not 0. Speed counts full turns per second: 0.5 at 3 seconds is 1.5 turns, a
// phase of about 9.42 radians. Non-finite input falls back to no amount, one wave and no movement.
std::array<float, 4> text_warp(const clip::TextWarp& w, double seconds) {
  auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
  const double phase = seconds * double(finite(w.speed, 0)) * 6.283185307179586;
  return {float(std::uint8_t(w.kind) + 1), std::clamp(finite(w.amount, 0), -2.0f, 2.0f),
          std::clamp(finite(w.waves, 1), 0.1f, 12.0f), std::isfinite(phase) ? float(phase) : 0.0f};
}

// The background quad is pushed first, then the path's line if it is shown, then the text. Each
// one gets the clip's adjustments just before its push.
void text_layers(const Ctx& c, const clip::TextContent& t) {
  const BoxPlan box = plan_box(c, t);
  const float sc = c.placed.scale, u = c.frame.unit;
  if (box.quad_color) {
    Shape q;
    q.rect = {c.box.x, c.box.y, c.box.w, c.box.h};
    const auto& col = *box.quad_color;
    q.fill = {col[0], col[1], col[2], col[3]};
    q.shape = {0, box.radius * sc, 0, c.box.rotation};
    q.extra = {4, 0.5f, 1, c.placed.opacity};
    q.fx = {0, 0, c.box.tilt[0], c.box.tilt[1]};
    // The corners are multiplied by the unit here because plan_box left them unscaled, while the
    // radius above already includes it.
    q.corners = {box.corners[0] * sc * u, box.corners[1] * sc * u, box.corners[2] * sc * u,
                 box.corners[3] * sc * u};
    c.adjust.apply_to_quad(q);
    draw_list::scene_push_quad(c.scene, q, 0);
  }
  // The text colour's alpha pair counts, as the text request reads it; unreadable: white.
  const Rgba color = parse_hex_rgba(t.color).value_or(Rgba{1, 1, 1, 1});
  const bool matte = c.clip.mask;
  const double s = c.seconds;

  std::optional<Highlight> highlight;
  if (t.effect)
    if (const auto* sw = std::get_if<te::Sweep>(&*t.effect)) {
      double p = (s - sw->delay.secs()) / std::max(sw->duration.secs(), 0.05);
      // A repeating sweep has a cycle of twice its duration. Progress runs from 0 to 1 in the
      // first half, and the clamp below holds it at 1 for the second half, which leaves a pause:
      // 2.5 becomes 0.5, and 1.5 is held at 1.
      if (sw->repeat && !sw->keep && p > 0) p = std::fmod(p, 2.0);
      const float w = std::min(std::max(sw->width, 0.02f), 2.0f);
      Highlight h;
      // Runs from one width before the text to one width past it, so the band starts and ends
      // outside. For w = 0.2 the position goes from -0.2 through 0.5 at half time to 1.2.
      h.position = (2 * w + 1) * float(std::min(1.0, std::max(p, 0.0))) - w;
      h.width = w;
      if (auto hc = parse_hex_rgb_ignoring_alpha(sw->color)) h.color = *hc;
      h.keep = sw->keep;
      highlight = h;
    }

  if (t.effect)
    if (const auto* cy = std::get_if<te::Cycle>(&*t.effect); cy && cy->words.size() > 1) {
      // While one word gives way to the next, both are drawn as separate layers. Outside that
      // span, text_effect_at picks the single word; it moves to the next index when the change
      // starts, so the incoming word simply stays when the change ends.
      const double change = cy->change.secs(), d = s - cy->delay.secs();
      const double period = cy->hold.secs() + change;
      if (change > 0 && d > 0 && period > 0) {
        // With hold 2 and change 0.5, d = 4.75 gives k = 1 and inside = 2.25, which is halfway
        // through the change from word 1 to word 2.
        const double k = std::floor(d / period), inside = d - k * period;
        // The last word has no successor, so it never enters a change.
        if (k + 1 < double(cy->words.size()) && inside >= cy->hold.secs()) {
          const float e =
              cy->easing.apply(float(std::min(1.0, (inside - cy->hold.secs()) / change)));
          const float line = t.size * u * t.line_height.value_or(1.2f) * sc;
          for (int which = 0; which < 2; ++which) {
            const ShownText word{cy->words[std::size_t(k) + std::size_t(which)], {}};
            TextLayer l = text_sprite(c, t, word, spec_for(c, t, word, box, color));
            l.highlight = highlight;
            if (cy->style == clip::CycleStyle::roll) {
              l.position[1] += which == 0 ? -e * line : (1 - e) * line;
              // The mask box is given as a centre and half sizes. It is one line high around the
              // middle of the box, so a word fades from view as it rolls out of that strip.
              l.mask_box = {c.box.x + c.box.w / 2, c.box.y + c.box.h / 2, c.box.w / 2, line / 2};
              l.mask = {6, 1, 0, 2 * u};
            } else {
              // The two opacities add up to 1 times the layer's own. The blur style also smears
              // each word by up to 40 units at the end where it is invisible.
              l.opacity *= which == 0 ? 1 - e : e;
              if (cy->style == clip::CycleStyle::blur) l.smear += (which == 0 ? e : 1 - e) * 40 * u;
            }
            c.adjust.apply_to_sprite(l);
            push_layer(c.scene, std::move(l), matte);
          }
          // Both words are in the scene by now, so carrying on would draw the text a second time.
          return;
        }
      }
    }

  const ShownText shown = text_effect_at(t.text, t.spans, t.effect, s);
  TextLayer l = text_sprite(c, t, shown, spec_for(c, t, shown, box, color));
  l.highlight = highlight;
  if (t.path) {
    // The path is laid out in the layer's size before scaling, because the scale is carried by the
    // layer itself.
    const float unscaled_w = c.placed.width * c.frame.width,
                unscaled_h = c.placed.height * c.frame.height;
    l.text_path =
        text::text_path_geometry(*t.path, unscaled_w, unscaled_h, t.size * u, c.placed.path_offset);
    if (l.text_path && t.path->show_path && !matte) {
      Rgba line = color;
      if (t.path->path_color)
        if (auto pc = parse_hex_rgb_ignoring_alpha(*t.path->path_color))
          line = {(*pc)[0], (*pc)[1], (*pc)[2], color[3]};
      // The line copies its opacity, placement and smear from the text layer before that layer is
      // adjusted, so the adjustments reach each of the two layers once. Adjusting the text first
      // would apply them to the line twice.
      TextLayer path = text_path_line(l, *l.text_path, line, t.path->path_width * u);
      c.adjust.apply_to_sprite(path);
      push_layer(c.scene, std::move(path), false);
    }
  }
  c.adjust.apply_to_sprite(l);
  push_layer(c.scene, std::move(l), matte);
}

// Builds a stroked sprite that lies over the text's path. The points are measured from the text
// layer's centre, so the sprite is made symmetric about that same centre and can reuse the text's
// scale, rotation and tilt unchanged. With no points the path data stays empty, which source_empty
// reports.
TextLayer text_path_line(const TextLayer& text, const text::TextPathGeometry& geometry,
                         const Rgba& color, float width) {
  float ex = 0, ey = 0;
  for (const auto& p : geometry.points) {
    ex = std::max(ex, std::fabs(p.x));
    ey = std::max(ey, std::fabs(p.y));
  }
  // The margin leaves room for the stroke at the edges. If the farthest point is 100 from the
  // centre and the width is 4, half the sprite is 104 and the whole is 208 wide.
  const float grow = std::max(width, 1.0f);
  const float hw = ex + grow, hh = ey + grow;
  std::string d;
  for (std::size_t i = 0; i < geometry.points.size(); ++i) {
    d += i ? " L" : "M";
    d += std::to_string(geometry.points[i].x) + " " + std::to_string(geometry.points[i].y);
  }
  if (geometry.closed) d += " Z";
  TextLayer l;
  const float cx = text.position[0] + text.size[0] / 2, cy = text.position[1] + text.size[1] / 2;
  l.position = {cx - hw, cy - hh};
  l.size = {2 * hw, 2 * hh};
  l.opacity = text.opacity;
  l.scale = text.scale;
  l.rotation = text.rotation;
  l.smear = text.smear;
  l.tilt = text.tilt;
  l.v_align = 0.5f;
  sprite::PathSprite p;
  p.path_data = std::move(d);
  p.box_origin = {-hw, -hh};
  p.box_size = {2 * hw, 2 * hh};
  // A negative scale is raised to 0, because the pixel sizes below are converted to unsigned.
  const float s = std::max(text.scale, 0.0f);
  // The raster has the size seen on screen while the box keeps unscaled units, so 208 at scale 1.5
  // takes 312 pixels. The stroke width is scaled by the same factor to match, and an empty raster
  // is ruled out by the floor of 1.
  p.width = std::max(1u, std::uint32_t(std::ceil(2 * hw * s)));
  p.height = std::max(1u, std::uint32_t(std::ceil(2 * hh * s)));
  p.stroke_color = {std::uint8_t(std::lround(std::clamp(color[0], 0.0f, 1.0f) * 255)),
                    std::uint8_t(std::lround(std::clamp(color[1], 0.0f, 1.0f) * 255)),
                    std::uint8_t(std::lround(std::clamp(color[2], 0.0f, 1.0f) * 255)),
                    std::uint8_t(std::lround(std::clamp(color[3], 0.0f, 1.0f) * 255))};
  p.stroke_width = width * s;
  p.stroke_join = sprite::StrokeJoin::Round;
  p.stroke_cap = sprite::StrokeCap::Round;
  l.source = PathSource{std::move(p)};
  return l;
}

}  // namespace qm_engine::layers
