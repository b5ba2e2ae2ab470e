/*
 * Converts a widget scene's node tree into recipe nodes by recursion. recipe_node_from_layout
 * chooses the conversion by node type; boxes and layered nodes send their kids back through it by
 * way of child_nodes_staggered and child_nodes_nested, one depth level further down. The same
 * LayoutContext is handed to every level and only read, so a node's result depends on the node,
 * the context and its depth. A missing option or colour falls back to what the node itself stores
 * or to the recipe node's default.
 */
#include "commands/recipe/layout_nodes.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "commands/recipe/options.hpp"
#include "qm/core/catalog/icons.hpp"

namespace qm_core::commands::recipe {

namespace {

namespace w = ::qm_core::catalog::layouts::widget;

// Keeps a missing colour missing, so that "no fill" doesn't turn into a fill with some default
// colour.
std::optional<std::string> accented(const std::optional<std::string>& colour,
                                    const std::string& accent) {
  if (!colour) return std::nullopt;
  return accent_rule(*colour, accent);
}

// Only these three names pass, spelled exactly like this; any other, an empty one included,
// becomes Inter.
std::string font_of(const std::string& fn) {
  return fn == "Playfair Display" || fn == "JetBrains Mono" || fn == "Anton" ? fn : "Inter";
}

// A counter never runs past a day of seconds, however long the build.
constexpr double most_counter_seconds = 86400;

// Three kinds of text: without `time`, plain words; with "cur" or "pair", a ticker that holds one
// reading for each second; with any other `time`, the total as fixed text.
RecipeNode text(const w::Text& t, const LayoutContext& ctx) {
  const std::string colour = t.c ? accent_rule(*t.c, ctx.accent) : "#FFFFFF";
  if (!t.time) {
    std::string words = t.tx;
    // The call's words take the place of the stored ones only when the node names a field; the
    // stored text is the default.
    if (t.field && ctx.args) words = option_text_or(*ctx.args, *t.field, t.tx);
    RecipeText out = recipe_text_node(std::move(words), t.wt, colour, t.sz);
    out.font = font_of(t.fn);
    out.line_height = t.lh;
    out.max_w = t.mw;
    out.tracking = t.ls;
    out.max_lines = t.lines.value_or(2);
    out.italic = t.it != 0;
    return out;
  }
  if (*t.time == "cur" || *t.time == "pair") {
    // Rounded up so that a part second still gets a reading: 7.2 gives 8. NaN counts as 0, and the
    // clamp makes that one reading.
    const double counted =
        std::isnan(ctx.counter) ? 0 : std::ceil(static_cast<double>(ctx.counter));
    // Clamped while still a double, since casting a value too large for the integer type is
    // undefined.
    const auto n = static_cast<std::int64_t>(std::clamp(counted, 1.0, most_counter_seconds));
    node::Ticker ticker;
    ticker.color = colour;
    ticker.size = t.sz;
    ticker.weight = t.wt;
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t at = ctx.base + i;
      std::string shown = minutes_seconds(at);
      // The right-hand time grows with the left once the total is passed, so a pair never reads
      // like "1:01 / 1:00".
      if (*t.time == "pair") shown += " / " + minutes_seconds(std::max(at, ctx.total));
      ticker.items.push_back(std::move(shown));
    }
    // Sized for the widest reading.
    for (const std::string& item : ticker.items) {
      RecipeText probe = recipe_text_node(item, t.wt, colour, t.sz);
      ticker.w = std::max(ticker.w, recipe_node_size(RecipeNode{probe}).w);
    }
    ticker.h = 1.21f * t.sz;
    return ticker;
  }
  RecipeText out = recipe_text_node(minutes_seconds(ctx.total), t.wt, colour, t.sz);
  out.font = font_of(t.fn);
  return out;
}

RecipeNode bars(const w::Bars& g, const LayoutContext& ctx) {
  using model::clip::GeneratorKind;
  node::SoundBars out;
  // A generator name that is neither ring nor meter becomes the wave.
  const GeneratorKind kind = g.gen == "audio_ring"    ? GeneratorKind::audio_ring
                             : g.gen == "audio_meter" ? GeneratorKind::audio_meter
                                                      : GeneratorKind::audio_wave;
  out.generator = static_cast<std::int32_t>(kind);
  // An empty colour means none was chosen and is passed on empty, without the accent rule.
  out.color = g.c.empty() ? std::string() : accent_rule(g.c, ctx.accent);
  out.accent = g.a.empty() ? std::string() : accent_rule(g.a, ctx.accent);
  out.w = g.w;
  out.h = g.h;
  // Zero, negative or non-finite densities are ignored and the node's default stays.
  if (g.n > 0 && std::isfinite(g.n)) out.density = g.n;
  return out;
}

// The digits of the text as a number, every other character dropped; none without digits.
std::optional<double> digits_of(const std::string& text) {
  // "1,250 likes" gives 1250: separators vanish with the rest of the characters.
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits.push_back(c);
  if (digits.empty()) return std::nullopt;
  // Long digit runs saturate: only the first 15 count.
  if (digits.size() > 15) return 1e15;
  // At most 15 digits get this far, and a double holds each such number exactly.
  double v = 0;
  for (const char c : digits) v = v * 10 + (c - '0');
  return v;
}

RecipeNode box(const w::Box& b, const LayoutContext& ctx, int depth) {
  // A live box that is switched off becomes an empty stack, not a gap in the list, so its siblings
  // keep their index and with it their delays.
  if (b.live && !ctx.show_live) {
    RecipeStack empty;
    empty.cross = 0;
    return empty;
  }
  // Passes on its own depth, so the kids of the box at depth 0 are the ones that can be staggered.
  RecipeStack s =
      recipe_stack(child_nodes_staggered(b.kids, ctx, depth, ctx.stagger, 0), b.gap, b.row);
  s.pad = b.pad;
  s.radius = b.r;
  s.cross = b.cross == "c" ? 1 : b.cross == "e" ? 2 : 0;
  std::optional<double> share;
  // A percentage from the call can set the width as a part of b.of: "45%" of 200 gives 90. It is
  // held between 2 and 100 %, so a bar at 0 still shows a sliver; without digits the stored width
  // is used.
  if (b.pct && ctx.args) share = digits_of(option_text_or(*ctx.args, *b.pct, ""));
  if (share)
    s.w = static_cast<float>(std::max(0.02, std::min(1.0, *share / 100)) * b.of);
  else
    s.w = b.w;
  s.h = b.h;
  s.fill = accented(b.f, ctx.accent);
  // A border needs both a width and a colour; one alone draws nothing.
  if (b.bw > 0 && b.bc) s.border = std::pair{accent_rule(*b.bc, ctx.accent), b.bw};
  s.between = b.between != 0;
  s.shadow = b.sh != 0;
  if (b.grow) s.grow = *b.grow == "time" ? 1 : 2;
  if (b.side && !b.side->empty()) s.round_side = b.side->front();
  return s;
}

}  // namespace

std::string accent_rule(const std::string& colour, const std::string& accent) {
  return colour == design_accent ? accent : colour;
}

// Minutes aren't split into hours: 3725 s reads "62:05".
std::string minutes_seconds(std::int64_t seconds) {
  const std::int64_t s = std::max<std::int64_t>(seconds, 0);
  std::string sec = std::to_string(s % 60);
  if (sec.size() < 2) sec.insert(sec.begin(), '0');
  return std::to_string(s / 60) + ":" + sec;
}

// The five pairs repeat, so avatar 7 gets the third pair, and the same number always gets the same
// colours.
std::pair<std::string, std::string> avatar_palette(std::uint64_t n) {
  static const std::pair<const char*, const char*> pairs[] = {{"#7C8AA5", "#4C566B"},
                                                              {"#A58C7C", "#6B564C"},
                                                              {"#7CA59A", "#4C6B62"},
                                                              {"#9A7CA5", "#624C6B"},
                                                              {"#8FA57C", "#5C6B4C"}};
  const auto& p = pairs[n % 5];
  return {p.first, p.second};
}

RecipeNode recipe_node_from_layout(const ::qm_core::catalog::layouts::WidgetNode& node,
                                   const LayoutContext& ctx, int depth) {
  // The cast hands std::visit the variant that the node type is derived from. The last branch
  // takes whatever the tests above it let through and passes it to box(), so a new node type needs
  // a branch of its own.
  return std::visit(
      [&](const auto& v) -> RecipeNode {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, w::Text>) {
          return text(v, ctx);
        } else if constexpr (std::is_same_v<T, w::Ic>) {
          node::Icon icon;
          if (const ::qm_core::catalog::Icon* found = ::qm_core::catalog::icon_by_name(v.name))
            icon.path = found->d;
          icon.color = v.c.empty() ? std::string() : accent_rule(v.c, ctx.accent);
          icon.size = v.size;
          return icon;
        } else if constexpr (std::is_same_v<T, w::Bars>) {
          return bars(v, ctx);
        } else if constexpr (std::is_same_v<T, w::Layered>) {
          node::Panel p;
          p.kids = child_nodes_nested(v.kids, ctx, depth);
          p.fill = accented(v.f, ctx.accent);
          if (v.bw > 0 && v.bc) {
            p.border = accent_rule(*v.bc, ctx.accent);
            p.border_width = v.bw;
          }
          p.w = v.w;
          p.h = v.h;
          p.radius = v.r;
          return p;
        } else if constexpr (std::is_same_v<T, w::Avatar>) {
          node::Avatar a;
          // Pictures are reused in turn: with three, avatar 4 shows the second. The empty test
          // also guards the remainder against a division by zero.
          if (!ctx.avatars.empty()) a.media = ctx.avatars[v.n % ctx.avatars.size()];
          std::tie(a.color_a, a.color_b) = avatar_palette(v.n);
          a.w = v.w;
          a.h = v.h;
          a.radius = v.r;
          return a;
        } else if constexpr (std::is_same_v<T, w::Art>) {
          // A logo slot becomes a picture node when the call gives a logo, of which the first
          // entry is used; otherwise the stored drawing below is kept.
          if (v.logo && ctx.args)
            if (const auto logo = option_list(*ctx.args, "logo", {}); !logo.empty()) {
              node::Avatar a;
              a.media = logo.front();
              a.color_a = "#7C8AA5";
              a.color_b = "#4C566B";
              a.w = v.w;
              a.h = v.h;
              a.radius = 2;
              return a;
            }
          node::Vector art;
          art.path = v.d;
          art.view_box = v.vb;
          art.fill = accented(v.fill, ctx.accent);
          art.stroke = accented(v.stroke, ctx.accent);
          art.stroke_width = v.sw;
          art.w = v.w;
          art.h = v.h;
          return art;
        } else {
          return box(v, ctx, depth);
        }
      },
      static_cast<const ::qm_core::catalog::layouts::WidgetNodeBase&>(node));
}

std::vector<node::Pinned> child_nodes_nested(std::span<const w::Placed> kids,
                                             const LayoutContext& ctx, int depth) {
  std::vector<node::Pinned> out;
  out.reserve(kids.size());
  // Each placed kid must point at a node, as kid.n is followed directly.
  for (const w::Placed& kid : kids)
    out.push_back({kid.x, kid.y, recipe_node_from_layout(*kid.n, ctx, depth + 1)});
  return out;
}

std::vector<RecipeNode> child_nodes_staggered(
    std::span<const ::qm_core::catalog::layouts::WidgetNode> kids, const LayoutContext& ctx,
    int depth, bool stagger, std::size_t first) {
  std::vector<RecipeNode> out;
  out.reserve(kids.size());
  for (std::size_t i = 0; i < kids.size(); ++i) {
    RecipeNode kid = recipe_node_from_layout(kids[i], ctx, depth + 1);
    // Only stacks directly under the root get a delay, but the index counts all kids: for a box, a
    // text and a box with first = 0 the delays are 0, none and 1.1 s.
    if (stagger && depth == 0)
      if (auto* s = std::get_if<RecipeStack>(&kid))
        s->delay = static_cast<float>(first + i) * 0.55f;
    out.push_back(std::move(kid));
  }
  return out;
}

}  // namespace qm_core::commands::recipe
