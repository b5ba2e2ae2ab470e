/*
 * Turns a tree of recipe nodes into clips and, alongside, into a flex tree that describes the same
 * layout. A placing call picks a scale and a corner, then walks the tree with one PlaceContext,
 * whose builder, stagger count and current slot are shared by the nodes; stacks place their kids
 * through the same walk. Clips are marked with the slot of their node, which ties them to the flex
 * tree. Pinning comes last: it adds the tree as a root and runs the flex layout over the clips, so
 * positions read before it may still change.
 */
#include "commands/recipe/place.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "commands/recipe/options.hpp"
#include "commands/recipe/place_steps.hpp"
#include "qm/core/flex/apply.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

using model::clip::Clip;
using model::clip::ShapeKind;
using model::clip::TextContent;
using model::flex::ClipFlex;
using model::flex::FlexLayout;
using model::flex::FlexNode;
using model::flex::FlexRoot;
using model::flex::LayoutAlign;
using namespace model::animation::easing;

namespace place {

CanvasRect canvas_rect(const RecipeBuilder& b, float x, float y, float w, float h) {
  const float W = b.canvas_w(), H = b.canvas_h();
  return {x / W, y / H, w / W, h / H};
}

// Counts one more layer on each call, so layers enter in the order they are placed, 0.035 s apart:
// the fourth starts 0.105 s after the given time. From the eleventh on the lag stays at 0.35 s.
float stagger(PlaceContext& ctx, float time) {
  const float start = time + std::min(static_cast<float>(ctx.placed) * 0.035f, 0.35f);
  ++ctx.placed;
  return start;
}

void entrance(RecipeBuilder& b, std::size_t layer) { build::rise_in(b, layer, 0, 0.012f); }

float aligned_x(const PlaceContext& ctx, const RecipeNode& node, std::uint8_t align, float x,
                float avail) {
  const float w = recipe_node_size(node).w * ctx.scale;
  if (align == 1) return x + (avail - w) / 2;
  if (align == 2) return x + avail - w;
  return x;
}

std::array<float, 4> rect_of(const Clip& c) {
  return {c.transform.x, c.transform.y, c.transform.width, c.transform.height};
}

// Takes the rect from the first clip the node added, so the caller has to note the clip count
// before it builds anything.
void mark(RecipeBuilder& b, std::size_t first, std::uint32_t slot, bool is_text,
          std::optional<float> size, const CanvasRect& fallback) {
  const std::array<float, 4> rect =
      first < b.clips.size()
          ? rect_of(b.clips[first])
          : std::array<float, 4>{fallback.x, fallback.y, fallback.width, fallback.height};
  mark_clip_flex(b, first, slot, is_text, rect, size);
}

FlexKid fixed(const PlaceContext& ctx, const RecipeNode& node) {
  const NodeSize z = recipe_node_size(node);
  return model::flex::kid::Fixed{ctx.slot, z.w * ctx.scale, z.h * ctx.scale};
}

float rest_of_build(const RecipeBuilder& b, float start) { return b.duration - start; }

}  // namespace place

namespace {

using namespace place;

LayoutAlign layout_align(std::uint8_t v) {
  return v == 1 ? LayoutAlign::center : v == 2 ? LayoutAlign::end : LayoutAlign::start;
}

std::optional<FlexKid> place_text(PlaceContext& ctx, const RecipeText& t, std::uint8_t align,
                                  float x, float y, float avail, float time) {
  if (text::utf8::trim_white_space(t.text).empty()) return std::nullopt;
  RecipeBuilder& b = *ctx.builder;
  const float W = b.canvas_w();
  const NodeSize z = recipe_node_size(RecipeNode{t});
  const float text_w = z.w * ctx.scale;
  // The box gets slack beyond the measured text: 200 px of text at scale 1 asks for 248 px. The
  // branches below narrow or shift the box when it would leave the canvas.
  const float room = 8 * ctx.scale + 0.2f * text_w;
  float box_w = text_w + room;
  float bx = x;
  if (align == 1) {
    bx = x + (avail - box_w) / 2;
    if (bx < 0 || bx + box_w > W) {
      const float c = bx + box_w / 2;
      // Twice the distance to the nearer edge is the widest box that stays centred on c and inside
      // the canvas. With c at 100 on a 1000 px canvas and 200 px of text, 248 drops to 200; the
      // text width is the floor even where that runs over the edge.
      const float width = std::max(text_w, std::min(box_w, 2 * std::max(0.0f, std::min(c, W - c))));
      bx = c - width / 2;
      box_w = width;
    }
  } else if (align == 2) {
    bx = x + avail - (room + text_w);
    if (bx < 0) {
      bx = 0;
      box_w = std::min(box_w, x + avail);
    }
  } else if (x + box_w > W) {
    box_w = std::max(W - x, text_w);
  }

  const float start = stagger(ctx, time);
  const std::size_t first = b.clips.size();
  const float size_px = t.size * ctx.scale;
  const std::size_t i = build::title(b, t.text, canvas_rect(b, bx, y, box_w, z.h * ctx.scale),
                                     t.weight, t.color, start, rest_of_build(b, start), size_px);
  text_style(b, i, t, ctx.args ? ctx.args->font : std::nullopt, align);
  if (TextContent* c = build::text_of(b, i)) {
    if (t.glow)
      c->shadow = model::clip::Shadow{*t.glow, 0.8f, 9 * ctx.scale, 0, 0};
    else if (t.shadow)
      c->shadow = model::clip::Shadow{"#000000", 0.7f, 5 * ctx.scale, 0, 2 * ctx.scale};
    if (t.gradient) {
      model::clip::TextGradient g;
      g.stops = {{0, "#FFFFFF"}, {1, *t.gradient}};
      model::clip::TextPaint paint;
      paint.gradient = std::move(g);
      c->paint = std::move(paint);
    }
  }
  entrance(b, i);
  mark(b, first, ctx.slot, true, size_px, {});
  model::flex::kid::Text kid;
  kid.slot = ctx.slot;
  kid.max_lines = t.max_lines;
  if (t.max_w) kid.max_w = *t.max_w * ctx.scale;
  return FlexKid{kid};
}

// The half of a rounded background drawn square, so only one side keeps its corners.
CanvasRect square_half(const RecipeBuilder& b, char side, float x, float y, float w, float h) {
  // The half returned lies opposite the named side: 'b' squares off the top half, so the bottom
  // corners stay round.
  switch (side) {
    case 'b':
      return canvas_rect(b, x, y, w, h / 2);
    case 'l':
      return canvas_rect(b, x + w / 2, y, w / 2, h);
    case 't':
      return canvas_rect(b, x, y + h / 2, w, h / 2);
    default:
      return canvas_rect(b, x, y, w / 2, h);
  }
}

// Draws the background first, if there is one, then works out where the kids go along the main
// axis in recipe units and places them. The returned node repeats size, padding, gap and alignment
// in px for the flex pass.
std::optional<FlexKid> place_stack(PlaceContext& ctx, const RecipeNode& node, const RecipeStack& s,
                                   std::uint8_t align, float x, float y, float avail, float time) {
  RecipeBuilder& b = *ctx.builder;
  const float scale = ctx.scale;
  time += s.delay;
  x = aligned_x(ctx, node, align, x, avail);
  const NodeSize z = recipe_node_size(node);
  const float w_px = z.w * scale, h_px = z.h * scale;

  bool framed = false;
  if (s.fill || s.border || s.glass) {
    const float start = stagger(ctx, time);
    const float length = rest_of_build(b, start);
    const std::size_t first = b.clips.size();
    const CanvasRect rect = canvas_rect(b, x, y, w_px, h_px);
    if (s.glass) {
      build::glass_panel(b, rect, start, length, s.radius * scale, 0.012f);
    } else {
      // Only a nearly square stack with a large radius becomes an ellipse: 100 by 100.4 units
      // does, 100 by 101 keeps rounded corners.
      const bool round = s.radius >= 50 && std::abs(z.w - z.h) < 0.5f;
      const std::size_t i = build::stroked_shape(
          b, round ? ShapeKind::ellipse : ShapeKind::rectangle, rect, s.fill,
          s.border ? std::optional<std::string>(s.border->first) : std::nullopt, start, length,
          s.border ? s.border->second * scale : 0, s.radius * scale);
      if (s.shadow) build::drop_shadow(b, i);
      entrance(b, i);
      const float grown = w_px / b.canvas_w();
      if (s.grow == 0)
        build::keys(b, i, build::AnimProp::Width,
                    {{0.3f, 0.0005f, ExpoOut{}}, {1.1f, grown, Linear{}}});
      else if (s.grow == 1)
        build::keys(
            b, i, build::AnimProp::Width,
            {{0, 0.0005f, ExpoOut{}}, {std::max(b.duration - 0.1f, 0.1f), grown, Linear{}}});
      if (s.round_side && s.fill) {
        const std::size_t half =
            build::shape(b, ShapeKind::rectangle, square_half(b, *s.round_side, x, y, w_px, h_px),
                         s.fill, start, length, 0);
        // The same rise as in entrance, so the square half moves together with the background it
        // covers.
        build::rise_in(b, half, 0, 0.012f);
      }
    }
    // Marked before the kids are built, so that this call covers just the background's own clips.
    mark(b, first, ctx.slot, false, std::nullopt, rect);
    framed = true;
  }

  struct Kid {
    const RecipeNode* node;
    std::size_t index;
    NodeSize size;
  };
  std::vector<Kid> kids;
  for (const auto& [k, node] : inflow_nodes_indexed(s.kids, 0))
    kids.push_back({node, k, recipe_node_size(*node)});
  // Padding is ordered top, right, bottom, left. The inner sizes are in px, while main goes back
  // to recipe units to match the sizes of the kids.
  const float inner_w = w_px - (s.pad[1] + s.pad[3]) * scale;
  const float inner_h = h_px - (s.pad[0] + s.pad[2]) * scale;
  const float main = s.row ? inner_w / scale : inner_h / scale;
  float used = 0;
  for (const Kid& k : kids) used += s.row ? k.size.w : k.size.h;
  const float n = static_cast<float>(kids.size());
  float step = s.gap, offset = 0;
  if (s.between) {
    // 100 units with kids of 20, 30 and 20 give steps of 15; a single kid sits at the start.
    step = kids.size() >= 2 ? (main - used) / (n - 1) : 0;
  } else if (s.justify == 1 || s.justify == 2) {
    // What is left after the gaps becomes one offset: 100 units with 70 used and two gaps of 5
    // leave 20, so the kids start at 10 when centred and at 20 at the end. Overfull content starts
    // at 0.
    const float free = std::max(0.0f, main - used - (n - 1) * s.gap);
    offset = s.justify == 1 ? free / 2 : free;
  }

  FlexNode out;
  const std::uint32_t own = ctx.slot;
  const float x0 = x + s.pad[3] * scale, y0 = y + s.pad[0] * scale;
  for (const Kid& k : kids) {
    // Derived from the parent's slot and the kid's own index, so the same tree and seed give the
    // same slots. The unsigned arithmetic may wrap, which is well defined.
    ctx.slot = own * 37u + 1u + static_cast<std::uint32_t>(k.index);
    std::optional<FlexKid> got;
    // In a row the cross offset is worked out here and the kid gets align 0 with exactly its own
    // width; in a column the kid aligns itself within the inner width.
    if (s.row) {
      const float free = inner_h / scale - k.size.h;
      const float c = s.cross == 1 ? free / 2 : s.cross == 2 ? free : 0;
      got = place_recipe_node(ctx, *k.node, 0, x0 + offset * scale, y0 + c * scale,
                              k.size.w * scale, time);
    } else {
      got = place_recipe_node(ctx, *k.node, s.cross, x0, y0 + offset * scale, inner_w, time);
    }
    // A kid that yields no node still takes up its measured space here, but is left out of the
    // flex tree.
    offset += (s.row ? k.size.w : k.size.h) + step;
    if (got) out.kids.push_back(collapse_flex_kid(std::move(*got)));
  }
  ctx.slot = own;

  if (s.w) out.w = *s.w * scale;
  if (s.h) out.h = *s.h * scale;
  if (framed) out.frame = own;
  out.pad = {s.pad[0] * scale, s.pad[1] * scale, s.pad[2] * scale, s.pad[3] * scale};
  out.gap = s.gap * scale;
  out.row = s.row;
  out.between = s.between;
  out.wrap = s.wrap;
  out.cross = layout_align(s.cross);
  out.justify = layout_align(s.justify);
  return FlexKid{rec::Box<FlexNode>{std::move(out)}};
}

}  // namespace

void text_style(RecipeBuilder& b, std::size_t layer, const RecipeText& text,
                const std::optional<std::string>& font, std::uint8_t align) {
  TextContent* t = build::text_of(b, layer);
  if (!t || b.clips.at(layer).kind != build::ClipKind::Title) return;
  if (font)
    t->font = *font;
  else if (text.font)
    t->font = *text.font;
  const std::uint8_t a = text.align.value_or(align);
  t->align = a == 0   ? model::clip::TextAlign::left
             : a == 2 ? model::clip::TextAlign::right
                      : model::clip::TextAlign::center;
  t->italic = text.italic;
  // Tracking and line height are stored relative to the font size: at size 40 a tracking of 2
  // becomes 0.05, and a missing line height comes to 1.21. The floor of 1 keeps a size of 0 from
  // dividing by zero.
  const float s = std::max(text.size, 1.0f);
  t->tracking = text.tracking / s;
  t->line_height = text.line_height.value_or(1.21f * text.size) / s;
}

std::optional<FlexKid> place_recipe_node(PlaceContext& ctx, const RecipeNode& node,
                                         std::uint8_t align, float x, float y, float avail,
                                         float time) {
  RecipeBuilder& b = *ctx.builder;
  if (const auto* g = std::get_if<node::Group>(&node)) {
    const std::size_t first = b.clips.size();
    auto got = place_recipe_node(ctx, *g->inner, align, x, y, avail, time);
    // The group is kept as a range of clip indices, so inserting or removing clips ahead of its
    // end would shift it. An inner group lands in the list before the one around it.
    b.node_groups.push_back({first, b.clips.size(), g->value, x, y});
    return got;
  }
  const std::size_t first = b.clips.size();
  auto got = place_recipe_node_body(ctx, node, align, x, y, avail, time);
  // The name goes to every clip of the subtree, and as the outer stack writes after its kids, its
  // name replaces theirs.
  if (const auto* s = std::get_if<RecipeStack>(&node); s && s->name)
    for (std::size_t i = first; i < b.clips.size(); ++i) b.clips[i].label = *s->name;
  return got;
}

std::optional<FlexKid> place_recipe_node_body(PlaceContext& ctx, const RecipeNode& node,
                                              std::uint8_t align, float x, float y, float avail,
                                              float time) {
  if (const auto* t = std::get_if<RecipeText>(&node))
    return place_text(ctx, *t, align, x, y, avail, time);
  if (const auto* s = std::get_if<RecipeStack>(&node))
    return place_stack(ctx, node, *s, align, x, y, avail, time);
  if (const auto* g = std::get_if<node::Group>(&node))
    return place_recipe_node(ctx, *g->inner, align, x, y, avail, time);
  return place::place_fixed_kind(ctx, node, align, x, y, avail, time);
}

// Marks the clips from first on with the slot. When nesting, a non-text node leaves clips that a
// deeper node marked with their own slot and ties them to this one through its slot and rect;
// otherwise an earlier mark is replaced.
void mark_clip_flex(RecipeBuilder& b, std::size_t first, std::uint32_t slot, bool is_text,
                    std::array<float, 4> rect, std::optional<float> size) {
  if (!is_text && b.nesting)
    for (std::size_t i = first; i < b.clips.size(); ++i) {
      auto& f = b.clips[i].flex;
      if (f && f->slot != slot) {
        f->with = slot;
        f->rect = rect;
      }
    }
  for (std::size_t i = first; i < b.clips.size(); ++i) {
    Clip& c = b.clips[i];
    if (c.flex && c.flex->with == slot) continue;
    ClipFlex f;
    f.slot = slot;
    f.rect = rect;
    f.own = place::rect_of(c);
    f.size = size;
    c.flex = std::move(f);
  }
}

// Peels off wrappers that hold one kid and have no frame, fill, set size or noticeable padding.
// Three such stacks around one text end as that text.
FlexKid collapse_flex_kid(FlexKid kid) {
  for (;;) {
    auto* box = std::get_if<rec::Box<FlexNode>>(&kid);
    if (!box) return kid;
    const FlexNode& n = **box;
    const bool thin = std::all_of(n.pad.begin(), n.pad.end(), [](float p) { return p < 0.01f; });
    if (n.kids.size() != 1 || n.frame || n.w || n.h || n.set_w || n.set_h || n.fill || !thin)
      return kid;
    // Copied out first, because the kid lives inside the box that the assignment replaces.
    FlexKid inner = n.kids.front();
    kid = std::move(inner);
  }
}

// Only a flex box can become a root: with no node, or a lone text or fixed kid, nothing is pinned
// and the clips stay where they were placed. Room is left, top, right, bottom as fractions of the
// canvas.
void pin_recipe_block(RecipeBuilder& b, const std::optional<FlexKid>& node, LayoutAlign anchor_h,
                      LayoutAlign anchor_v, std::array<float, 4>& room, float x, float y,
                      float rot) {
  if (!node) return;
  const auto* box = std::get_if<rec::Box<FlexNode>>(&*node);
  if (!box) return;
  const float W = b.canvas_w(), H = b.canvas_h();
  const FlexNode& n = **box;
  // A block that fills the canvas to within a pixel would not fit between margins, so its room
  // opens to the full width, and below likewise to the full height. This writes into the caller's
  // array.
  if (n.w && *n.w >= W - 1) {
    room[0] = 0;
    room[2] = 1;
  }
  if (n.h && *n.h >= H - 1) {
    room[1] = 0;
    room[3] = 1;
  }
  FlexRoot root;
  root.node = n;
  root.at = {x / W, y / H};
  root.room = room;
  root.rot = rot;
  root.anchor_h = anchor_h;
  root.anchor_v = anchor_v;
  b.roots.push_back(std::move(root));

  FlexLayout layout{b.roots};
  bool first = true;
  // The layout holds all the roots so far and sits on the first flex clip alone; copies left on
  // other clips by an earlier pin are cleared.
  for (Clip& c : b.clips)
    if (c.flex) {
      c.flex->tree = first ? std::optional<FlexLayout>(layout) : std::nullopt;
      first = false;
    }
  flex::apply_clip_layouts(b.clips, layout, {}, W, H);
}

float recipe_size_factor(const RecipeAdd& args) {
  const float size = option_number(args, "size", 1);
  return std::clamp(std::isnan(size) ? 1.0f : size, 0.5f, 1.8f);
}

void place_recipe_block(RecipeBuilder& b, const RecipeAdd& args, std::string_view hint,
                        RecipeNode root, std::uint8_t placement, float base_w, float base_h,
                        float margin) {
  const float W = b.canvas_w(), H = b.canvas_h();
  const bool portrait = b.aspect < 1;
  const float across = W / base_w, down = H / base_h;
  // Fits the base frame inside the canvas: 1920 by 1080 over 592 by 360 gives ratios of 3.24 and
  // 3, so 3 is used before the size factor.
  float s = (std::isnan(down) || across <= down ? across : down) * recipe_size_factor(args);
  if (portrait && placement != 5 && !(base_w == 592 && base_h == 360)) s *= 1.7f;
  const NodeSize z = recipe_node_size(root);
  const float w = z.w * s, h = z.h * s, m = margin * s;

  if (const auto position = option_text(args, "position")) {
    // Center is about height only: a block from either bottom corner moves to the left edge at mid
    // height. Top applies to every placement.
    if (*position == "center" && (placement == 0 || placement == 1 || placement == 3))
      placement = 3;
    else if (*position == "top")
      placement = 4;
  }
  const float bottom = portrait ? 0.635f * H : H - m;
  const float top = portrait ? 0.15f * H : m;
  // x0 and y0 are the corner where the block is first placed; ax and ay are the anchor given to
  // the flex root, with ah and av telling which side of the block sits on it. A 400 px block at
  // the right of a 1920 px canvas with a 48 px margin has x0 at 1472 and ax at 1872.
  float x0 = 0, y0 = 0, ax = 0, ay = 0;
  LayoutAlign ah = LayoutAlign::start, av = LayoutAlign::start;
  switch (placement) {
    case 0:
      x0 = m, y0 = bottom - h, ax = m, ay = bottom, av = LayoutAlign::end;
      break;
    case 1:
      x0 = W - m - w, y0 = bottom - h, ax = W - m, ay = bottom;
      ah = LayoutAlign::end, av = LayoutAlign::end;
      break;
    case 2:
      x0 = (W - w) / 2, y0 = (H - h) / 2, ax = W / 2, ay = H / 2;
      ah = LayoutAlign::center, av = LayoutAlign::center;
      break;
    case 3:
      x0 = m, y0 = (H - h) / 2, ax = m, ay = H / 2, av = LayoutAlign::center;
      break;
    case 4:
      x0 = (W - w) / 2, y0 = top, ax = W / 2, ay = top, ah = LayoutAlign::center;
      break;
    default:
      break;
  }

  PlaceContext ctx;
  ctx.hint = std::string(hint);
  ctx.builder = &b;
  ctx.args = &args;
  ctx.scale = s;
  // Seeds the slots from the clip count, so a block added after more clips starts from another
  // number; the 1 keeps the first seed off zero.
  ctx.slot = static_cast<std::uint32_t>(b.clips.size() + 1) * 1000003u;
  const auto placed = place_recipe_node(ctx, root, 0, x0, y0, w, 0);
  std::array<float, 4> room{m / W, portrait ? 0.121875f : m / H, 1 - m / W,
                            portrait ? 0.7578125f : 1 - m / H};
  pin_recipe_block(b, placed, ah, av, room, ax, ay, 0);
}

// Follows the steps of place_recipe_block, but its modes have their own meaning: 2 is the top left
// here and the centre there. The two placement numbers are insets in recipe units; mode 4 uses
// only the first, as the distance from the top.
PlacedTree place_recipe_tree(RecipeBuilder& b, const RecipeAdd& args, const RecipeNode& tree,
                             const RecipePlacement& placement, bool no_margins, float frame_w,
                             float frame_h) {
  const float W = b.canvas_w(), H = b.canvas_h();
  const float across = W / frame_w, down = H / frame_h;
  const float S = (std::isnan(down) || across <= down ? across : down) * recipe_size_factor(args);
  const NodeSize z = recipe_node_size(tree);
  const float sw = z.w * S, sh = z.h * S;
  const float f = placement.first * S, g = placement.second * S;
  float x0 = 0, y0 = 0, ax = 0, ay = 0;
  LayoutAlign ah = LayoutAlign::start, av = LayoutAlign::start;
  switch (placement.mode) {
    case 0:
      x0 = f, y0 = H - g - sh, ax = f, ay = H - g, av = LayoutAlign::end;
      break;
    case 1:
      x0 = W - f - sw, y0 = H - g - sh, ax = W - f, ay = H - g;
      ah = LayoutAlign::end, av = LayoutAlign::end;
      break;
    case 2:
      x0 = f, y0 = g, ax = f, ay = g;
      break;
    case 4:
      x0 = (W - sw) / 2, y0 = f, ax = W / 2, ay = f, ah = LayoutAlign::center;
      break;
    default:
      x0 = (W - sw) / 2, y0 = (H - sh) / 2, ax = W / 2, ay = H / 2;
      ah = LayoutAlign::center, av = LayoutAlign::center;
      break;
  }

  std::array<float, 4> room{0, 0, 1, 1};
  if (!no_margins) {
    if (b.aspect < 1) {
      room = {placement.mode <= 2 ? 16.0f / 360 : 57.0f / 360, std::min(ay / H, 0.121875f),
              1 - 57.0f / 360, 0.7578125f};
    } else {
      const float e = 12 * S;
      const auto or_else = [](float v, float d) { return std::isnan(v) ? d : v; };
      // On the left and top the margin gives way to an anchor nearer the edge: with a margin of 36
      // px and the anchor at 20, the room starts at 20.
      room = {or_else(std::min(e / W, ax / W), e / W), or_else(std::min(e / H, ay / H), e / H),
              or_else(1 - e / W, e / W), or_else(1 - e / H, e / H)};
    }
  }

  PlaceContext ctx;
  ctx.builder = &b;
  ctx.args = &args;
  ctx.scale = S;
  ctx.slot = static_cast<std::uint32_t>(b.roots.size() + 1) * 1000003u;
  const auto placed = place_recipe_node(ctx, tree, 0, x0, y0, sw, 0);
  pin_recipe_block(b, placed, ah, av, room, ax, ay, 0);

  // Without a root no layout has run, so the computed corner stands. Otherwise the result is read
  // from the clips as laid out: the smallest x and y over all flex clips in the builder, in px.
  if (b.roots.empty()) return {x0, y0, S};
  float x = std::numeric_limits<float>::max(), y = std::numeric_limits<float>::max();
  for (const Clip& c : b.clips)
    if (c.flex) {
      x = std::min(x, c.transform.x * W);
      y = std::min(y, c.transform.y * H);
    }
  return {x, y, S};
}

void place_recipe_node_at(RecipeBuilder& b, const RecipeAdd& args, const RecipeNode& node,
                          float scale, float x, float y, float delay) {
  const float W = b.canvas_w(), H = b.canvas_h();
  const NodeSize z = recipe_node_size(node);
  const float g = 8 * scale;
  // A 300 px node on a 1000 px canvas at scale 1 may start between 8 and 692. For a node too large
  // to fit, the upper limit is raised to g, since clamp needs its limits in order.
  const float xmax = std::max(W - z.w * scale - g, g), ymax = std::max(H - z.h * scale - g, g);
  const float px = std::isnan(x) ? g : std::clamp(x, g, xmax);
  const float py = std::isnan(y) ? g : std::clamp(y, g, ymax);

  PlaceContext ctx;
  ctx.builder = &b;
  ctx.args = &args;
  ctx.scale = scale;
  ctx.slot = static_cast<std::uint32_t>(b.roots.size() + 1) * 1000003u;
  const auto placed = place_recipe_node(ctx, node, 0, px, py, z.w * scale, delay);
  const bool portrait = b.aspect < 1;
  std::array<float, 4> room{g / W, portrait ? 0.121875f : g / H, 1 - g / W,
                            portrait ? 0.7578125f : 1 - g / H};
  pin_recipe_block(b, placed, LayoutAlign::start, LayoutAlign::start, room, px, py, 0);
}

void recipe_target_dot(RecipeBuilder& b, std::string_view color, float x, float y, float scale) {
  // The rings add their own opacity pair, so they need a plain "#RRGGBB" to start from.
  const bool plain = color.size() >= 7 && color[0] == '#' &&
                     std::all_of(color.begin() + 1, color.begin() + 7, [](char c) {
                       return std::isxdigit(static_cast<unsigned char>(c));
                     });
  // A colour with an alpha of its own, such as #FF0000CC, keeps it for the small dot, while the
  // rings build on the first seven characters. A colour that fails the check turns white.
  const std::string whole = plain ? std::string(color) : "#FFFFFF";
  const std::string base = whole.substr(0, 7);
  const float W = b.canvas_w(), H = b.canvas_h();
  const auto ring = [&](float side, std::optional<std::string> stroke, std::string fill) {
    const float d = side * scale;
    const CanvasRect r{(x - d / 2) / W, (y - d / 2) / H, d / W, d / H};
    const std::size_t i =
        build::stroked_shape(b, ShapeKind::ellipse, r, std::move(fill), std::move(stroke), 0,
                             b.duration, stroke ? 2 * scale : 0, 0);
    build::keys(b, i, build::AnimProp::Scale, {{0, 0.6f, BackOut{}}, {0.3f, 1, Linear{}}});
    build::keys(b, i, build::AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.1f, 1, Linear{}}});
  };
  ring(44, std::nullopt, base + "33");
  ring(26, std::nullopt, base + "66");
  ring(12, "#FFFFFF", whole);
}

}  // namespace qm_core::commands::recipe
