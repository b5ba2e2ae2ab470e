/*
 * Builds a comparison of two clips from a catalogue board of layers. The style, the canvas
 * orientation and the clip direction pick the board, whose layout units are scaled to fit the
 * canvas. Its layers are then added in board order: media slots, blurred backdrops, icons, node
 * trees and plain boxes. Each pass of the loop notes where its clips begin, so that rotation,
 * wipes and entrances reach just the clips of that layer. The tail fade comes last, since it
 * extends the opacity keys set before it.
 */
#include "commands/recipe/before_after.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "commands/recipe/layout_nodes.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "commands/recipe/presenter.hpp"
#include "qm/core/catalog/icons.hpp"
#include "qm/core/catalog/layouts.hpp"

namespace qm_core::commands::recipe {

namespace {

using build::AnimProp;
using build::ShapeKind;
using model::clip::ShapeContent;
using model::flex::LayoutAlign;
using ::qm_core::catalog::layouts::TwinLayer;
using namespace model::animation::easing;

// Maps layout units to canvas fractions. `s` is px per unit, `ox` and `oy` the px offset of the
// grid, and a layer's x and y are its centre. With s = 3 on 1920 × 1080, a 300 × 300 layer centred
// at 160, 180 starts at x = (480 - 450) / 1920 = 0.016 and is 900 / 1920 = 0.469 wide. `W` and `H`
// must be set before `rect` divides by them.
struct Grid {
  float s = 1, ox = 0, oy = 0, W = 0, H = 0;
  CanvasRect rect(const TwinLayer& l) const {
    return {(l.x * s + ox - l.w * s / 2) / W, (l.y * s + oy - l.h * s / 2) / H, l.w * s / W,
            l.h * s / H};
  }
};

// No colour stays no colour, so a layer without a fill or border doesn't gain one from the accent.
std::optional<std::string> accented(const std::optional<std::string>& c,
                                    const std::string& accent) {
  if (!c) return std::nullopt;
  return accent_rule(*c, accent);
}

// Stands in for a slot or backdrop whose media layer can't be made: grey for before, blue for the
// rest, lasting the whole build.
std::size_t placeholder(RecipeBuilder& b, const CanvasRect& r, float radius, bool before) {
  const std::size_t i =
      build::shape(b, ShapeKind::rectangle, r, std::string(before ? "#6A6E78" : "#5C7CD6"), 0,
                   b.duration, radius);
  build::set_shape_gradient(b, i, before ? "#6A6E78" : "#5C7CD6", before ? "#3A3D44" : "#2B3A73",
                            135);
  return i;
}

// Reads the resting y from the transform and ends the keys on it, so the layer must be in its
// final place before this call. With `overlap`, a tilted layer starts at twice its angle and
// settles on it.
void entrance(RecipeBuilder& b, std::size_t i, float d, float lift, const TwinLayer& l,
              bool overlap) {
  const auto t = b.clips[i].transform;
  build::keys(b, i, AnimProp::Y, {{d, t.y + lift, ExpoOut{}}, {d + 0.6f, t.y, Linear{}}});
  build::keys(b, i, AnimProp::Opacity, {{d, 0, EaseOut{}}, {d + 0.3f, 1, Linear{}}});
  if (overlap && l.rot != 0)
    build::keys(b, i, AnimProp::Rotation, {{d, 2 * l.rot, ExpoOut{}}, {d + 0.7f, l.rot, Linear{}}});
}

}  // namespace

void build_clip_compare(RecipeBuilder& b, const RecipeAdd& args) {
  const auto& layouts = ::qm_core::catalog::layouts::twin_layouts();
  const std::string style = option_text_or(args, "style", "twin");
  const auto found = layouts.find(style);
  // An unknown style adds no layers at all.
  if (found == layouts.end()) return;
  const bool portrait = b.aspect < 1;
  const auto& shape = portrait ? found->second.tall : found->second.wide;
  const auto& board =
      option_text_or(args, "clips", "vertical") == "horizontal" ? shape.horizontal : shape.vertical;
  const std::string accent = recipe_accent_color(b, args);

  Grid g;
  g.W = b.canvas_w(), g.H = b.canvas_h();
  // Boards are drawn on a 640 × 360 grid, or 360 × 640 for portrait; a square canvas counts as
  // landscape.
  const float gw = portrait ? 360 : 640, gh = portrait ? 640 : 360;
  // The smaller ratio keeps the whole grid on the canvas, and the offsets centre it. For 1080 ×
  // 1080 that is min(1.6875, 3) = 1.6875, leaving a band of 236.25 px above and below.
  g.s = std::min(g.W / gw, g.H / gh);
  g.ox = (g.W - gw * g.s) / 2, g.oy = (g.H - gh * g.s) / 2;
  const float s = g.s;

  const auto first_of = [&](const char* key) -> std::optional<std::string> {
    const auto list = option_list(args, key, {});
    if (list.empty()) return std::nullopt;
    return list.front();
  };
  std::optional<std::string> before = first_of("before"), after = first_of("after");
  // The media list is used when neither option is given. With just one of them set, the other side
  // stays empty and gets a placeholder, except in the slider style.
  if (!before && !after) {
    if (!args.media.empty()) before = args.media[0];
    if (args.media.size() > 1) after = args.media[1];
  }
  const bool slider = style == "slider";
  // A wipe needs a picture on both sides, so a single clip is used twice; `same` then makes the
  // two sides look different.
  if (slider) {
    if (before && !after) after = before;
    if (after && !before) before = after;
  }
  const bool same = before && after && *before == *after;

  // The background.
  const std::string given = option_text_or(args, "background", "");
  const std::string colour = !given.empty() ? given
                             : board.bg     ? accent_rule(*board.bg, accent)
                                            : "#101216";
  const std::size_t bg =
      build::shape(b, ShapeKind::rectangle, {0, 0, 1, 1}, colour, 0, b.duration, 0);
  // A background colour given by the caller stays flat; the gradient belongs to the board's own
  // colour.
  if (given.empty() && board.bg && board.grad)
    build::set_shape_gradient(b, bg, std::get<0>(*board.grad), std::get<1>(*board.grad), 135);

  LayoutContext ctx;
  ctx.accent = accent;
  ctx.args = &args;
  ctx.avatars = args.media;
  ctx.counter = b.duration;
  // Rounds up to whole seconds, 4.2 to 5, and clamps before the cast so that a huge duration still
  // fits the integer.
  ctx.total =
      static_cast<std::int64_t>(std::clamp(std::ceil(static_cast<double>(b.duration)), 0.0, 1e9));

  // Media slots passed so far; it sets the delay of the layers that follow.
  std::size_t slots = 0;
  float slide = 0;
  for (const TwinLayer& l : board.layers) {
    const float d = slots == 0 ? 0 : slots == 1 ? 0.14f : 0.30f;
    const CanvasRect r = g.rect(l);
    // Clips from `first` to the end of the list are those this layer adds, which may be none or
    // several.
    const std::size_t first = b.clips.size();
    bool animate = true;
    if (l.k == "back") {
      // The backdrop prefers the after clip and falls back to the before clip.
      const auto& key = after ? after : before;
      std::optional<std::size_t> i;
      if (key) i = presenter::media_layer(b, *key, r, 0, b.duration, 0);
      if (!i) i = placeholder(b, r, 0, false);
      b.clips[*i].transform.rotation = l.rot;
      b.clips[*i].label = "Backdrop";
      // A single key holds the blur at 40 from start to end.
      build::keys(b, *i, AnimProp::Blur, {{0, 40, Linear{}}});
      animate = false;
    } else if (l.k == "ic") {
      const std::size_t i = build::shape(b, ShapeKind::path, r, std::nullopt, 0, b.duration, 0);
      // An icon name not in the catalogue leaves the shape without a path or stroke.
      if (const auto* icon = ::qm_core::catalog::icon_by_name(l.name.value_or("")))
        if (auto& c = b.clips[i].content)
          if (auto* sc = std::get_if<ShapeContent>(&*c)) {
            sc->path = icon->d;
            sc->view_box = std::array<float, 4>{0, 0, 24, 24};
            if (l.c) sc->stroke = *l.c;
            sc->stroke_width = std::max(l.w * s / 12, 1.5f);
          }
    } else if (l.k == "n") {
      // `place_recipe_node` takes the delay `d` itself, so the shared entrance below is skipped.
      animate = false;
      if (!l.node) continue;
      const RecipeNode tree = recipe_node_from_layout(*l.node, ctx, 0);
      const NodeSize z = recipe_node_size(tree);
      const float nw = z.w * s, nh = z.h * s;
      const float left = r.x * g.W, top = r.y * g.H, right = left + r.width * g.W,
                  bottom = top + r.height * g.H;
      const float cx = (left + right) / 2, cy = (top + bottom) / 2;
      // A tilted block is held by its centre whatever the layout says. Values not handled below
      // keep the top left corner.
      const std::string hold = l.rot != 0 ? "cc" : l.hold.value_or("tl");
      // `x0` and `y0` are the top left corner the tree is placed at; `px` and `py` are the point
      // it is pinned to.
      float x0 = left, y0 = top, px = left, py = top;
      LayoutAlign ah = LayoutAlign::start, av = LayoutAlign::start;
      if (hold == "cl") {
        y0 = cy - nh / 2, py = cy, av = LayoutAlign::center;
      } else if (hold == "cr") {
        x0 = right - nw, y0 = cy - nh / 2, px = right, py = cy, ah = LayoutAlign::end,
        av = LayoutAlign::center;
      } else if (hold == "tr") {
        x0 = right - nw, px = right, ah = LayoutAlign::end;
      } else if (hold == "cc") {
        x0 = cx - nw / 2, y0 = cy - nh / 2, px = cx, py = cy, ah = av = LayoutAlign::center;
      }
      PlaceContext pc;
      pc.builder = &b;
      pc.args = &args;
      pc.scale = s;
      pc.slot = static_cast<std::uint32_t>(b.roots.size() + 1) * 1000003u;
      const auto placed = place_recipe_node(pc, tree, 0, x0, y0, nw, d);
      const float m = 8 * s;
      std::array<float, 4> room =
          portrait ? std::array<float, 4>{m / g.W, 0.121875f, 303 * s / g.W, 0.7578125f}
                   : std::array<float, 4>{m / g.W, m / g.H, 1 - m / g.W, 1 - m / g.H};
      // Widens the allowed area to take in the layer's own box, which may reach past the margins.
      room = {std::min(room[0], r.x), std::min(room[1], r.y), std::max(room[2], r.x + r.width),
              std::max(room[3], r.y + r.height)};
      pin_recipe_block(b, placed, ah, av, room, px, py, l.rot);
      if (l.rot != 0)
        for (std::size_t i = first; i < b.clips.size(); ++i) b.clips[i].transform.rotation = l.rot;
    } else if (l.k == "s") {
      const bool is_before = l.slot.value_or("") == "before";
      const auto& key = is_before ? before : after;
      std::optional<std::size_t> i;
      if (key) i = presenter::media_layer(b, *key, r, 0, b.duration, l.r * s);
      if (!i) i = placeholder(b, r, l.r * s, is_before);
      b.clips[*i].label = is_before ? "Before" : "After";
      if (is_before && same) {
        const auto* m = b.project ? model::project::media_of(*b.project, b.clips[*i]) : nullptr;
        // When both sides show the same clip, a before video is darkened and stripped of colour by
        // its grade; other media get a half-black layer on top.
        if (m && m->kind == model::media::MediaKind::video) {
          model::clip::ColorGrade grade;
          grade.brightness = -20;
          grade.saturation = -100;
          b.clips[*i].grade = grade;
        } else {
          const std::size_t dim = build::shape(b, ShapeKind::rectangle, r, std::string("#00000080"),
                                               0, b.duration, l.r * s);
          b.clips[dim].label = "Dim";
        }
      }
      if (l.keep) {
        // The wipe opens past its resting share and then settles: a keep of 0.5 opens to 0.72 and
        // returns to 0.5. The difference, as a canvas fraction, becomes `slide` for the layers
        // after this one, so the handle must follow the kept slot in the board. The dim layer is
        // in the range too and wipes along.
        const float k = *l.keep, open = std::min(k + 0.22f, 0.9f);
        for (std::size_t j = first; j < b.clips.size(); ++j) {
          build::reveal(b, j, model::clip::RevealKind::Wipe, false,
                        {{0.2f, open, ExpoOut{}}, {1.2f, k, Linear{}}}, 0);
          if (b.clips[j].reveal) b.clips[j].reveal->feather = 0;
        }
        slide = (open - k) * l.w * s / g.W;
      }
      ++slots;
    } else {
      // Equal sides, within half a unit, and a radius of about half the width make a circle;
      // anything else is a rectangle.
      const bool round = std::abs(l.w - l.h) < 0.5f && l.r >= l.w / 2 - 0.5f;
      const std::size_t i = build::stroked_shape(
          b, round ? ShapeKind::ellipse : ShapeKind::rectangle, r, accented(l.f, accent),
          accented(l.bc, accent), 0, b.duration, l.bw * s, l.r * s);
      if (l.sh) {
        const auto& [c, opacity, blur, x, y] = *l.sh;
        build::set_shape_shadow(b, i, c, opacity, blur * s, x * s, y * s);
      }
      if (l.rot != 0) b.clips[i].transform.rotation = l.rot;
    }
    if (!animate) continue;
    for (std::size_t i = first; i < b.clips.size(); ++i) {
      if (!slider) {
        entrance(b, i, d, 14 * s / g.H, l, style == "overlap");
      } else if ((l.k == "b" && l.part) || l.k == "ic") {
        // Starts `slide` to the side and uses the same times and easing as the wipe, so the handle
        // stays on its edge.
        const float x = b.clips[i].transform.x;
        build::keys(b, i, AnimProp::X, {{0.2f, x + slide, ExpoOut{}}, {1.2f, x, Linear{}}});
      } else {
        build::keys(b, i, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.3f, 1, Linear{}}});
      }
    }
  }
  // Must follow the loop: it reads the opacity keys of the entrances and adds to them.
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe
