/*
 * Solving runs in two passes. measure_node walks a node tree from the leaves up and returns a
 * MeasuredBox holding sizes and alignment, then place walks that box from the top down and writes
 * slot rectangles into a RootSolution. solve_root joins them: it measures again and again,
 * lowering the scales in the shared SolveContext until the block fits its room, and places just
 * the last measure. Measuring reads those scales, so they have to be set first, and they keep
 * their final values until the next root resets them.
 */
#include "qm/core/flex/solve.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <variant>

#include "flex/numbers.hpp"
#include "qm/core/flex/tree.hpp"
#include "qm/core/rec/box.hpp"

namespace qm_core::flex {

namespace {

using model::clip::LayerSize;
namespace kid = model::flex::kid;

using numbers::bounded;
using numbers::hi;
using numbers::lo;
using numbers::real;

// The share of free space that goes before an item. Alignments other than center and end give 0,
// so they act as start.
float factor(LayoutAlign a) {
  return a == LayoutAlign::center ? 0.5f : a == LayoutAlign::end ? 1.0f : 0.0f;
}

const SlotSizing* sizing_of(const SolveContext& ctx, std::uint32_t slot) {
  const auto it = ctx.sizing.find(slot);
  return it == ctx.sizing.end() ? nullptr : &it->second;
}

bool width_fills(const SolveContext& ctx, std::uint32_t slot) {
  const SlotSizing* s = sizing_of(ctx, slot);
  return s && s->sizing.width == LayerSize::fill;
}

bool height_fills(const SolveContext& ctx, std::uint32_t slot) {
  const SlotSizing* s = sizing_of(ctx, slot);
  return s && s->sizing.height == LayerSize::fill;
}

const FlexNode* nested(const FlexKid& k) {
  const auto* b = std::get_if<rec::Box<FlexNode>>(&k);
  return b ? b->get() : nullptr;
}

// A slot that is not present measures as nothing, so it drops out of its parent and costs no gap
// there.
std::optional<MeasuredBox> measure_fixed(const kid::Fixed& f, SolveContext& ctx, float a) {
  if (!ctx.present.contains(f.slot)) return std::nullopt;
  float w = real(f.w) * ctx.node_scale;
  float h = real(f.h) * ctx.node_scale;
  // An unbounded width cannot be filled, so the kid then keeps its own scaled width.
  if (bounded(a) && width_fills(ctx, f.slot)) w = a;
  return numbers::clamped_leaf(ctx, MeasuredBox::Kind::fixed, f.slot, w, h);
}

float sum_widths(const std::vector<MeasuredBox>& items) {
  float s = 0;
  for (const MeasuredBox& b : items) s += b.w;
  return s;
}

// The test on n also keeps n - 1 from wrapping around for an empty list. Three items with a gap of
// 8 give 16.
float gaps(float gap, std::size_t n) { return n > 1 ? gap * static_cast<float>(n - 1) : 0.0f; }

// A kid that takes a share of a row's room.
bool kid_fills(const FlexKid& k, const SolveContext& ctx) {
  if (const auto* f = std::get_if<kid::Fixed>(&k)) return width_fills(ctx, f->slot);
  if (const auto* t = std::get_if<kid::Text>(&k)) return width_fills(ctx, t->slot);
  if (const FlexNode* n = nested(k)) return fills_across(*n, ctx);
  return false;
}

}  // namespace

// The maximum is applied before the minimum, so the minimum wins when the two conflict: a width of
// 150 with max 100 and min 120 ends at 120. A slot without sizing passes through unchanged.
std::array<float, 2> clamp_to_slot(const SolveContext& ctx, std::uint32_t slot, float w, float h) {
  const SlotSizing* s = sizing_of(ctx, slot);
  if (!s) return {w, h};
  const auto& z = s->sizing;
  if (z.max_width) w = lo(w, *z.max_width);
  if (z.min_width) w = hi(w, *z.min_width);
  if (z.max_height) h = lo(h, *z.max_height);
  if (z.min_height) h = hi(h, *z.min_height);
  return {w, h};
}

std::optional<MeasuredBox> measure_kid(const FlexKid& k, SolveContext& ctx, float available) {
  if (const auto* f = std::get_if<kid::Fixed>(&k)) return measure_fixed(*f, ctx, available);
  if (const auto* t = std::get_if<kid::Text>(&k)) return measure_text_kid(*t, ctx, available);
  if (const FlexNode* n = nested(k)) return measure_node(*n, ctx, available);
  return std::nullopt;
}

// Kids that measure as nothing are left out, so an index into the result is not an index into
// kids. Each box therefore travels with a pointer to its kid, which is valid as long as the span's
// storage is.
std::vector<SolvedKid> solved_kids(std::span<const FlexKid> kids, SolveContext& ctx,
                                   float available) {
  std::vector<SolvedKid> out;
  out.reserve(kids.size());
  for (const FlexKid& k : kids)
    if (auto b = measure_kid(k, ctx, available)) out.emplace_back(&k, std::move(*b));
  return out;
}

std::vector<SolvedKid> kid_measures(std::span<const FlexKid> kids, SolveContext& ctx) {
  return solved_kids(kids, ctx, row_probe_width);
}

// The argument a is the width on offer and may be unbounded. The box that comes back can be wider
// than a when its contents need more; solve_root relies on that to notice overflow.
std::optional<MeasuredBox> measure_node(const FlexNode& node, SolveContext& ctx, float a) {
  const float s = ctx.node_scale;
  std::array<float, 4> pad{};
  // The order is top, right, bottom, left, as the uses here and in place show.
  for (std::size_t i = 0; i < 4; ++i) pad[i] = real(node.pad[i]) * s;
  const float gap = real(node.gap) * s;
  const std::optional<float> node_w = real(node.w), node_h = real(node.h);
  const std::optional<float> set_w = real(node.set_w), set_h = real(node.set_h);

  const SlotSizing* frame_sizing = node.frame ? sizing_of(ctx, *node.frame) : nullptr;
  std::optional<LayerSize> frame_width;
  if (frame_sizing) frame_width = frame_sizing->sizing.width;

  // The first rule that applies wins: a set width, filling the offer, the frame's own sizing, then
  // the node's width. A fixed frame uses its last width without node_scale, so it does not shrink
  // with the rest, while a set width of 200 at scale 0.5 gives 100. When nothing applies, the
  // contents decide.
  std::optional<float> given;
  if (set_w)
    given = *set_w * s;
  else if (bounded(a) && fills_across(node, ctx))
    given = a;
  else if (frame_width == LayerSize::fixed)
    given = lo(real(frame_sizing->last_w), a);
  else if (frame_width == LayerSize::hug)
    given = std::nullopt;
  else if (frame_width == LayerSize::fill && bounded(a))
    given = a;
  else if (node_w)
    given = has_text(node) ? lo(*node_w * s, a) : *node_w * s;

  const float inner = (given ? *given : a) - pad[3] - pad[1];

  // A column gives its kids its inner width; a row first asks each for its natural size.
  std::vector<SolvedKid> solved =
      node.row ? kid_measures(node.kids, ctx) : solved_kids(node.kids, ctx, inner);
  // The pointers must be taken before pair_values receives the moved list. From here on from[i]
  // and items[i] describe the same kid, until wrapping regroups the items.
  std::vector<const FlexKid*> from;  // the kid each item was measured from
  from.reserve(solved.size());
  for (const SolvedKid& s : solved) from.push_back(s.first);
  std::vector<MeasuredBox> items = pair_values(std::move(solved));
  bool wrapped = false;
  if (node.row) {
    const std::size_t n = items.size();
    const float total = sum_widths(items) + gaps(gap, n);
    std::size_t fill_count = 0;
    for (const FlexKid* k : from) fill_count += kid_fills(*k, ctx) ? 1 : 0;
    const bool inner_bounded = bounded(inner);
    // A row with a filling kid does not wrap, because that kid adapts to whatever room is left.
    wrapped = inner < total && inner_bounded && fill_count == 0 && node.wrap;
    if (!wrapped && fill_count > 0 && inner_bounded) {
      float others = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (!kid_fills(*from[i], ctx)) others += items[i].w;
      // With an inner width of 300, a gap of 10 and three kids, one of them rigid at 80, the two
      // filling kids get (300 - 20 - 80) / 2 = 100 each. The floor of 0 covers rigid kids that
      // already take more than the row has.
      const float share =
          hi(0.0f, (inner - gaps(gap, n) - others) / static_cast<float>(fill_count));
      // A kid that yields nothing at its share keeps its natural measure, so items and from stay
      // aligned.
      for (std::size_t i = 0; i < n; ++i)
        if (kid_fills(*from[i], ctx))
          if (auto b = measure_kid(*from[i], ctx, share)) items[i] = std::move(*b);
    } else if (!wrapped && inner < total) {
      // Texts give way, the narrowest first, each to an even share of what the rigid kids
      // leave; never below 0.3 of the row, so a crowded row keeps its words legible.
      std::vector<std::size_t> texts = kids_holding_text(from, 0, n);
      float rigid = 0;
      // This walk matches texts against i in step, which works only while texts is in ascending
      // order, so it has to come before the sort by width.
      for (std::size_t i = 0, t = 0; i < n; ++i) {
        if (t < texts.size() && texts[t] == i)
          ++t;
        else
          rigid += items[i].w;
      }
      std::stable_sort(texts.begin(), texts.end(),
                       [&](std::size_t x, std::size_t y) { return items[x].w < items[y].w; });
      // With an inner width of 300, a gap of 10, a rigid kid of 100 and texts of 40 and 250, the
      // budget is 180. The first share is 90, so the 40 stays as it is and leaves 140, and the
      // second text is measured again at 140. When the 0.3 floor applies, the row can come out
      // wider than inner.
      float budget = hi(inner - gaps(gap, n) - rigid, 0.3f * inner);
      for (std::size_t v = 0; v < texts.size(); ++v) {
        const std::size_t i = texts[v];
        const float share = budget / static_cast<float>(texts.size() - v);
        if (items[i].w > share)
          if (auto b = measure_kid(*from[i], ctx, share)) items[i] = std::move(*b);
        // The width really used is taken off, not the share, so what a text leaves over goes to
        // the wider ones after it.
        budget -= items[i].w;
      }
    }
    if (wrapped) {
      // Each line becomes a row box of its own, so the wrapped row can be measured and placed as a
      // column of lines.
      std::vector<MeasuredBox> lines;
      MeasuredBox line;
      const auto close = [&] {
        line.w = sum_widths(line.items) + gaps(gap, line.items.size());
        line.h = 0;
        for (const MeasuredBox& b : line.items) line.h = hi(line.h, b.h);
        lines.push_back(std::move(line));
        line = MeasuredBox{};
      };
      // Has to follow each close, which leaves behind an empty default box without gap, direction
      // or alignment.
      const auto fresh = [&] {
        line.kind = MeasuredBox::Kind::box;
        line.gap = gap;
        line.row = true;
        line.cross = node.cross;
        line.justify = LayoutAlign::start;
      };
      fresh();
      float width = 0;
      for (MeasuredBox& b : items) {
        // The first item of a line is accepted even when it is wider than inner, so no line is
        // ever empty. With inner 100 and gap 10, widths 60 and 30 fill a line exactly, and a
        // following 40 starts the next.
        if (!line.items.empty() && width + gap + b.w > inner) {
          close();
          fresh();
          width = 0;
        }
        width = line.items.empty() ? b.w : width + gap + b.w;
        line.items.push_back(std::move(b));
      }
      if (!line.items.empty()) close();
      items = std::move(lines);
    }
  }

  // A node without kids needs a width of its own to count. One whose kids all measured as nothing
  // needs both a width and a height.
  if (node.kids.empty() && !node_w) return std::nullopt;
  if (!node.kids.empty() && items.empty() && !(node_w && node_h)) return std::nullopt;

  const std::size_t n = items.size();
  float cw = 0, ch = 0;
  if (node.row && !wrapped) {
    cw = sum_widths(items) + gaps(gap, n);
    for (const MeasuredBox& b : items) ch = hi(ch, b.h);
  } else {
    for (const MeasuredBox& b : items) {
      cw = hi(cw, b.w);
      ch += b.h;
    }
    ch += gaps(gap, n);
  }
  if (node.row && !wrapped)
    for (MeasuredBox& b : items) {
      // This runs once ch is final, so a kid that fills the height takes that of the tallest kid
      // without raising it. A leaf is looked up by its slot, a box by its frame.
      const bool stretch = b.kind == MeasuredBox::Kind::box
                               ? (b.frame && height_fills(ctx, *b.frame))
                               : height_fills(ctx, b.slot);
      if (stretch) b.h = ch;
    }

  MeasuredBox box;
  box.kind = MeasuredBox::Kind::box;
  // The given width is a floor, not a cap.
  box.w = hi(given.value_or(0.0f), cw + pad[3] + pad[1]);
  float min_h = 0;
  if (frame_sizing) {
    // A hugging frame ignores the node's height, and a fixed one uses its last height unscaled. A
    // filling one starts from the node's height here and is stretched later, by its parent row or
    // by solve_root.
    switch (frame_sizing->sizing.height) {
      case LayerSize::hug:
        min_h = 0;
        break;
      case LayerSize::fixed:
        min_h = real(frame_sizing->last_h);
        break;
      case LayerSize::fill:
        min_h = node_h ? *node_h * s : 0.0f;
        break;
    }
  } else if (node_h) {
    min_h = *node_h * s;
  }
  if (set_h) min_h = *set_h * s;
  box.h = hi(min_h, ch + pad[0] + pad[2]);
  // Either set size switches off the slot's bounds for both directions.
  if (node.frame && !set_w && !set_h) {
    const auto [w, h] = clamp_to_slot(ctx, *node.frame, box.w, box.h);
    box.w = w;
    box.h = h;
  }
  // A frame that is not present gets no rectangle, but its contents are still laid out.
  if (node.frame && ctx.present.contains(*node.frame)) box.frame = node.frame;
  box.pad = pad;
  box.gap = gap;
  box.row = node.row && !wrapped;
  box.between = node.between && !wrapped;
  // The node is matched by address, so room_node must point into the very tree being measured; an
  // equal copy would not match.
  box.report_room = ctx.report_room && &node == ctx.room_node;
  // Once wrapped, the box stacks lines downward, so the row's justify now acts across it: with
  // end, each line moves to the right edge.
  box.cross = wrapped ? node.justify : node.cross;
  box.justify = wrapped ? LayoutAlign::start : node.justify;
  box.items = std::move(items);
  return box;
}

namespace {

float main_size(const MeasuredBox& b, bool row) { return row ? b.w : b.h; }
float across_size(const MeasuredBox& b, bool row) { return row ? b.h : b.w; }

// Differences of up to 2 units count as no room. Two items using 190 with a gap of 8 in a main
// size of 200 leave exactly 2, so there is no slack.
LevelRoom room_of(const MeasuredBox& box, float main, float across) {
  const std::size_t n = box.items.size();
  float used = 0;
  for (const MeasuredBox& b : box.items) used += main_size(b, box.row);
  const bool slack = main - (used + gaps(box.gap, n)) > 2;
  bool narrow = false;
  bool all_narrow = true;
  for (const MeasuredBox& b : box.items) {
    const bool thin = across_size(b, box.row) < across - 2;
    narrow = narrow || thin;
    all_narrow = all_narrow && thin;
    // Text in a column counts as narrow even when it spans the full width.
    if (!box.row && b.kind == MeasuredBox::Kind::text) narrow = true;
  }
  // These two are horizontal and vertical, so slack and narrow swap places with the box's
  // direction.
  LevelRoom r;
  r.across = box.row ? slack : narrow;
  r.down = box.row ? narrow : slack;
  if (box.frame)
    r.padding = true;
  else if (slack && (box.between || box.justify != LayoutAlign::center))
    r.padding = true;
  else if (box.cross == LayoutAlign::center)
    r.padding = false;
  else
    r.padding = all_narrow;
  r.flow = n > 1;
  return r;
}

}  // namespace

// The rectangle comes from the caller and is written as given, without being checked against the
// measured size.
void place(const MeasuredBox& box, RootSolution& out, std::array<float, 4> rect) {
  const auto [x, y, w, h] = rect;
  if (box.kind != MeasuredBox::Kind::box) {
    out.rects[box.slot] = {x, y, w, h};
    if (box.kind == MeasuredBox::Kind::text) out.texts[box.slot] = box.fit;
    return;
  }
  if (box.frame) out.rects[*box.frame] = {x, y, w, h};
  const float iw = w - box.pad[3] - box.pad[1];
  const float ih = h - box.pad[0] - box.pad[2];
  const float main = box.row ? iw : ih;
  const float across = box.row ? ih : iw;
  // Comes before the return for an empty box, so a node without items reports its room too.
  if (box.report_room) out.room = room_of(box, main, across);
  const std::size_t n = box.items.size();
  if (n == 0) return;
  float used = 0;
  for (const MeasuredBox& b : box.items) used += main_size(b, box.row);
  const float free = main - used;
  float spacing = box.gap, offset = 0;
  // A lone item has no neighbor to be spaced from, so it follows justify. With a main size of 100
  // and items of 20, 20 and 30, the spacing is 30 / 2 = 15 and the box's gap is ignored.
  if (box.between && n != 1) {
    spacing = free / static_cast<float>(n - 1);  // may be negative: the items overlap
  } else if (box.justify == LayoutAlign::center) {
    // When the items need more than the main size this goes negative, and they stick out equally
    // at both ends.
    offset = (free - gaps(box.gap, n)) / 2;
  } else if (box.justify == LayoutAlign::end) {
    offset = free - gaps(box.gap, n);
  }
  for (const MeasuredBox& b : box.items) {
    const float a = (across - across_size(b, box.row)) * factor(box.cross);
    if (box.row)
      place(b, out, {x + box.pad[3] + offset, y + box.pad[0] + a, b.w, b.h});
    else
      place(b, out, {x + box.pad[3] + a, y + box.pad[0] + offset, b.w, b.h});
    offset += main_size(b, box.row) + spacing;
  }
}

void solve_root(const FlexRoot& root, SolveContext& ctx, RootSolution& out, float cw, float ch) {
  cw = real(cw);
  ch = real(ch);
  const float left = real(root.room[0]) * cw, top = real(root.room[1]) * ch;
  const float right = real(root.room[2]) * cw, bottom = real(root.room[3]) * ch;
  const float rw = right - left, rh = bottom - top;

  ctx.text_scale = 1;
  ctx.node_scale = 1;
  const auto measure = [&] {
    ++ctx.tree_measures;
    return measure_node(root.node, ctx, rw);
  };
  std::optional<MeasuredBox> box = measure();
  // Nothing to show leaves out as it was.
  if (!box) return;
  // The comparisons are false for NaN sizes, so a NaN block never loops.
  const auto overflows = [&] { return box->w > rw + 0.5f || box->h > rh; };
  // Text gives way before everything else. The steps run 0.93, 0.865, 0.804, 0.748 and then
  // exactly 0.72, because the clamp lands on the limit and ends the loop.
  while (overflows() && ctx.text_scale > 0.72f) {
    ctx.text_scale = hi(ctx.text_scale * 0.93f, 0.72f);
    if (!(box = measure())) return;
  }
  while (overflows() && ctx.node_scale > 0.6f) {
    ctx.node_scale = hi(ctx.node_scale * 0.92f, 0.6f);
    if (!(box = measure())) return;
  }
  // Carries on from exactly 0.6. A block that still overflows at 0.2 is placed anyway.
  while (overflows() && ctx.node_scale > 0.2f) {
    ctx.node_scale = hi(ctx.node_scale * 0.92f, 0.2f);
    if (!(box = measure())) return;
  }

  float width = box->w, height = box->h;
  if (root.node.frame && height_fills(ctx, *root.node.frame)) height = hi(height, rh);
  const float ax = width * factor(root.anchor_h);
  const float ay = height * factor(root.anchor_v);
  // The left and top limits are applied last, so a block larger than its room starts at the room's
  // corner and runs over on the far side.
  const float x = hi(lo(real(root.at[0]) * cw - ax, right - width), left);
  const float y = hi(lo(real(root.at[1]) * ch - ay, bottom - height), top);

  // Taken before place adds anything, so that the shift and the rotation below leave earlier
  // frames where they were.
  FrameIdSet before;
  collect_frame_ids(out.rects, before);
  const bool had_room = out.room.has_value();
  place(*box, out, {x, y, width, height});

  const float rot = real(root.rot);
  if (rot == 0) {
    if (const FrameBounds b = bounds_of_frames_outside(out.rects, before, std::nullopt)) {
      const auto [minx, miny, maxx, maxy] = *b;
      float dx = 0, dy = 0;
      // The frames are moved only when their whole span fits the room, since otherwise pulling one
      // edge in would push the other out. With a room from 0 to 300, frames from -20 to 180 move
      // right by 20.
      if (maxx - minx <= rw && minx < left)
        dx = left - minx;
      else if (maxx - minx <= rw && maxx > right)
        dx = right - maxx;
      if (maxy - miny <= rh && miny < top)
        dy = top - miny;
      else if (maxy - miny <= rh && maxy > bottom)
        dy = bottom - maxy;
      if (dx != 0 || dy != 0)
        for (auto& [slot, r] : out.rects)
          if (!before.contains(slot)) {
            r[0] += dx;
            r[1] += dy;
          }
    }
  }
  // Applies only to room this call reported, and overrides what room_of concluded about padding.
  if (!had_room && out.room &&
      (root.anchor_h != LayoutAlign::center || root.anchor_v != LayoutAlign::center))
    out.room->padding = true;
  if (rot != 0) {
    // Degrees become radians, and each rectangle's center turns around the block's center while
    // its width and height stay. At 90 degrees a center 10 to the right ends up 10 below.
    const float rad = rot * 0.017453292f;
    const float c = std::cos(rad), s = std::sin(rad);
    const float mx = x + width / 2, my = y + height / 2;
    for (auto& [slot, r] : out.rects) {
      if (before.contains(slot)) continue;
      const float dx = r[0] + r[2] / 2 - mx, dy = r[1] + r[3] / 2 - my;
      r[0] = mx + (c * dx - s * dy) - r[2] / 2;
      r[1] = my + (s * dx + c * dy) - r[3] / 2;
    }
  }
  // fit_text compares against the already lowered scale, so it cannot see this shrinking and the
  // flag is set here.
  if (ctx.text_scale < 1 || ctx.node_scale < 1)
    for (auto& [slot, fit] : out.texts) fit.shrunk = true;
}

// The result has one entry per root in the same order, so indexes match. A root that measures as
// nothing keeps a default entry.
std::vector<RootSolution> solve_flex_roots(std::span<const FlexRoot> roots, SolveContext& ctx,
                                           float canvas_w, float canvas_h) {
  std::vector<RootSolution> solved(roots.size());
  for (std::size_t i = 0; i < roots.size(); ++i)
    solve_root(roots[i], ctx, solved[i], canvas_w, canvas_h);
  return solved;
}

}  // namespace qm_core::flex
