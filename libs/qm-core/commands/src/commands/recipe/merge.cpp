/*
 * Replaces a recipe's separate layout roots with a single row or column when that leaves the
 * picture as it was. merge_layout_roots drives it: it measures the box of every root in pixels,
 * asks line_up for an order, gap and alignment, and builds one root holding the old ones as kids.
 * It then solves the new layout on the builder's own clips and compares every clip with a copy
 * taken before. Should one clip shift by more than half a pixel, the copy goes back and the roots
 * stay separate. The clips must therefore already carry their solved rectangles when this runs.
 */
#include "commands/recipe/merge.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <variant>

#include "commands/recipe/list_builders.hpp"
#include "qm/core/flex/apply.hpp"

namespace qm_core::commands::recipe {

namespace {

using model::clip::Clip;
using model::clip::LayoutAlign;
using model::flex::FlexKid;
using model::flex::FlexLayout;
using model::flex::FlexNode;
using model::flex::FlexRoot;

using Box = SlotRect;

// The far edges are compared first and the new origin subtracted after: x 10, width 20 joined with
// x 50, width 30 gives x 10, width 70.
Box unite(const Box& a, const Box& b) {
  const float x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

// Depth first: a node's own frame slot comes before those of its kids, and kids follow in list
// order. Repeated slots are not removed.
void collect(const FlexNode& node, std::vector<std::uint32_t>& out) {
  if (node.frame) out.push_back(*node.frame);
  for (const FlexKid& kid : node.kids) {
    if (const auto* n = std::get_if<rec::Box<FlexNode>>(&kid))
      collect(**n, out);
    else if (const auto* f = std::get_if<model::flex::kid::Fixed>(&kid))
      out.push_back(f->slot);
    else if (const auto* t = std::get_if<model::flex::kid::Text>(&kid))
      out.push_back(t->slot);
  }
}

// A lone nested node that adds nothing of its own stands for its kid.
FlexKid unwrap_single(FlexKid kid) {
  // Peels nested wrappers until one has a frame, size, fill, padding or several kids, since
  // dropping that one would lose something. Padding below 0.01 counts as none.
  while (const auto* n = std::get_if<rec::Box<FlexNode>>(&kid)) {
    const FlexNode& node = **n;
    const bool bare =
        node.kids.size() == 1 && !node.frame && !node.w && !node.h && !node.set_w && !node.set_h &&
        !node.fill &&
        std::all_of(node.pad.begin(), node.pad.end(), [](float p) { return std::fabs(p) < 0.01f; });
    if (!bare) break;
    // The inner kid lives inside `kid`, so it is copied out first; assigning it directly would
    // destroy the source during the assignment.
    FlexKid inner = node.kids.front();
    kid = std::move(inner);
  }
  return kid;
}

// `order` holds indices into the boxes, sorted along the axis, not the boxes themselves.
struct Line {
  std::vector<std::size_t> order;
  float gap = 0;
  LayoutAlign cross = LayoutAlign::start;
};

// The roots as one row (along x) or column (along y), when they line up evenly.
std::optional<Line> line_up(const std::vector<Box>& boxes, bool row) {
  // These four accessors let the same steps serve both directions: `pos` and `len` run along the
  // line, `across` and `thick` at right angles to it.
  const auto pos = [&](const Box& b) { return row ? b.x : b.y; };
  const auto len = [&](const Box& b) { return row ? b.w : b.h; };
  const auto across = [&](const Box& b) { return row ? b.y : b.x; };
  const auto thick = [&](const Box& b) { return row ? b.h : b.w; };

  Line line;
  for (std::size_t i = 0; i < boxes.size(); ++i) line.order.push_back(i);
  // strong_order also ranks NaN, which plain `<` can't do without breaking the sort's ordering
  // rules. Boxes at the same position keep their root order.
  std::stable_sort(line.order.begin(), line.order.end(), [&](std::size_t a, std::size_t z) {
    return std::strong_order(pos(boxes[a]), pos(boxes[z])) < 0;
  });
  std::vector<RectBox> rects;
  for (const Box& b : boxes) rects.push_back({b.x, b.y, b.w, b.h});
  const std::vector<float> gaps =
      rect_gaps(gather_by_index(rects, line.order), row ? 0 : 1, row ? 2 : 3);
  // Needs at least two boxes, or there is no gap to read; merge_layout_roots returns early for
  // fewer than two roots.
  const float g = gaps.front();
  // Written as a negated test so that NaN is turned down as well. An overlap of up to half a pixel
  // passes as rounding and becomes gap 0 below.
  if (!(g >= -0.5f)) return std::nullopt;
  // Each gap is held against the first, not its neighbour, so small differences can't add up: 10,
  // 10.4, 10.8 fails because 0.8 exceeds 0.5.
  for (const float gap : gaps)
    if (!(std::fabs(gap - g) <= 0.5f)) return std::nullopt;
  line.gap = std::max(g, 0.0f);

  const Box& first = boxes[line.order.front()];
  const auto all_within = [&](auto edge) {
    return std::all_of(line.order.begin(), line.order.end(), [&](std::size_t i) {
      return std::fabs(edge(boxes[i]) - edge(first)) <= 0.5f;
    });
  };
  // Boxes of equal thickness on one line satisfy all three tests and end up as start. Boxes that
  // share no edge or centre can't be expressed by one `cross`, so the line is refused.
  if (all_within([&](const Box& b) { return across(b); }))
    line.cross = LayoutAlign::start;
  else if (all_within([&](const Box& b) { return across(b) + thick(b) / 2; }))
    line.cross = LayoutAlign::center;
  else if (all_within([&](const Box& b) { return across(b) + thick(b); }))
    line.cross = LayoutAlign::end;
  else
    return std::nullopt;

  float longest = 0;
  for (const Box& b : boxes) longest = std::max(longest, len(b));
  // A gap wider than the longest box means the roots stand apart: lengths 100 and 80 with a gap of
  // 120 are not joined.
  if (!(longest >= line.gap)) return std::nullopt;
  return line;
}

// Distance from a box's near edge to its anchor point: for size 200 it is 0, 100 or 200.
float anchor_offset(LayoutAlign a, float size) {
  return a == LayoutAlign::start ? 0 : a == LayoutAlign::center ? size / 2 : size;
}

Box frame_px(const Clip& c, float w, float h) {
  return {c.transform.x * w, c.transform.y * h, c.transform.width * w, c.transform.height * h};
}

}  // namespace

std::vector<std::uint32_t> node_slots(const FlexNode& node) {
  std::vector<std::uint32_t> out;
  collect(node, out);
  return out;
}

// Copies the nodes in the order of `picked`, leaving the roots intact in case the merge is given
// up. Every index must lie inside `roots`.
std::vector<FlexKid> merge_picked_nodes(std::span<const std::size_t> picked,
                                        std::span<const FlexRoot> roots) {
  std::vector<FlexKid> out;
  out.reserve(picked.size());
  for (const std::size_t i : picked)
    out.push_back(unwrap_single(FlexKid{rec::Box<FlexNode>{roots[i].node}}));
  return out;
}

RootFrames merge_root_frames(std::span<const FlexRoot> roots,
                             const std::map<std::uint32_t, SlotRect>& slots, float canvas_w,
                             float canvas_h) {
  // Of two numbers the one that is a number, when only one is.
  const auto lesser = [](float a, float b) {
    return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
  };
  const auto greater = [](float a, float b) {
    return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
  };
  RootFrames out;
  // Gives one frame per root, in root order, until a root has no known slot; then it stops with
  // `incomplete` set and fewer frames than roots.
  for (const FlexRoot& r : roots) {
    const FlexNode& node = r.node;
    // A root's own frame slot is taken as it stands. If that slot isn't in the map, the box is
    // worked out from the kids instead.
    if (node.frame)
      if (auto it = slots.find(*node.frame); it != slots.end()) {
        out.frames.push_back(it->second);
        continue;
      }
    std::optional<std::array<float, 4>> edges;  // left, top, right, bottom
    for (const std::uint32_t slot : node_slots(node)) {
      const auto it = slots.find(slot);
      if (it == slots.end()) continue;
      const SlotRect& b = it->second;
      const std::array<float, 4> e{b.x, b.y, b.x + b.w, b.y + b.h};
      edges = edges ? std::array<float, 4>{lesser((*edges)[0], e[0]), lesser((*edges)[1], e[1]),
                                           greater((*edges)[2], e[2]), greater((*edges)[3], e[3])}
                    : e;
    }
    if (!edges) {
      out.incomplete = true;
      break;
    }
    const SlotRect joined{(*edges)[0], (*edges)[1], (*edges)[2] - (*edges)[0],
                          (*edges)[3] - (*edges)[1]};
    // Without a size or padding of its own, the root is exactly as large as its contents, so their
    // joint box is the answer.
    const bool bare = !node.w && !node.h &&
                      std::all_of(node.pad.begin(), node.pad.end(), [](float p) { return p == 0; });
    if (bare) {
      out.frames.push_back(joined);
      continue;
    }
    // Padding: top, right, bottom, left.
    const float w = greater(node.w.value_or(0), joined.w + node.pad[3] + node.pad[1]);
    const float h = greater(node.h.value_or(0), joined.h + node.pad[0] + node.pad[2]);
    // The far limit is applied before the near one, so a box too large for its room sticks to the
    // near edge. Centred at 0.5 on a canvas of 1000, size 200 starts at 400; a far limit of 0.55
    // pulls it back to 350.
    const auto placed = [&](float at, float size, LayoutAlign align, float low, float high,
                            float canvas) {
      float v = at * canvas - anchor_offset(align, size);
      v = lesser(v, high * canvas - size);
      return greater(v, low * canvas);
    };
    out.frames.push_back({placed(r.at[0], w, r.anchor_h, r.room[0], r.room[2], canvas_w),
                          placed(r.at[1], h, r.anchor_v, r.room[1], r.room[3], canvas_h), w, h});
  }
  return out;
}

void merge_layout_roots(RecipeBuilder& b) {
  if (b.roots.size() < 2) return;
  // One rotated root stops the merge, as the merged root is given no rotation.
  for (const FlexRoot& r : b.roots)
    if (r.rot != 0) return;
  const float W = b.canvas_w(), H = b.canvas_h();

  std::map<std::uint32_t, Box> slots;
  for (const Clip& c : b.clips)
    if (c.flex) {
      const auto& r = c.flex->rect;
      // A clip that names another slot in `with` is filed under that one. try_emplace keeps the
      // first clip's box when several share a slot.
      slots.try_emplace(c.flex->with.value_or(c.flex->slot),
                        Box{r[0] * W, r[1] * H, r[2] * W, r[3] * H});
    }

  const RootFrames found = merge_root_frames(b.roots, slots, W, H);
  if (found.incomplete) return;
  const std::vector<Box>& boxes = found.frames;

  bool row = true;
  // A row is tried first, and a column only when no row fits.
  std::optional<Line> line = line_up(boxes, true);
  if (!line) {
    row = false;
    line = line_up(boxes, false);
  }
  if (!line) return;

  Box all = boxes.front();
  for (const Box& box : boxes) all = unite(all, box);
  // The root with the most slots lends its anchors to the merged one; on a tie the earlier root
  // wins, so counts 2, 5, 5 pick the second.
  std::size_t rep = 0, most = 0;
  for (std::size_t i = 0; i < b.roots.size(); ++i) {
    const std::size_t n = node_slots(b.roots[i].node).size();
    if (i == 0 || n > most) {
      rep = i;
      most = n;
    }
  }

  FlexRoot merged;
  merged.node.row = row;
  merged.node.gap = line->gap;
  merged.node.cross = line->cross;
  merged.node.kids = merge_picked_nodes(line->order, b.roots);
  merged.anchor_h = b.roots[rep].anchor_h;
  merged.anchor_v = b.roots[rep].anchor_v;
  // Turns the joint box back into an anchor point as a fraction of the canvas: x 100, width 400,
  // centred on a canvas of 1000 gives 0.3.
  merged.at = {(all.x + anchor_offset(merged.anchor_h, all.w)) / W,
               (all.y + anchor_offset(merged.anchor_v, all.h)) / H};
  // Starts inside out, near edges at 1 and far edges at 0, so that rooms within 0..1 replace these
  // values and the result spans them all.
  merged.room = {1, 1, 0, 0};
  for (const FlexRoot& r : b.roots) {
    merged.room[0] = std::min(merged.room[0], r.room[0]);
    merged.room[1] = std::min(merged.room[1], r.room[1]);
    merged.room[2] = std::max(merged.room[2], r.room[2]);
    merged.room[3] = std::max(merged.room[3], r.room[3]);
  }
  merged.rot = 0;

  // Must be copied before the loop below, which already changes the clips' trees.
  std::vector<Clip> kept = b.clips;
  bool first = true;
  for (Clip& c : b.clips)
    if (c.flex) {
      // Only the first clip with flex data carries the merged tree; the others are cleared so that
      // no old root tree remains.
      c.flex->tree = first ? std::optional<FlexLayout>(FlexLayout{{merged}}) : std::nullopt;
      first = false;
    }
  FlexLayout solve{{merged}};
  flex::apply_clip_layouts(b.clips, solve, {}, W, H);

  // Pairs clips by index, so it relies on the solve keeping their number and order.
  for (std::size_t i = 0; i < b.clips.size(); ++i) {
    const Box was = frame_px(kept[i], W, H), now = frame_px(b.clips[i], W, H);
    const bool still = std::fabs(now.x - was.x) <= 0.5f && std::fabs(now.y - was.y) <= 0.5f &&
                       std::fabs(now.w - was.w) <= 0.5f && std::fabs(now.h - was.h) <= 0.5f;
    if (!still) {
      // `b.roots` hasn't been touched yet, so putting the clips back undoes everything.
      b.clips = std::move(kept);
      return;
    }
  }
  b.roots = {std::move(merged)};
}

}  // namespace qm_core::commands::recipe
