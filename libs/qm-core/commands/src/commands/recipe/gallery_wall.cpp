/*
 * Turns a designed board from the wall catalogue into clips and keyframes on the builder.
 * build_gallery_wall picks the board by style and aspect, works out the scale and offset that land
 * it on the canvas, collects the call's accent, background and pictures, and hands them to a Wall.
 * Its run() walks the board's layers in order, sends each one it keeps to the builder for its
 * kind, then lets motion() animate the clips just added. Text stacks are the exception: they are
 * laid out as one block and get their entrance from that placement instead. The running counters
 * decide which picture comes next and how entrances are staggered, so the order of the walk shapes
 * the result.
 */
#include "commands/recipe/gallery_wall.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/recipe/node.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "commands/recipe/presenter.hpp"
#include "qm/core/catalog/icons.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

using namespace model::animation::easing;
using build::AnimProp;
using model::clip::TextContent;
using ::qm_core::catalog::layouts::WallStack;

// Compared as an exact string, so a board colour written in another letter case would not be
// swapped for the accent.
constexpr std::string_view accent_placeholder = "#2F6BFF";

// In these styles the pictures go into icon places (build_path) and the screens of build_box stay
// bare.
bool icon_style(std::string_view name) {
  for (const std::string_view s : {"icon_orbit", "icon_anatomy", "app_icon_wall", "dock_showcase",
                                   "integration_rows", "icon_grid_spotlight"})
    if (name == s) return true;
  return false;
}

// The two gradient stops of a slot that has no picture.
struct Placeholder {
  const char* first;
  const char* second;
};
// Chosen by slot number, or by layer index when there is none, modulo 6: index 8 takes the third
// pair.
constexpr Placeholder placeholders[6] = {{"#3A4256", "#1D2230"}, {"#54483F", "#2A2522"},
                                         {"#2F4A4C", "#172627"}, {"#4A3A52", "#241C29"},
                                         {"#5A5F6B", "#2B2E36"}, {"#46503A", "#22271C"}};

// Matches whole names exactly; any other font on a board becomes Inter.
std::string font_of(const std::string& fn) {
  for (const char* f : {"Anton", "Caveat", "Space Grotesk", "JetBrains Mono", "Playfair Display"})
    if (fn == f) return f;
  return "Inter";
}

bool blank(std::string_view s) { return text::utf8::trim_ascii_space(s).empty(); }

struct Point {
  float x = 0, y = 0;
};

// One run of the builder over one board.
struct Wall {
  RecipeBuilder& b;
  const RecipeAdd& args;
  const WallBoard& board;
  std::string style;
  // Maps design units to canvas pixels; sizes are multiplied by its scale, positions are also
  // offset.
  GalleryFit fit;
  // Canvas width and height in pixels, and the wall's duration in seconds.
  float W = 0, H = 0, D = 0;
  std::string accent;
  // Empty means that the board's own background fill stays.
  std::string background;
  // Used in rotation; an empty entry leaves its place to the placeholder.
  std::vector<std::string> pictures;
  bool icons = false;
  std::uint64_t keep = 0;  // device groups kept
  // In design units, added to device layers before scaling; zero unless "count" leaves some groups
  // out.
  Point shift;
  // Read by picture() before it is raised, so the clip labelled "Picture 1" takes entry 0 of the
  // list.
  std::size_t n = 0;  // pictures, screens and icon places so far
  std::size_t c = 0;  // board layers built so far

  std::string resolve(const std::string& colour) const {
    return colour == accent_placeholder ? accent : colour;
  }
  std::optional<std::string> resolve(const std::optional<std::string>& colour) const {
    if (!colour) return std::nullopt;
    return resolve(*colour);
  }

  // The layer's placed rect in canvas fractions, its rotation and opacity.
  struct Placed {
    CanvasRect rect;
    float rot = 0;
    float op = 1;
  };
  // A layer's x and y are its centre, while the result holds the top left corner. At scale 3 on a
  // 1920 × 1080 canvas with no offset, a 100 × 50 layer at (320, 180) has its centre at (960, 540)
  // and measures 300 × 150 px, so x = 810 / 1920 = 0.421875.
  Placed place(const WallLayer& l) const {
    // A background box takes the whole canvas, even where the fitted board leaves bands at the
    // sides, and drops its own rotation and opacity.
    if (l.k == "b" && gallery_full_size(l, fit)) return {{0, 0, 1, 1}, 0, 1};
    const float lx = l.dev ? l.x + shift.x : l.x, ly = l.dev ? l.y + shift.y : l.y;
    const float cx = lx * fit.s + fit.ox, cy = ly * fit.s + fit.oy;
    const float w = l.w * fit.s, h = l.h * fit.s;
    return {{(cx - w / 2) / W, (cy - h / 2) / H, w / W, h / H}, l.rot, l.op};
  }

  // Sets only rotation and opacity, since the rect is already given when the clip is made.
  void set_frame(std::size_t layer, const Placed& p) {
    auto& t = b.clips.at(layer).transform;
    t.rotation = p.rot;
    t.opacity = p.op;
  }

  // Raises the counter once and gives all clips from `first` on the same label, so a place made of
  // several clips counts as one picture.
  void label_from(std::size_t first) {
    ++n;
    for (std::size_t i = first; i < b.clips.size(); ++i)
      b.clips[i].label = "Picture " + std::to_string(n);
  }

  // The next picture of the list as a layer, when it names one of the project's media.
  std::optional<std::size_t> picture(const Placed& p, float radius) {
    if (pictures.empty()) return std::nullopt;
    // Wraps around: with three pictures the fourth place shows the first again. The counter is not
    // raised here, so each caller must do it after the call.
    const std::string& key = pictures[n % pictures.size()];
    if (key.empty()) return std::nullopt;
    auto layer = presenter::media_layer(b, key, p.rect, 0, D, radius);
    if (layer) set_frame(*layer, p);
    return layer;
  }

  // Builds up to two clips: a black shape that casts the shadow, then the picture or its gradient
  // placeholder with the same frame and radius.
  void build_slot(const WallLayer& l, std::size_t index, const Placed& p) {
    const float radius = l.r * fit.s;
    if (l.sh) {
      const std::size_t caster =
          build::shape(b, build::ShapeKind::rectangle, p.rect, "#000000", 0, D, radius);
      set_frame(caster, p);
      const auto& [colour, opacity, blur, x, y] = *l.sh;
      build::set_shape_shadow(b, caster, colour, opacity, blur * fit.s, x * fit.s, y * fit.s);
    }
    std::optional<std::size_t> card = picture(p, radius);
    if (!card) {
      const Placeholder& pair = placeholders[(l.slot ? *l.slot : index) % 6];
      card = build::shape(b, build::ShapeKind::rectangle, p.rect, pair.first, 0, D, radius);
      set_frame(*card, p);
      build::set_shape_gradient(b, *card, pair.first, pair.second, 135);
    }
    // Raised even when the placeholder was used, so an empty list entry uses up its place rather
    // than moving the next picture forward. Only the card gets the label, not the shadow caster.
    ++n;
    b.clips[*card].label = "Picture " + std::to_string(n);
  }

  // A named catalogue icon wins over the layer's own path data, which is the fallback when the
  // name is missing or unknown. In icon styles an icon place tries a picture first and otherwise
  // shows the "image" sign.
  void build_path(const WallLayer& l, std::size_t first, const Placed& p) {
    std::optional<std::string> path;
    if (l.lucide)
      if (const auto* icon = ::qm_core::catalog::icon_by_name(*l.lucide)) path = icon->d;
    if (!path && l.d) path = *l.d;
    const bool place = icons && l.icon;
    const auto* sign = ::qm_core::catalog::icon_by_name("image");
    if (place) {
      if (picture(p, l.w * fit.s * 0.18f)) {
        label_from(first);
        return;
      }
      path = sign ? std::optional<std::string>(sign->d) : std::nullopt;
    }
    // The line grows with the icon but keeps at least 1.5 px: 72 px wide gives 6.12, while 15 px
    // would give 1.275 and is raised to 1.5.
    const float icon_width = std::max(l.w * fit.s * 0.085f, 1.5f);
    std::optional<std::string> fill = resolve(l.fill);
    std::optional<std::string> stroke = resolve(l.stroke);
    std::array<float, 4> box = l.vb ? *l.vb : std::array<float, 4>{0, 0, 24, 24};
    float width = l.lucide ? icon_width : l.sw * fit.s;
    if (place) {
      // The sign replaces the layer's own path, so the layer's view box, fill and line width no
      // longer apply; its stroke colour is kept when it has one.
      box = {0, 0, 24, 24};
      if (!stroke) stroke = "#FFFFFF";
      width = icon_width;
      fill.reset();
    }
    const std::size_t layer =
        build::path_shape(b, p.rect, path.value_or(""), box, fill, stroke, width);
    set_frame(layer, p);
    if (place) label_from(first);
  }

  void build_text(const WallLayer& l, const Placed& p) {
    // Words from the call replace the board's only for a layer bound to an option. Blank words add
    // no clip, which leaves motion() nothing to animate.
    const std::string text = l.field ? option_text_or(args, *l.field, l.tx) : l.tx;
    if (blank(text)) return;
    CanvasRect r = p.rect;
    // The left edge stays put, so the extra 4% is added on the right.
    r.width *= 1.04f;
    const std::size_t layer =
        build::title(b, text, r, l.wt, l.c.value_or("#FFFFFF"), 0, D, l.sz * fit.s);
    set_frame(layer, p);
    if (TextContent* t = build::text_of(b, layer)) {
      // Line height and tracking become ratios of the type size: a line height of 30 at size 24
      // gives 1.25. The floor of 1 keeps a zero size from dividing by zero.
      const float size = std::max(l.sz, 1.0f);
      t->font = font_of(l.fn);
      t->line_height = l.lh ? *l.lh / size : 1.21f;
      t->tracking = l.ls / size;
      t->italic = l.it != 0;
      // Wrapped at the box's width rather than shrunk into it.
      t->sizing = model::clip::TextSizing::hug;
    }
  }

  // Draws a glass panel or a plain shape, then fills the box with a picture when it is a screen.
  void build_box(const WallLayer& l, const Placed& p, std::size_t first) {
    std::optional<std::string> fill = resolve(l.f);
    // The call's background recolours only an unrotated box that spans the design canvas; other
    // boxes keep their fill.
    if (gallery_full_size(l, fit) && l.rot == 0 && !background.empty()) fill = background;
    const float radius = l.r * fit.s;
    if (l.glass) {
      const auto [blur, panel] = build::glass_panel(b, p.rect, 0, D, radius, 0);
      set_frame(blur, p);
      set_frame(panel, p);
    } else {
      // A square whose radius reaches half its side is drawn as an ellipse, with half a unit of
      // tolerance: 40 × 40 with radius 20 is a circle, with radius 12 a rounded rectangle.
      const bool round = std::abs(l.w - l.h) < 0.5f && l.r >= l.w / 2 - 0.5f;
      const std::size_t layer =
          build::stroked_shape(b, round ? build::ShapeKind::ellipse : build::ShapeKind::rectangle,
                               p.rect, fill, resolve(l.bc), 0, D, l.bc ? l.bw * fit.s : 0, radius);
      set_frame(layer, p);
      if (l.g) {
        const auto& [from, to, angle] = *l.g;
        build::set_shape_gradient(b, layer, resolve(from), to, angle);
      }
      if (l.sh) {
        const auto& [colour, opacity, blur, x, y] = *l.sh;
        build::set_shape_shadow(b, layer, colour, opacity, blur * fit.s, x * fit.s, y * fit.s);
      }
    }
    if (!l.screen || icons) return;
    if (!picture(p, radius)) {
      if (const auto* sign = ::qm_core::catalog::icon_by_name("image")) {
        // Measured in pixels and turned back into fractions per axis, so the sign stays square. A
        // 960 × 540 px screen gives a side of 108 px, which on a 1920 × 1080 canvas is 0.05625
        // wide and 0.1 high.
        const float side = 0.2f * std::min(p.rect.width * W, p.rect.height * H);
        const float cx = (p.rect.x + p.rect.width / 2) * W, cy = (p.rect.y + p.rect.height / 2) * H;
        const CanvasRect r{(cx - side / 2) / W, (cy - side / 2) / H, side / W, side / H};
        const std::size_t layer = build::path_shape(b, r, sign->d, {0, 0, 24, 24}, std::nullopt,
                                                    "#6B7080", std::max(0.085f * side, 1.5f));
        set_frame(layer, p);
      }
    }
    label_from(first);
  }

  // Lays the stack's text layers out as one column, so longer words from the call push the lines
  // below them instead of running over them.
  void build_stack(const WallStack& st) {
    std::vector<std::uint64_t> picked;
    // gallery_text_nodes indexes without a check, so indexes beyond the board are dropped here.
    for (const std::uint64_t k : st.kids)
      if (k < board.layers.size()) picked.push_back(k);
    RecipeStack column =
        recipe_stack(gallery_text_nodes(picked, board.layers, args), st.gap, false);
    column.cross = st.al == "c" ? 1 : 0;
    column.justify = 0;
    // The frame layer is not drawn as a box of its own; its radius, fill and outline become the
    // column's, and only when the stack also gives padding.
    if (st.frame && st.pad && *st.frame < board.layers.size()) {
      const WallLayer& f = board.layers[*st.frame];
      column.pad = *st.pad;
      column.radius = f.r;
      if (f.f) column = recipe_node_with_color(std::move(column), resolve(*f.f));
      if (f.bc && f.bw > 0)
        column = recipe_node_with_outline(std::move(column), resolve(*f.bc), f.bw);
    }

    // The stack's box holds two opposite corners in design units, not a corner and a size.
    const float X0 = st.box[0] * fit.s + fit.ox, Y0 = st.box[1] * fit.s + fit.oy;
    const float X1 = st.box[2] * fit.s + fit.ox, Y1 = st.box[3] * fit.s + fit.oy;
    using model::flex::LayoutAlign;
    // Returns the fixed point on one axis and sets the matching alignment: for a box from 100 to
    // 300, "c" gives 200, "e" gives 300 and anything else 100.
    const auto anchor = [](const std::string& a, float lo, float hi, LayoutAlign& how) {
      how = a == "c" ? LayoutAlign::center : a == "e" ? LayoutAlign::end : LayoutAlign::start;
      return a == "c" ? (lo + hi) / 2 : a == "e" ? hi : lo;
    };
    LayoutAlign ah{}, av{};
    const float ax = anchor(st.ah, X0, X1, ah), ay = anchor(st.av, Y0, Y1, av);

    // The area the block may use: 10 design units in from the canvas edges, or on portrait
    // canvases a fixed inset. At 1080 × 1920 that inset runs from 48 to 909 across and from 234 to
    // 1455 down.
    float left = 10 * fit.s, top = 10 * fit.s, right = W - 10 * fit.s, bottom = H - 10 * fit.s;
    if (b.aspect < 1) {
      left = W * 16 / 360, top = 0.121875f * H, right = W - W * 57 / 360, bottom = 0.7578125f * H;
    }
    // Widened where the stack's own box reaches past those margins, so the designed position
    // always lies inside the room.
    std::array<float, 4> room{std::min(X0, left) / W, std::min(Y0, top) / H,
                              std::max(X1, right) / W, std::max(Y1, bottom) / H};

    PlaceContext ctx;
    ctx.builder = &b;
    ctx.args = &args;
    ctx.scale = fit.s;
    // Derived from the number of roots so far, so stacks placed at different root counts get
    // different slots; with no roots it is 1000003, not 0.
    ctx.slot = static_cast<std::uint32_t>(b.roots.size()) * 1000003u + 1000003u;
    const std::size_t first = b.clips.size();
    const auto placed =
        place_recipe_node(ctx, RecipeNode(std::move(column)), 0, X0, Y0, X1 - X0, 0.15f);
    // On a very short wall the block's entrance would run past its layers' end.
    for (std::size_t i = first; i < b.clips.size(); ++i)
      for (auto& k : b.clips[i].keyframes) k.time = std::min(k.time, b.clips[i].duration);
    pin_recipe_block(b, placed, ah, av, room, ax, ay, 0);
  }

  void motion(const WallLayer& l, std::size_t first);
  void run();
};

// Key times stay inside the layer.
std::vector<Key> within(float D, std::vector<Key> list) {
  // On a short wall late keys gather at the end: with a duration of 0.5, keys at 0.3 and 0.9 land
  // at 0.3 and 0.5. Their order is kept.
  for (Key& k : list) k.time = std::clamp(k.time, 0.0f, D);
  return list;
}

// Animates the clips from `first` to the end of the list, so it must run right after the layer is
// built and before anything else adds clips.
void Wall::motion(const WallLayer& l, std::size_t first) {
  // An unrotated layer that covers nearly the whole canvas holds still.
  if (l.w * fit.s >= 0.98f * W && l.h * fit.s >= 0.98f * H && l.rot == 0) return;
  // The layer's place in the stagger; negative values count as 0. Its parity picks the direction
  // in several of the motions below.
  const float m = static_cast<float>(std::max(l.m, 0));
  const bool odd = std::max(l.m, 0) % 2 == 1;
  const std::string& kind = board.kind;
  const auto put = [&](std::size_t layer, AnimProp prop, std::vector<Key> list) {
    const auto k = within(D, std::move(list));
    build::keys(b, layer, prop, k);
  };
  // Rises from y0 to y1, then sways 5 design units to either side of y1 until the wall ends. With
  // t1 = 0.9 and a duration of 5, sway keys fall at 2.5 and 4.1; even layers go down first, odd
  // ones up.
  const auto rise_and_bob = [&](std::size_t layer, float t0, float y0, float t1, float y1) {
    std::vector<Key> list{{t0, y0, ExpoOut{}}, {t1, y1, EaseInOut{}}};
    const float bob = 5 * fit.s / H;
    bool down = !odd;
    // At most one key per 1.6 s; a huge duration can't make the list unbounded beyond that.
    for (float t = t1 + 1.6f; t < D && list.size() < 4096; t += 1.6f) {
      list.push_back({t, down ? y1 + bob : y1 - bob, EaseInOut{}});
      down = !down;
    }
    put(layer, AnimProp::Y, std::move(list));
  };
  for (std::size_t i = first; i < b.clips.size(); ++i) {
    const auto& t = b.clips[i].transform;
    // The laid-out pose. Entrances end on it, while drift and orbit pass through it halfway.
    const float x = t.x, y = t.y, rw = t.width, rh = t.height, o = t.opacity;
    const auto fade_in = [&](float t0, float over, float to) {
      put(i, AnimProp::Opacity, {{t0, 0, EaseOut{}}, {t0 + over, to, Linear{}}});
    };
    if (kind == "fan") {
      // Cards start upright at the middle of the canvas and spread to their places and angles.
      // Layer 2 moves from 0.14 to 1.04 s.
      const float t0 = 0.07f * m, t1 = t0 + 0.9f;
      put(i, AnimProp::X, {{t0, 0.5f - rw / 2, ExpoOut{}}, {t1, x, Linear{}}});
      put(i, AnimProp::Rotation, {{t0, 0, ExpoOut{}}, {t1, l.rot, Linear{}}});
      rise_and_bob(i, t0, y + 0.03f, t1, y);
      fade_in(t0, 0.25f, o);
    } else if (kind == "deck") {
      const float t0 = 0.14f * m, t1 = t0 + 0.7f;
      put(i, AnimProp::X, {{t0, x - 34 * fit.s / W, ExpoOut{}}, {t1, x, Linear{}}});
      rise_and_bob(i, t0, y - 34 * fit.s / H, t1, y);
      fade_in(t0, 0.25f, o);
    } else if (kind == "drop") {
      const float t0 = 0.1f * m, t1 = t0 + 0.65f;
      put(i, AnimProp::Y, {{t0, y - 34 * fit.s / H, ExpoOut{}}, {t1, y, Linear{}}});
      put(i, AnimProp::Rotation, {{t0, l.rot + 7, ExpoOut{}}, {t1, l.rot, Linear{}}});
      fade_in(t0, 0.2f, o);
    } else if (kind == "hero") {
      // Pictures grow slowly by 8% over the whole wall; other layers slide in from the left by 1.1
      // times their own width.
      if (l.k == "i")
        put(i, AnimProp::Scale, {{0, 1, Linear{}}, {D, 1.08f, Linear{}}});
      else
        put(i, AnimProp::X, {{0, x - 1.1f * (l.w * fit.s) / W, ExpoOut{}}, {0.9f, x, Linear{}}});
    } else if (kind == "drift") {
      // Degrees to radians. The layer slides along its own tilted x axis, or its y axis in the two
      // column styles, so a tilted row moves along its tilt. Odd layers go the opposite way.
      const float th = l.rot * 0.017453292f;
      const bool across = style == "app_icon_wall" || style == "staggered_columns";
      const float dx = across ? -std::sin(th) : std::cos(th);
      const float dy = across ? std::cos(th) : std::sin(th);
      const float A = odd ? -11 * fit.s : 11 * fit.s;
      put(i, AnimProp::X, {{0, x - A * dx / W, Linear{}}, {D, x + A * dx / W, Linear{}}});
      put(i, AnimProp::Y, {{0, y - A * dy / H, Linear{}}, {D, y + A * dy / H, Linear{}}});
      fade_in(0.05f * m, 0.5f, o);
    } else if (kind == "float") {
      const float t0 = 0.09f * m, t1 = t0 + 0.8f;
      rise_and_bob(i, t0, y + 30 * fit.s / H, t1, y);
      fade_in(t0, 0.35f, o);
    } else if (kind == "split") {
      const float t0 = 0.05f * m;
      // Odd layers come from the right and even ones from the left, each by half the canvas width.
      put(i, AnimProp::X, {{t0, odd ? x + 0.5f : x - 0.5f, ExpoOut{}}, {t0 + 0.8f, x, Linear{}}});
      fade_in(t0, 0.25f, o);
    } else if (kind == "orbit") {
      // Offset of the clip's centre from the canvas centre. Kept in pixels because fractions would
      // turn the circle into an ellipse on a canvas that is not square.
      const float ex = (x + rw / 2) * W - W / 2, ey = (y + rh / 2) * H - H / 2;
      const float r = std::hypot(ex, ey);
      // Only small layers at a clear distance from the centre travel; large or central ones just
      // fade in.
      if (l.w * fit.s <= 0.2f * W && r >= 20 * fit.s) {
        // 0.11 radians per second, so 10 s gives 1.1 radians, about 63°, with the designed place
        // in the middle of the arc.
        const float th0 = std::atan2(ey, ex), sweep = 0.11f * std::max(D, 1.0f);
        std::vector<Key> xs, ys;
        // Thirteen keys joined by straight segments stand in for the arc; at 1.1 radians each
        // segment covers about 5°.
        for (int k = 0; k <= 12; ++k) {
          const float f = static_cast<float>(k) / 12;
          const float th = th0 + (f - 0.5f) * sweep;
          xs.push_back({f * D, x + (r * std::cos(th) - ex) / W, Linear{}});
          ys.push_back({f * D, y + (r * std::sin(th) - ey) / H, Linear{}});
        }
        put(i, AnimProp::X, std::move(xs));
        put(i, AnimProp::Y, std::move(ys));
        fade_in(0.04f * m, 0.35f, o);
      } else {
        fade_in(0, 0.4f, o);
      }
    } else if (kind == "diamond") {
      // Staggered by build order rather than by the layer's motion number: the eleventh layer
      // built starts at 0.45 s.
      const float t0 = 0.035f * static_cast<float>(c) + 0.1f;
      if (l.diamond) {
        // Clamped by hand because these keys do not pass through `put`.
        const Key k0{std::min(t0, D), 0, ExpoOut{}}, k1{std::min(t0 + 0.6f, D), 0.5f, Linear{}};
        build::reveal(b, i, model::clip::RevealKind::Diamond, false, {k0, k1}, 0);
      } else {
        fade_in(t0, 0.3f, o);
      }
    } else {
      // Both parts of the delay are capped, so a crowded board still starts its last layer by 1.15
      // s.
      const float t0 = std::min(0.06f * m, 0.9f) + std::min(0.004f * static_cast<float>(c), 0.25f);
      put(i, AnimProp::Y, {{t0, y + 14 * fit.s / H, ExpoOut{}}, {t0 + 0.6f, y, Linear{}}});
      fade_in(t0, 0.3f, 1);
    }
  }
}

// Centre of the bounding box, not the mean of the centres, with rotation ignored: widths 40 at x
// 100 and 80 at x 300 span 80 to 340 and give 210.
Point centre_of(const std::vector<const WallLayer*>& set) {
  float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const WallLayer* l : set) {
    x0 = std::min(x0, l->x - l->w / 2), x1 = std::max(x1, l->x + l->w / 2);
    y0 = std::min(y0, l->y - l->h / 2), y1 = std::max(y1, l->y + l->h / 2);
  }
  // Without this an empty set would combine opposite infinities into NaN.
  if (set.empty()) return {};
  return {(x0 + x1) / 2, (y0 + y1) / 2};
}

// Settles the device groups and the stacks first, because the layer loop needs both to know what
// to skip and where each stack belongs.
void Wall::run() {
  // Device groups: "count" keeps the first k and moves them to where the whole set stood.
  std::uint64_t groups = 0;
  for (const WallLayer& l : board.layers)
    if (l.dev) groups = std::max(groups, *l.dev + 1);
  keep = groups;
  // NaN stands for a count that was not given, which keeps all groups.
  const float count = option_number(args, "count", std::numeric_limits<float>::quiet_NaN());
  if (!std::isnan(count)) {
    // A count of 2.7 keeps 2 groups, and 0 or less keeps 1. The comparison is made in double,
    // before the cast, since casting a value too large for the integer type is undefined.
    const double k = std::max(1.0, std::trunc(static_cast<double>(count)));
    keep = k >= static_cast<double>(groups) ? groups : static_cast<std::uint64_t>(k);
  }
  if (keep < groups) {
    std::vector<const WallLayer*> all, kept;
    for (const WallLayer& l : board.layers)
      if (l.dev) {
        all.push_back(&l);
        if (*l.dev < keep) kept.push_back(&l);
      }
    const Point a = centre_of(all), k = centre_of(kept);
    // If all devices centre on x 320 and the kept ones on 250, the kept ones move 70 units to the
    // right.
    shift = {a.x - k.x, a.y - k.y};
  }

  // A stack is built when the loop reaches its lowest layer index, so it takes that layer's place
  // in the order. Kids 7 and 5 with frame 4 are anchored at 4.
  std::map<std::uint64_t, const WallStack*> anchors;
  std::set<std::uint64_t> members;
  for (const WallStack& st : board.stacks) {
    std::optional<std::uint64_t> anchor = st.frame;
    for (const std::uint64_t k : st.kids) {
      anchor = anchor ? std::min(*anchor, k) : k;
      members.insert(k);
    }
    if (st.frame) members.insert(*st.frame);
    if (anchor) anchors.emplace(*anchor, &st);
  }

  for (std::size_t i = 0; i < board.layers.size(); ++i) {
    const WallLayer& l = board.layers[i];
    if (l.drop || (l.dev && *l.dev >= keep)) continue;
    if (const auto a = anchors.find(i); a != anchors.end()) build_stack(*a->second);
    // Stack members, the anchor included, are already part of the block, so they are not built a
    // second time.
    if (members.contains(i)) continue;
    // These layers appear only when the call brings no pictures, or in an icon style.
    if (l.in && !pictures.empty() && !icons) continue;
    const std::size_t first = b.clips.size();
    const Placed p = place(l);
    if (l.k == "i")
      build_slot(l, i, p);
    else if (l.k == "p")
      build_path(l, first, p);
    else if (l.k == "t")
      build_text(l, p);
    else
      build_box(l, p, first);
    // Runs before the counter is raised, so the first layer built has a build-order delay of zero.
    motion(l, first);
    ++c;
  }
  build::fade_out_recipe_tail(b);
}

}  // namespace

// The result points into the catalogue's own entry, so callers must not free it.
const WallBoard* gallery_board(std::string_view name, float aspect) {
  const auto& all = ::qm_core::catalog::layouts::wall_designs();
  const auto it = all.find(std::string(name));
  if (it == all.end()) return nullptr;
  return aspect >= 1 ? &it->second.h : &it->second.v;
}

// A 1920 × 1080 canvas gives scale 3 and no offset. A landscape board on 1080 × 1080 gives 1.6875,
// the smaller ratio, and is centred with 236.25 px above and below.
GalleryFit gallery_fit(float canvas_w, float canvas_h, bool portrait_board) {
  GalleryFit f;
  if (portrait_board) f.dw = 360, f.dh = 640;
  const float sx = canvas_w / f.dw, sy = canvas_h / f.dh;
  // For a canvas within 0.02 of the board's aspect the larger ratio is used, so rounding in the
  // canvas size leaves no thin uncovered strip.
  const bool own_shape = std::abs(canvas_w / canvas_h - f.dw / f.dh) < 0.02f;
  f.s = own_shape ? std::max(sx, sy) : std::min(sx, sy);
  f.ox = (canvas_w - f.dw * f.s) / 2;
  f.oy = (canvas_h - f.dh * f.s) / 2;
  return f;
}

bool gallery_full_size(const WallLayer& l, const GalleryFit& fit) {
  return l.w >= 0.98f * fit.dw && l.h >= 0.98f * fit.dh;
}

std::vector<RecipeNode> gallery_text_nodes(std::span<const std::uint64_t> picked,
                                           std::span<const WallLayer> layers,
                                           const RecipeAdd& args) {
  std::vector<RecipeNode> out;
  out.reserve(picked.size());
  for (const std::uint64_t k : picked) {
    const WallLayer& l = layers[k];
    const std::string text = l.field ? option_text_or(args, *l.field, l.tx) : l.tx;
    // Sizes, tracking and line height stay in design units here, unlike in build_text; build_stack
    // passes the scale separately through its PlaceContext.
    RecipeText t = recipe_text_node(text, l.wt, l.c.value_or("#FFFFFF"), l.sz);
    t.font = font_of(l.fn);
    t.tracking = l.ls;
    t.line_height = l.lh;
    t.italic = l.it != 0;
    // Long titles and large type wrap wider and take a third line; the layer's own words
    // decide, not the call's.
    const bool long_text = text::utf8::char_count(l.tx) > 14;
    const bool large = long_text || !(l.sz < 24);
    // A layer 200 units wide wraps at 210 when h2 is set, else at 270 for long or large type and
    // 220 for the rest. The h2 flag changes only the width, not the number of lines.
    t.max_w = l.w * (l.h2 ? 1.05f : large ? 1.35f : 1.1f);
    t.max_lines = large ? 3 : 2;
    out.emplace_back(std::move(t));
  }
  return out;
}

// An unknown style adds nothing to the builder.
void build_gallery_wall(RecipeBuilder& b, const RecipeAdd& args) {
  const std::string style = option_text_or(args, "style", "diagonal_wall");
  const WallBoard* board = gallery_board(style, b.aspect);
  if (!board) return;
  Wall w{.b = b,
         .args = args,
         .board = *board,
         .style = style,
         .fit = {},
         .accent = {},
         .background = {},
         .pictures = {},
         .shift = {}};
  w.W = b.canvas_w();
  w.H = b.canvas_h();
  w.D = b.duration;
  // The same split at aspect 1 as in gallery_board; if the two differed, the board would be scaled
  // by the wrong design size.
  w.fit = gallery_fit(w.W, w.H, b.aspect < 1);
  const bool branded = b.project && b.project->presentation.brand;
  // Without an accent from the call or a brand, the placeholder resolves to itself and the board
  // keeps its designed colours.
  w.accent = args.accent || branded ? b.accent : std::string(accent_placeholder);
  w.background = option_text_or(args, "background", "");
  w.pictures = option_list(args, "pictures", {});
  // The "pictures" option wins; the call's media fills in only when that list is empty.
  if (w.pictures.empty()) w.pictures = args.media;
  w.icons = icon_style(style);
  w.run();
}

}  // namespace qm_core::commands::recipe
