/*
 * Draws comment overlays, audio cards and small ticker elements from catalogue layouts. scene_for
 * finds the style and the scale from its design grid to the canvas; without a match nothing is
 * drawn. recipe_comments then adds the background, the blurred backdrop and the drifting wall,
 * where the style has them, before the style's roots. Each root becomes a node tree that is placed
 * and pinned, after which the clips it added, known by their index range, get the motion of the
 * style's kind.
 */
#include "commands/recipe/comments.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/recipe/layout_nodes.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "commands/recipe/presenter.hpp"
#include "qm/core/catalog/layouts.hpp"
#include "qm/core/model/clip/time_map.hpp"

namespace qm_core::commands::recipe {

namespace {

using build::AnimProp;
using model::clip::Clip;
using model::clip::TrackKind;
using model::flex::LayoutAlign;
using ::qm_core::catalog::layouts::WallItem;
using ::qm_core::catalog::layouts::WidgetStyle;
using namespace model::animation::easing;

constexpr float deg = std::numbers::pi_v<float> / 180;

// What scene_for settles for the rest of the recipe. The style points into the catalogue and isn't
// owned here; gw and gh are the design grid, s the canvas pixels per grid unit. The two flags
// choose how recipe_comments positions the roots.
struct Scene {
  const WidgetStyle* style = nullptr;
  std::string id;
  float gw = 0, gh = 0;
  float s = 1;
  bool tall_small = false;
  bool wide_comments = false;
};

// Gives nothing for an unknown style, for a style without a form for this orientation, or for a
// recipe other than the three handled.
std::optional<Scene> scene_for(Recipe recipe, const RecipeBuilder& b, const std::string& id) {
  const float W = b.canvas_w(), H = b.canvas_h();
  const bool portrait = b.aspect < 1;
  Scene out;
  out.id = id;
  if (recipe == Recipe::comment_reply) {
    const auto& all = ::qm_core::catalog::layouts::comment_overlay_styles();
    const auto found = all.find(id);
    if (found == all.end()) return std::nullopt;
    out.style = &found->second;
    out.gw = 360, out.gh = 640;
    out.wide_comments = !portrait;
    // Portrait fits the whole grid. A wide canvas uses one and a half times the height fit, 2.53
    // at 1080 high, so the grid is taller than the canvas and recipe_comments measures the roots
    // from the bottom.
    out.s = portrait ? std::min(W / out.gw, H / out.gh) : 1.5f * H / 640;
  } else if (recipe == Recipe::audio_card) {
    const auto& all = ::qm_core::catalog::layouts::audio_player_styles();
    const auto found = all.find(id);
    if (found == all.end()) return std::nullopt;
    const auto& form = portrait ? found->second.v : found->second.h;
    if (!form) return std::nullopt;
    out.style = &*form;
    out.gw = portrait ? 360 : 640, out.gh = portrait ? 640 : 360;
    out.s = std::min(W / out.gw, H / out.gh);
  } else if (recipe == Recipe::small_element) {
    const auto& all = ::qm_core::catalog::layouts::ticker_styles();
    const auto found = all.find(id);
    if (found == all.end() || !found->second.h) return std::nullopt;
    out.style = &*found->second.h;
    out.gw = 472, out.gh = 266;
    out.tall_small = portrait;
    // The portrait scale comes from a width of 380, while the 472 by 266 grid still decides which
    // side or edge a root belongs to.
    out.s = portrait ? W / 380 : std::min(W / out.gw, H / out.gh);
  } else {
    return std::nullopt;
  }
  return out;
}

bool show_live(const RecipeAdd& args) {
  const nlohmann::json* given = option_value(args, "show_live");
  if (!given) return true;
  const nlohmann::json& v = *given;
  if (v.is_boolean()) return v.get<bool>();
  // Besides a boolean false only the exact string "false" turns it off; numbers and other strings
  // leave it on.
  return !(v.is_string() && v.get<std::string>() == "false");
}

// The seconds live counters start from and run to: the sound under the build's start, the
// microphone first, then the camera, the screen and the music.
std::pair<std::int64_t, std::int64_t> counter_seconds(const RecipeBuilder& b) {
  const auto fallback = std::pair<std::int64_t, std::int64_t>{
      0,
      static_cast<std::int64_t>(std::clamp(std::ceil(static_cast<double>(b.duration)), 0.0, 1e9))};
  if (!b.project) return fallback;
  const TrackKind order[] = {TrackKind::Microphone, TrackKind::Camera, TrackKind::Screen,
                             TrackKind::Music};
  // The track is the outer loop, so a microphone clip wins over a camera clip wherever the two
  // stand in the clip list.
  for (const TrackKind track : order)
    for (const Clip& c : b.project->timeline.clips) {
      // The clip must cover the build's start; one that ends exactly there is passed over.
      if (c.track != track || c.start > b.start || c.start.us + c.duration.us <= b.start.us)
        continue;
      const auto* m = model::project::media_of(*b.project, c);
      if (!m || !(m->has_audio || m->kind == model::media::MediaKind::audio)) continue;
      const double into =
          model::timing::source_offset(c.time_map(), static_cast<double>(b.start.us - c.start.us));
      // Position in the source file, in seconds: at plain speed, a build starting 2 s into a clip
      // trimmed by 10 s gives 12. The time map accounts for other speeds.
      const double at = (into + static_cast<double>(c.source_in.us)) / 1e6;
      // Both numbers are bounded before or instead of a risky cast: a non-finite position becomes
      // 0, and an unknown media duration gives a total of 0.
      const auto base =
          static_cast<std::int64_t>(std::clamp(std::isfinite(at) ? at : 0, -1e9, 1e9));
      const std::int64_t total =
          m->duration ? static_cast<std::int64_t>(std::clamp(
                            m->duration->us / 1000000, std::int64_t{0}, std::int64_t{1000000000}))
                      : 0;
      return {base, total};
    }
  return fallback;
}

void background(RecipeBuilder& b, const RecipeAdd& args, const WidgetStyle& st,
                const std::string& accent) {
  // The "background" option only recolours a style that has a background; it doesn't add one to a
  // style without.
  if (!st.bg) return;
  const std::string given = option_text_or(args, "background", "");
  const std::string colour = accent_rule(given.empty() ? *st.bg : given, accent);
  build::shape(b, build::ShapeKind::rectangle, {0, 0, 1, 1}, colour, 0, b.duration, 0);
}

void backdrop(RecipeBuilder& b, const std::vector<std::string>& avatars) {
  // A tenth larger than the canvas on every side, so that the soft edges of the blur fall outside
  // the frame.
  const CanvasRect over{-0.1f, -0.1f, 1.2f, 1.2f};
  std::optional<std::size_t> layer;
  if (!avatars.empty()) layer = presenter::media_layer(b, avatars.front(), over, 0, b.duration, 0);
  // Also reached when media_layer gives no layer for the avatar, so the gradient stands in for
  // both cases.
  if (!layer) {
    layer = build::shape(b, build::ShapeKind::rectangle, over, std::string("#6B3A1E"), 0,
                         b.duration, 0);
    build::set_shape_gradient(b, *layer, "#B5602A", "#3A2418", 135);
  }
  build::keys(b, *layer, AnimProp::Blur, {{0, 40, Linear{}}});
  // A black veil of about 35 per cent, added after the blurred layer and before the wall and the
  // roots.
  build::shape(b, build::ShapeKind::rectangle, {0, 0, 1, 1}, std::string("#00000059"), 0,
               b.duration, 0);
}

void wall(RecipeBuilder& b, const RecipeAdd& args, const WidgetStyle& st,
          const std::vector<std::string>& avatars) {
  if (st.wall.empty()) return;
  const float W = b.canvas_w(), H = b.canvas_h();
  const bool portrait = b.aspect < 1;
  const float sw = portrait ? W / 360 : W / 630;
  // On a wide canvas the wall's design point (165, 320) lands on the canvas centre; in portrait
  // the wall starts at the top left corner.
  const float ox = portrait ? 0 : W / 2 - 165 * sw, oy = portrait ? 0 : H / 2 - 320 * sw;
  const std::vector<std::string> comments = option_list(args, "comments", {});
  std::size_t boxes = 0, avatar_turn = 0, comment_turn = 0;
  for (const WallItem& item : st.wall) {
    // Items are given by their centre, the rectangle by its top left corner in canvas shares. In
    // portrait an item at x 180 with width 60 starts at 0.4167 and is 0.1667 wide.
    const CanvasRect r{(item.x * sw + ox - item.w * sw / 2) / W,
                       (item.y * sw + oy - item.h * sw / 2) / H, item.w * sw / W, item.h * sw / H};
    const std::size_t before = boxes;
    std::size_t layer = 0;
    if (item.k == "b") {
      layer = build::stroked_shape(b, build::ShapeKind::rectangle, r, item.f, item.bc, 0,
                                   b.duration, item.bw * sw, item.r * sw);
      ++boxes;
    } else if (item.k == "i") {
      // Avatars and comments each have their own counter, so both lists are used in order and
      // start again when the wall has more places than they have entries.
      const std::size_t t = avatar_turn++;
      std::optional<std::size_t> got;
      if (!avatars.empty())
        got = presenter::media_layer(b, avatars[t % avatars.size()], r, 0, b.duration, item.r * sw);
      if (!got) {
        got = build::shape(b, build::ShapeKind::ellipse, r, avatar_palette(t).first, 0, b.duration,
                           0);
        b.clips[*got].label = "Avatar";
      }
      layer = *got;
    } else {
      std::string words = item.tx;
      if (!comments.empty()) words = comments[comment_turn++ % comments.size()];
      // Adds 2.5 per cent on each side, so the text box grows without moving its centre.
      const CanvasRect wider{r.x - 0.025f * r.width, r.y, 1.05f * r.width, r.height};
      layer = build::title(b, words, wider, item.wt, item.c.value_or("#FFFFFF"), 0, b.duration,
                           item.sz * sw);
      build::font_inter(b, layer);
    }
    if (item.rot != 0) b.clips[layer].transform.rotation = item.rot;
    const std::size_t g = (before > 0 ? before - 1 : 0) / 3;
    const float d = (g % 2 == 1 ? -14.0f : 14.0f) * sw;
    const auto& t = b.clips[layer].transform;
    // The drift follows the item's own angle, so a slanted item slides along its slant. The parts
    // are divided by W and H because positions are shares of the canvas.
    const float dx = std::cos(item.rot * deg) * d / W, dy = std::sin(item.rot * deg) * d / H;
    const float x = t.x, y = t.y;
    // Runs from one side of the layout position to the other, so the item is exactly in place at
    // the middle of the build.
    build::keys(b, layer, AnimProp::X, {{0, x - dx, Linear{}}, {b.duration, x + dx, Linear{}}});
    build::keys(b, layer, AnimProp::Y, {{0, y - dy, Linear{}}, {b.duration, y + dy, Linear{}}});
    const float at = 0.03f * static_cast<float>(g);
    build::keys(b, layer, AnimProp::Opacity, {{at, 0, EaseOut{}}, {at + 0.4f, 1, Linear{}}});
  }
}

struct Anchor {
  std::uint8_t h = 0, v = 0;  // 0 start, 1 centre, 2 end
};

LayoutAlign align_of(std::uint8_t a) {
  return a == 1 ? LayoutAlign::center : a == 2 ? LayoutAlign::end : LayoutAlign::start;
}

// Finds the typed line by its words: the first clip in first..end whose text equals "label_1" gets
// the effect and the search stops. Keeping to that range leaves the clips of other roots alone.
void type_line(RecipeBuilder& b, const RecipeAdd& args, std::size_t first, std::size_t end) {
  const std::string line = option_text_or(args, "label_1", "");
  for (std::size_t i = first; i < end; ++i)
    if (const auto* t = build::text_of(b, i); t && t->text == line) {
      model::clip::text_effect::Typewriter typing;
      typing.speed = 14;
      typing.cursor = false;
      typing.delay = seconds_to_time(0.6);
      build::text_effect(b, i, model::clip::TextEffect{typing});
      return;
    }
}

}  // namespace

void recipe_comments(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args) {
  const auto found = scene_for(recipe, b, option_text_or(args, "style", ""));
  if (!found) return;
  const Scene& sc = *found;
  const WidgetStyle& st = *sc.style;
  const float W = b.canvas_w(), H = b.canvas_h();
  const bool portrait = b.aspect < 1;

  std::vector<std::string> avatars = option_list(args, "avatars", {});
  if (avatars.empty()) avatars = args.media;
  const std::string accent = recipe_accent_color(b, args);

  background(b, args, st, accent);
  if (st.backdrop) backdrop(b, avatars);
  wall(b, args, st, avatars);

  LayoutContext ctx;
  std::tie(ctx.base, ctx.total) = counter_seconds(b);
  ctx.avatars = avatars;
  ctx.accent = accent;
  ctx.args = &args;
  ctx.counter = b.duration;
  ctx.stagger = st.kind == "chat";
  ctx.show_live = show_live(args);

  const float k = sc.s * recipe_size_factor(args);
  // The lowest and leftmost edges over all roots, in grid units, which the placement below
  // measures from. With no roots they stay infinite, but then the loop that uses them doesn't run.
  float bottom = -INFINITY, left = INFINITY;
  for (const auto& r : st.roots) {
    bottom = std::max(bottom, r.y + r.h / 2);
    left = std::min(left, r.x - r.w / 2);
  }

  for (std::size_t i = 0; i < st.roots.size(); ++i) {
    const auto& root = st.roots[i];
    const RecipeNode tree = recipe_node_from_layout(root.node, ctx, 0);
    const float wk = root.w * k, hk = root.h * k;
    float x0 = 0, y0 = 0;
    Anchor a;
    if (sc.tall_small) {
      // A root almost as wide as the grid starts at the left edge. Others go right, left or centre
      // by where their middle lies: beyond 0.62 of the grid, before 0.38, or between. The vertical
      // choice works the same way, and the edges used are those of the portrait room further down.
      if (root.w >= sc.gw - 40) {
        x0 = 0;
      } else if (root.x / sc.gw > 0.62f) {
        x0 = 0.8416667f * W - wk, a.h = 2;
      } else if (root.x / sc.gw < 0.38f) {
        x0 = 16.0f / 360 * W;
      } else {
        x0 = (W - wk) / 2, a.h = 1;
      }
      if (root.y / sc.gh > 0.62f)
        y0 = 485.0f / 640 * H - hk, a.v = 2;
      else if (root.y / sc.gh < 0.38f)
        y0 = 78.0f / 640 * H;
      else
        y0 = (H - hk) / 2, a.v = 1;
    } else {
      // Wide comments keep their distances from the leftmost root, which gets a margin of at least
      // 16 units: with k at 2 and a leftmost edge of 4, that root starts at 32 pixels.
      x0 = sc.wide_comments ? ((root.x - root.w / 2) - left) * k + std::max(left, 16.0f) * k
                            : (root.x - root.w / 2) * k;
      if (root.w >= sc.gw - 1) x0 = 0;
      // The lowest edge keeps its share of the canvas height, and the other roots keep their
      // scaled distance above it. On a canvas 1080 high with a 640 grid and k at 2.53, a lowest
      // edge of 600 lands at 1012.5 and a root ending at 500 ends near 759.
      const float bottom_px = H * bottom / sc.gh - (bottom - (root.y + root.h / 2)) * k;
      if (root.y - root.h / 2 <= 1) {
        y0 = 0;
      } else if (root.y > 0.36f * sc.gh && !root.down) {
        // The position is the same as in the last branch; only the anchor differs. Here the bottom
        // edge is the pinned one, there the top.
        y0 = bottom_px - hk, a.v = 2;
      } else {
        y0 = bottom_px - hk;
      }
    }
    // A turned root is pinned by its centre, the one point that the rotation leaves in place.
    if (root.rot != 0) a = {1, 1};
    const float px = x0 + (a.h == 0 ? 0 : a.h == 1 ? wk / 2 : wk);
    const float py = y0 + (a.v == 0 ? 0 : a.v == 1 ? hk / 2 : hk);

    // Taken before placing, so that first..end covers just the clips added for this root.
    const std::size_t first = b.clips.size();
    PlaceContext pc;
    pc.builder = &b;
    pc.args = &args;
    pc.scale = k;
    pc.slot = static_cast<std::uint32_t>(b.roots.size() + 1) * 1000003u;
    const float entrance = st.kind == "stack" ? 0.25f * static_cast<float>(i) : 0.1f;
    const auto placed = place_recipe_node(pc, tree, 0, x0, y0, wk, entrance);
    std::array<float, 4> room{};
    if (portrait) {
      // The portrait room is the usual safe area, stretched wherever the block already reaches
      // beyond it, so the block lies inside its own room.
      room = {std::min(x0, 16.0f / 360 * W) / W, std::min(y0, 0.121875f * H) / H,
              std::max(x0 + wk, 0.8416667f * W) / W, std::max(y0 + hk, 0.7578125f * H) / H};
    } else {
      const float m = 10 * k;
      room = {std::min(x0, m) / W, std::min(y0, m) / H, std::max((x0 + wk) / W, 1 - m / W),
              std::max((y0 + hk) / H, 1 - m / H)};
    }
    pin_recipe_block(b, placed, align_of(a.h), align_of(a.v), room, px, py, root.rot);

    const std::size_t end = b.clips.size();
    for (std::size_t l = first; l < end; ++l) {
      auto& t = b.clips[l].transform;
      // Must come before the tilt keys, which start from the clip's rotation: a root turned by 5
      // swings from 12 back to 5.
      if (root.rot != 0) t.rotation = root.rot;
      if (st.kind == "tilt")
        build::keys(b, l, AnimProp::Rotation,
                    {{0.1f, t.rotation + 7, ExpoOut{}}, {0.75f, t.rotation, Linear{}}});
      if (st.kind == "slide") {
        // Y keys already on the clip are removed first, as they would mix with the slide, which
        // brings the clip down from 0.4 of the canvas height above its place.
        std::erase_if(b.clips[l].keyframes,
                      [](const auto& key) { return key.property == AnimProp::Y; });
        build::keys(b, l, AnimProp::Y, {{0, t.y - 0.4f, ExpoOut{}}, {0.7f, t.y, Linear{}}});
      }
      // Only roots wider than 60 and up to 160 units spin, at one turn every 3.5 s: a 7 s build
      // ends at 720 degrees.
      if (sc.id == "vinyl_record" && root.w > 60 && root.w <= 160)
        build::keys(b, l, AnimProp::Rotation,
                    {{0, 0, Linear{}}, {b.duration, b.duration / 3.5f * 360, Linear{}}});
    }
    if (st.kind == "type") type_line(b, args, first, end);
  }
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe
