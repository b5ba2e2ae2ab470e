/*
 * Turns the node kinds with a size of their own into canvas layers. `place_fixed_kind` aligns the
 * node, hands it to the helper for its kind, then marks the layers that helper appended and gives
 * the node back as one fixed flex kid. The helpers append to the shared `b.clips` and scale layout
 * units by `ctx.scale`. Most take their start from `stagger`, which counts in the shared context,
 * so the order of placing decides the timing. A panel goes back through `place_recipe_node` for
 * its kids.
 */
#include "commands/recipe/place_steps.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "commands/recipe/options.hpp"
#include "commands/recipe/presenter.hpp"

namespace qm_core::commands::recipe::place {

using build::AnimProp;
using model::clip::ShapeContent;
using model::clip::ShapeKind;
using namespace model::animation::easing;

namespace {

// The area given to a node, in canvas px and seconds into the build. The helpers get their aligned
// x beside it and read only `y` and `time` from here.
struct Area {
  std::uint8_t align = 0;
  float x = 0, y = 0, avail = 0, time = 0;
};

// Null when the layer has no content or content of another kind, so callers test it before
// writing. The pointer leads into the clip itself, so writes change the layer in place.
ShapeContent* shape_of(RecipeBuilder& b, std::size_t layer) {
  auto& c = b.clips.at(layer).content;
  return c ? std::get_if<ShapeContent>(&*c) : nullptr;
}

// Key times count from the layer's own start, so the fade begins when the layer appears, however
// late it was staggered.
void fade_in(RecipeBuilder& b, std::size_t layer, float over) {
  build::keys(b, layer, AnimProp::Opacity, {{0, 0, EaseOut{}}, {over, 1, Linear{}}});
}

// A media layer for the key when it places one.
std::optional<std::size_t> media(RecipeBuilder& b, const std::string& key, const CanvasRect& r,
                                 float start, float radius) {
  // An empty key means nothing was named; giving none sends the caller to its placeholder.
  if (key.empty()) return std::nullopt;
  return presenter::media_layer(b, key, r, start, rest_of_build(b, start), radius);
}

std::size_t placeholder(RecipeBuilder& b, const CanvasRect& r, const char* fill, float start,
                        float radius) {
  return build::shape(b, ShapeKind::rectangle, r, std::string(fill), start, rest_of_build(b, start),
                      radius);
}

// A stroked open path in a 24 × 24 box.
std::size_t line_art(RecipeBuilder& b, const CanvasRect& r, const std::string& path,
                     const std::string& color, float start, float length, float width) {
  const std::size_t i = build::shape(b, ShapeKind::path, r, std::nullopt, start, length, 0);
  if (ShapeContent* s = shape_of(b, i)) {
    s->path = path;
    // The path is drawn in 24 × 24 units whatever the rectangle's size, so a 48 px box doubles it.
    // The stroke width is worked out by the callers from the side in canvas px.
    s->view_box = std::array<float, 4>{0, 0, 24, 24};
    s->stroke = color;
    s->stroke_width = width;
    // A fill would paint the area an open path encloses; only the stroke should show.
    s->fill.reset();
  }
  return i;
}

// Picture and caption share one start, so they come in together and use a single turn of the
// stagger.
void photo(PlaceContext& ctx, const node::Photo& n, float x, const Area& a) {
  RecipeBuilder& b = *ctx.builder;
  const float w = n.w * ctx.scale, h = n.h * ctx.scale;
  const float start = stagger(ctx, a.time);
  const CanvasRect r = canvas_rect(b, x, a.y, w, h);
  std::optional<std::size_t> layer;
  if (ctx.args && !ctx.args->media.empty())
    layer = media(b, ctx.args->media.front(), r, start, n.radius * ctx.scale);
  // Tests the layer and not the media list, because a named item can still give none, for example
  // a sound-only one.
  if (!layer) {
    layer = placeholder(b, r, "#2A2B31", start, n.radius * ctx.scale);
    b.clips[*layer].label = "Photo";
    if (!ctx.hint.empty()) {
      // The caption fills the middle half of the height, and its type follows the shorter side: a
      // 400 × 200 px photo gets a box 100 px tall, 50 px down, with 72 px type. It is added after
      // the picture because the slot's box is taken from the first layer.
      const std::size_t caption =
          build::title(b, ctx.hint, canvas_rect(b, x, a.y + h / 4, w, h / 2), 500, "#FFFFFFC7",
                       start, rest_of_build(b, start), 0.36f * std::min(w, h));
      entrance(b, caption);
    }
  }
  // Applies to the placeholder as well as to real media.
  if (n.mono) {
    model::clip::ColorGrade grade;
    grade.look = "mono";
    b.clips[*layer].grade = std::move(grade);
  }
  entrance(b, *layer);
}

void slot(PlaceContext& ctx, const node::Slot& n, float x, const Area& a) {
  RecipeBuilder& b = *ctx.builder;
  const float start = stagger(ctx, a.time);
  const CanvasRect r = canvas_rect(b, x, a.y, n.w * ctx.scale, n.h * ctx.scale);
  std::string key;
  if (ctx.args) {
    // An option called after the slot wins over the call's media list. With neither, the key stays
    // empty and the slot shows its placeholder.
    const auto named = option_list(*ctx.args, n.name, {});
    if (!named.empty())
      key = named.front();
    else if (!ctx.args->media.empty())
      key = ctx.args->media.front();
  }
  auto layer = media(b, key, r, start, n.radius * ctx.scale);
  if (!layer) layer = placeholder(b, r, "#3A3D45", start, n.radius * ctx.scale);
  b.clips[*layer].label = n.name;
  entrance(b, *layer);
}

void avatar(PlaceContext& ctx, const node::Avatar& n, float x, const Area& a) {
  RecipeBuilder& b = *ctx.builder;
  const float w = n.w * ctx.scale, h = n.h * ctx.scale, radius = n.radius * ctx.scale;
  const float start = stagger(ctx, a.time);
  const CanvasRect r = canvas_rect(b, x, a.y, w, h);
  std::optional<std::size_t> layer;
  if (n.media) layer = media(b, *n.media, r, start, radius);
  if (!layer) {
    // A box within 1 px of square whose radius reaches half its width, less 1 px, becomes an
    // ellipse: 80 × 80 px needs a radius of 39, while 80 × 60 px stays a rounded rectangle.
    const bool round = std::abs(w - h) < 1 && radius >= w / 2 - 1;
    layer = build::shape(b, round ? ShapeKind::ellipse : ShapeKind::rectangle, r, n.color_a, start,
                         rest_of_build(b, start), round ? 0 : radius);
    if (ShapeContent* s = shape_of(b, *layer)) {
      s->stroke.reset();
      s->stroke_width = 0;
    }
    build::set_shape_gradient(b, *layer, n.color_a, n.color_b, 135);
    b.clips[*layer].label = "Avatar";
  }
  entrance(b, *layer);
}

void sound_bars(PlaceContext& ctx, const node::SoundBars& n, float x, const Area& a) {
  RecipeBuilder& b = *ctx.builder;
  const float start = stagger(ctx, a.time);
  const CanvasRect r = canvas_rect(b, x, a.y, n.w * ctx.scale, n.h * ctx.scale);
  // The typed null pointer picks the `describe` overload for generator kinds; the list of values
  // it gives bounds the index below.
  const auto kinds = model::clip::describe(static_cast<const model::clip::GeneratorKind*>(nullptr));
  // A number outside that list falls back to `audio_wave` before any cast: with five values, 4 is
  // kept while 5 and -1 fall back.
  const auto kind = n.generator >= 0 && static_cast<std::size_t>(n.generator) < kinds.values.size()
                        ? static_cast<model::clip::GeneratorKind>(n.generator)
                        : model::clip::GeneratorKind::audio_wave;
  const std::size_t i = build::generator(b, kind, r, {}, start, rest_of_build(b, start));
  auto& content = b.clips[i].content;
  if (auto* g = content ? std::get_if<model::clip::GeneratorContent>(&*content) : nullptr) {
    g->color = n.color;
    g->accent = n.accent;
    g->density = n.density;
  }
  b.clips[i].label = "Sound bars";
  fade_in(b, i, 0.25f);
}

void glyph(PlaceContext& ctx, const node::Glyph& n, float x, const Area& a) {
  RecipeBuilder& b = *ctx.builder;
  const float side = n.size * ctx.scale;
  // Uses the node's own delay and takes no turn in the stagger, so glyphs don't push back the
  // layers after them.
  const float start = a.time + n.delay;
  // A delay past the build's end would leave no time, so the layer keeps at least 0.1 s. The
  // stroke keeps at least 1.5 px, which takes over for sides under about 13.6 px.
  const std::size_t i =
      line_art(b, canvas_rect(b, x, a.y, side, side), n.path, n.color, start,
               std::max(rest_of_build(b, start), 0.1f), std::max(0.11f * side, 1.5f));
  fade_in(b, i, 0.1f);
}

void icon(PlaceContext& ctx, const node::Icon& n, float x, const Area& a) {
  RecipeBuilder& b = *ctx.builder;
  const float side = n.size * ctx.scale;
  const float start = stagger(ctx, a.time);
  const float length = std::max(rest_of_build(b, start), 0.1f);
  const std::size_t i = line_art(b, canvas_rect(b, x, a.y, side, side), n.path, n.color, start,
                                 length, std::max(0.085f * side, 1.5f));
  // Motion 1 is one swing that dies out between 0.5 and 1.1 s; it starts and ends at 0, so the
  // icon rests upright afterwards.
  if (n.motion == 1) {
    build::keys(b, i, AnimProp::Rotation,
                {{0.5f, 0, EaseInOut{}},
                 {0.62f, -18, EaseInOut{}},
                 {0.74f, 16, EaseInOut{}},
                 {0.86f, -10, EaseInOut{}},
                 {0.98f, 6, EaseInOut{}},
                 {1.1f, 0, EaseInOut{}}});
  } else if (n.motion == 2) {
    // Y is a fraction of the canvas, so the lift in px is divided by the canvas height: a 72 px
    // icon on a 1080 px canvas rises 21.6 px, or 0.02.
    const float y = b.clips[i].transform.y;
    const float up = y - 0.3f * side / b.canvas_h();
    const float d = build::layer_seconds(b, i);
    std::vector<Key> bob;
    // Bounded however long the layer is: the bob repeats at most a few thousand times.
    for (float t = n.motion_at; t < d && bob.size() < 8192; t += 0.9f) {
      // One round is a rest key and a raised key 0.45 s later; the next round's rest key brings
      // the icon down again. With `motion_at` 1 and a 3 s layer, rounds start at 1, 1.9 and 2.8 s,
      // giving six keys.
      bob.push_back({t, y, EaseInOut{}});
      bob.push_back({t + 0.45f, up, EaseInOut{}});
    }
    // No keys are made when the bob would start after the layer ends; the icon then stays at its
    // placed Y.
    if (!bob.empty()) build::keys(b, i, AnimProp::Y, bob);
  }
  fade_in(b, i, 0.15f);
}

void vector(PlaceContext& ctx, const node::Vector& n, float x, const Area& a) {
  RecipeBuilder& b = *ctx.builder;
  const float start = stagger(ctx, a.time);
  const CanvasRect r = canvas_rect(b, x, a.y, n.w * ctx.scale, n.h * ctx.scale);
  const std::size_t i =
      build::shape(b, ShapeKind::path, r, n.fill, start, rest_of_build(b, start), 0);
  if (ShapeContent* s = shape_of(b, i)) {
    s->path = n.path;
    s->view_box = n.view_box;
    s->stroke = n.stroke;
    // Given in layout units, so it grows with the block, apart from the view box that scales the
    // path.
    s->stroke_width = n.stroke_width * ctx.scale;
  }
  entrance(b, i);
}

void qr(PlaceContext& ctx, const node::Qr& n, float x, const Area& a) {
  RecipeBuilder& b = *ctx.builder;
  const float side = n.size * ctx.scale;
  const float start = stagger(ctx, a.time);
  const QrPath code = qr_path(n.text);
  const std::size_t i = build::shape(b, ShapeKind::path, canvas_rect(b, x, a.y, side, side),
                                     std::string("#000000"), start, rest_of_build(b, start), 0);
  b.clips[i].label = "QR code";
  if (ShapeContent* s = shape_of(b, i)) {
    s->path = code.path;
    // One view box unit is one module: a 25-module code in a 200 px box has 8 px modules. A text
    // that doesn't fit gives an empty path in a 1 × 1 view box, so the layer exists but draws
    // nothing.
    const auto m = static_cast<float>(code.modules);
    s->view_box = std::array<float, 4>{0, 0, m, m};
  }
  entrance(b, i);
}

void panel(PlaceContext& ctx, const node::Panel& n, float x, const Area& a) {
  RecipeBuilder& b = *ctx.builder;
  const float w = n.w * ctx.scale, h = n.h * ctx.scale;
  // Taken before the test below, so a panel with neither fill nor border still uses a turn of the
  // stagger.
  const float start = stagger(ctx, a.time);
  if (n.fill || n.border) {
    // Compared in layout units with the longer side, so a 100 × 40 panel of radius 20 stays a
    // rounded rectangle, while 40 × 40 with that radius becomes an ellipse.
    const bool round = n.radius >= std::max(n.w, n.h) / 2 - 0.5f;
    const std::size_t i = build::stroked_shape(
        b, round ? ShapeKind::ellipse : ShapeKind::rectangle, canvas_rect(b, x, a.y, w, h), n.fill,
        n.border, start, rest_of_build(b, start), n.border_width * ctx.scale, n.radius * ctx.scale);
    entrance(b, i);
  }
  const std::uint32_t own = ctx.slot;
  for (std::size_t k = 0; k < n.kids.size(); ++k) {
    const auto& kid = n.kids[k];
    // Slot 0 gives its kids 1, 2, 3 and slot 2 gives 75, 76, 77. Ranges of neighbouring slots stay
    // apart up to 37 kids; unsigned arithmetic wraps in deep trees without undefined behaviour.
    ctx.slot = own * 37u + 1u + static_cast<std::uint32_t>(k);
    // Kids sit at their scaled offsets: the room passed is the kid's own width, so alignment has
    // nothing to move. Their flex trees are dropped because the panel counts as one fixed box.
    place_recipe_node(ctx, kid.node, 0, x + kid.x * ctx.scale, a.y + kid.y * ctx.scale,
                      recipe_node_size(kid.node).w * ctx.scale, a.time);
  }
  // The caller marks the panel's layers with `ctx.slot` afterwards; without this they would carry
  // the last kid's slot.
  ctx.slot = own;
}

// Shows one item per whole second from the build's start, whatever the area's time. In a 2.5 s
// build, four items give 0–1, 1–2 and 2–2.5, and the fourth is left out.
void ticker(PlaceContext& ctx, const node::Ticker& n, float x, const Area& a) {
  RecipeBuilder& b = *ctx.builder;
  const CanvasRect r = canvas_rect(b, x, a.y, 1.15f * n.w * ctx.scale, n.h * ctx.scale);
  for (std::size_t k = 0; k < n.items.size(); ++k) {
    const auto from = static_cast<float>(k);
    // Written as a negation so that a duration that is not a number also ends the loop.
    if (!(from < b.duration)) break;
    const float to = std::min(from + 1, b.duration);
    const std::size_t i =
        build::title(b, n.items[k], r, n.weight, n.color, from, to - from, n.size * ctx.scale);
    build::font_inter(b, i);
  }
}

// Makes one title for each stretch of seconds showing the same number, not one per second. From 3
// with divisor and modulo 1000 for the modulo and 1 for the divisor, a 4.3 s build shows 3, 2 and
// 1 for a second each, then 0 from 3 to 4.3.
void countdown(PlaceContext& ctx, const node::Countdown& n, float x, const Area& a) {
  RecipeBuilder& b = *ctx.builder;
  const double last = std::isnan(b.duration) ? 0 : std::ceil(static_cast<double>(b.duration));
  if (last <= 0) return;
  // At least 1, so neither the division nor the remainder below can be by zero.
  const std::int64_t divisor = std::max<std::int64_t>(n.divisor, 1);
  const std::int64_t modulo = std::max<std::int64_t>(n.modulo, 1);
  // The number is one unit of the time left: from 125 with divisor 60 and modulo 60 it is 2 until
  // t = 5, then 1 from t = 6, when 119 s are left. Time left stops at 0.
  const auto shown = [&](std::int64_t t) {
    const std::int64_t left = n.from > t ? n.from - t : 0;
    return left / divisor % modulo;
  };
  const float side = n.size * ctx.scale;
  const CanvasRect r = canvas_rect(b, x, a.y, 1.2f * side, 1.21f * side);
  // The cap keeps the cast within range even for an endless duration.
  const auto seconds = static_cast<std::int64_t>(std::min(last, 1e7));
  std::int64_t from = 0;
  while (from < seconds) {
    std::int64_t to = from + 1;
    // Seconds after the count reaches 0 all show the same number: skip to the end at once.
    if (n.from <= from)
      to = seconds;
    else
      while (to < seconds && shown(to) == shown(from)) ++to;
    const float begin = static_cast<float>(from);
    // `last` was rounded up, so the final title ends at the real duration instead of the next
    // whole second.
    const float end = to >= seconds ? b.duration : static_cast<float>(to);
    const std::size_t i =
        build::title(b, std::to_string(shown(from)), r, 800, n.color, begin, end - begin, side);
    build::font_mono(b, i);
    from = to;
  }
}

}  // namespace

// Gives a kid even when no layer was made, so the node keeps its room in the flex layout.
std::optional<FlexKid> place_fixed_kind(PlaceContext& ctx, const RecipeNode& node,
                                        std::uint8_t align, float x, float y, float avail,
                                        float time) {
  RecipeBuilder& b = *ctx.builder;
  const std::size_t first = b.clips.size();
  const Area a{align, x, y, avail, time};
  // Glyphs sit where they are put; every other kind lines up in its area.
  const float ax =
      std::holds_alternative<node::Glyph>(node) ? x : aligned_x(ctx, node, align, x, avail);
  // A kind without a branch here adds no layer, yet is still measured and marked below, so a new
  // fixed kind needs its own branch.
  std::visit(
      [&](const auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, node::Photo>)
          photo(ctx, n, ax, a);
        else if constexpr (std::is_same_v<T, node::Slot>)
          slot(ctx, n, ax, a);
        else if constexpr (std::is_same_v<T, node::Avatar>)
          avatar(ctx, n, ax, a);
        else if constexpr (std::is_same_v<T, node::SoundBars>)
          sound_bars(ctx, n, ax, a);
        else if constexpr (std::is_same_v<T, node::Glyph>)
          glyph(ctx, n, ax, a);
        else if constexpr (std::is_same_v<T, node::Icon>)
          icon(ctx, n, ax, a);
        else if constexpr (std::is_same_v<T, node::Vector>)
          vector(ctx, n, ax, a);
        else if constexpr (std::is_same_v<T, node::Qr>)
          qr(ctx, n, ax, a);
        else if constexpr (std::is_same_v<T, node::Panel>)
          panel(ctx, n, ax, a);
        else if constexpr (std::is_same_v<T, node::Ticker>)
          ticker(ctx, n, ax, a);
        else if constexpr (std::is_same_v<T, node::Countdown>)
          countdown(ctx, n, ax, a);
      },
      static_cast<const RecipeNodeBase&>(node));
  const NodeSize z = recipe_node_size(node);
  // Must follow the visit, since it covers the layers from `first` on. The measured box serves as
  // the slot's box when the node placed none.
  mark(b, first, ctx.slot, false, std::nullopt,
       canvas_rect(b, ax, y, z.w * ctx.scale, z.h * ctx.scale));
  return fixed(ctx, node);
}

}  // namespace qm_core::commands::recipe::place
