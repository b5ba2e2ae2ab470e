/*
 * Turns the layouts stored on clip groups into changes to a flex tree, solves that tree, and
 * writes the resulting boxes back to the clips. apply_clip_layouts runs the whole pass: group
 * layouts reshape the tree first, a SolveContext is then built from the clips, and the solved
 * rects move transforms, keyframes and text sizes. Clips and tree nodes are tied together by slot
 * number, so sets of slots decide which node a group stands for. Clip boxes are fractions of the
 * canvas while the solver works in units of cw by ch, so values are multiplied on the way in and
 * divided on the way out.
 */
#include "qm/core/flex/apply.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "qm/core/flex/explainer_packets.hpp"
#include "qm/core/flex/solve.hpp"
#include "qm/core/flex/tree.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/rec/box.hpp"

namespace qm_core::flex {

namespace {

using model::clip::Clip;
using model::clip::FrameSize;
using model::clip::GroupLayout;
using model::flex::FlexLayout;
namespace kid = model::flex::kid;

struct GroupKey {
  GroupId id;
  GroupLayout layout;
  std::size_t depth = 0;
};

bool in_level(const Clip& c, const GroupId& id) { return c.group && c.group->contains(id); }

// Absolutely sized clips keep their flex data but sit outside the flow: they are neither fed to
// the solver nor moved by its result.
bool in_line_up(const Clip& c) { return c.flex && !(c.sizing && c.sizing->absolute); }

const model::clip::TextContent* text_of(const Clip& c) {
  return c.content ? std::get_if<model::clip::TextContent>(&*c.content) : nullptr;
}

model::clip::TextContent* text_of(Clip& c) {
  return c.content ? std::get_if<model::clip::TextContent>(&*c.content) : nullptr;
}

// Such a text takes its box straight from the solver. A clip with `with` follows another slot's
// rect instead, so it is excluded even if it has a size.
bool sized_text(const Clip& c) { return c.flex && c.flex->size && !c.flex->with; }

// An empty `small` gives true, so callers must rule out empty sets where that would count as a
// match.
bool contains_all(const SlotSet& big, const SlotSet& small) {
  return std::all_of(small.begin(), small.end(), [&](std::uint32_t s) { return big.contains(s); });
}

SlotSet slots_of(const FlexNode& n) {
  SlotSet s;
  collect_slots(n, s);
  return s;
}

const FlexNode* nested(const FlexKid& k) {
  const auto* b = std::get_if<rec::Box<FlexNode>>(&k);
  return b ? b->get() : nullptr;
}

FlexNode* nested(FlexKid& k) {
  auto* b = std::get_if<rec::Box<FlexNode>>(&k);
  return b ? b->get() : nullptr;
}

std::optional<std::uint32_t> leaf_slot(const FlexKid& k) {
  if (const auto* f = std::get_if<kid::Fixed>(&k)) return f->slot;
  if (const auto* t = std::get_if<kid::Text>(&k)) return t->slot;
  return std::nullopt;
}

// Collects one entry per group id, taking the layout from the first clip that carries one; a later
// clip with a different layout for the same id is ignored. The clip's outer group has depth 0 and
// parts[i] has depth i + 1.
std::vector<GroupKey> group_keys(std::span<const Clip> clips, std::span<const GroupId> skip) {
  std::vector<GroupKey> keys;
  const auto take = [&](const GroupId& id, const GroupLayout& l, std::size_t depth) {
    if (std::find(skip.begin(), skip.end(), id) != skip.end()) return;
    for (const GroupKey& k : keys)
      if (k.id == id) return;
    keys.push_back({id, l, depth});
  };
  for (const Clip& c : clips) {
    if (!c.group) continue;
    if (c.group->layout) take(c.group->id, *c.group->layout, 0);
    for (std::size_t i = 0; i < c.group->parts.size(); ++i)
      if (c.group->parts[i].layout) take(c.group->parts[i].id, *c.group->parts[i].layout, i + 1);
  }
  // Outer levels go first because apply_part can add nodes to the tree, and inner levels must then
  // search the tree as the outer ones left it. The stable sort keeps clip order within a depth.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const GroupKey& a, const GroupKey& b) { return a.depth < b.depth; });
  return keys;
}

// Handles a group that covers every slot. It needs exactly one root, since with several there is
// no single block to frame.
void apply_whole_card(std::span<const Clip> clips, FlexLayout& layout, const GroupLayout& gl,
                      float cw, float ch) {
  if (layout.roots.size() != 1) return;
  model::flex::FlexRoot& block = layout.roots.front();
  const bool region = gl.frame == FrameSize::fill_canvas || gl.frame == FrameSize::safe_area;
  // An explicit width or height pins the block by the top left corner of its current clips, so a
  // new size extends right and down instead of shifting the content around the old anchor.
  if (!region && (gl.width || gl.height)) {
    std::optional<std::array<float, 2>> corner;
    for (const Clip& c : clips) {
      if (!in_line_up(c)) continue;
      const auto& r = c.flex->rect;
      corner = corner ? std::array<float, 2>{std::fmin((*corner)[0], r[0]),
                                             std::fmin((*corner)[1], r[1])}
                      : std::array<float, 2>{r[0], r[1]};
    }
    if (corner) {
      block.at = *corner;
      block.anchor_h = block.anchor_v = LayoutAlign::start;
    }
  }
  if (region) {
    if (gl.frame == FrameSize::fill_canvas) {
      block.room = {0, 0, 1, 1};
    } else {
      // The margin is 7% of the shorter side, equal in pixels on both axes. On a 1920 by 1080
      // canvas m is 75.6, so the room runs from about 0.039 to 0.961 across and from 0.07 to 0.93
      // down.
      const float m = 0.07f * std::fmin(cw, ch);
      block.room = {m / cw, m / ch, 1 - m / cw, 1 - m / ch};
    }
    block.at = {block.room[0], block.room[1]};
    block.anchor_h = block.anchor_v = LayoutAlign::start;
  }
  const float rw = (block.room[2] - block.room[0]) * cw;
  const float rh = (block.room[3] - block.room[1]) * ch;
  float fit = 1;
  if (block.rot != 0) {
    const float rad = block.rot * 0.017453292f;
    const float c = std::fabs(std::cos(rad)), s = std::fabs(std::sin(rad));
    // A w by h box turned by the angle spans c*w + s*h across and c*h + s*w down, so this is the
    // largest scale at which the turned box stays in the room. For a 1600 by 900 room at 90
    // degrees it is min(1600/900, 900/1600) = 0.5625.
    fit = std::fmin(rw / (c * rw + s * rh), rh / (c * rh + s * rw));
    // A shrunken turned box no longer fills the room, so it is centred there instead of being held
    // by its corner.
    if (region && fit < 1) {
      block.at = {(block.room[0] + block.room[2]) / 2, (block.room[1] + block.room[3]) / 2};
      block.anchor_h = block.anchor_v = LayoutAlign::center;
    }
  }
  FlexNode& node = framed_descendant(block.node);
  apply_group_layout(node, gl);
  // A region fixes w and h and drops any set size, so the two can't compete. Otherwise the group's
  // width and height become the set size, and a missing one clears the earlier value.
  if (region) {
    node.w = rw * fit;
    node.h = rh * fit;
    node.set_w.reset();
    node.set_h.reset();
  } else {
    node.set_w = gl.width ? std::optional<float>(static_cast<float>(*gl.width)) : std::nullopt;
    node.set_h = gl.height ? std::optional<float>(static_cast<float>(*gl.height)) : std::nullopt;
  }
}

// Handles a group that covers only some slots. It walks down to the deepest node that still holds
// all members; if that node holds nothing else it takes the layout itself, otherwise the members
// are gathered into a new nested node. `members` must not be empty, as an empty set would match
// any node.
void apply_part(FlexLayout& layout, const SlotSet& members, const GroupLayout& gl) {
  FlexNode* node = nullptr;
  for (auto& r : layout.roots)
    if (contains_all(slots_of(r.node), members)) {
      node = &r.node;
      break;
    }
  if (!node) return;
  for (bool deeper = true; deeper;) {
    deeper = false;
    for (FlexKid& k : node->kids)
      if (FlexNode* n = nested(k); n && contains_all(slots_of(*n), members)) {
        node = n;
        deeper = true;
        break;
      }
  }
  if (slots_of(*node) == members) {
    apply_group_layout(*node, gl);
    return;
  }
  // The position is found before the kids are moved out below, while their slots can still be
  // read.
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < node->kids.size() && !first; ++i) {
    const FlexKid& k = node->kids[i];
    if (const auto s = leaf_slot(k)) {
      if (members.contains(*s)) first = i;
    } else if (const FlexNode* n = nested(k); n && contains_all(members, slots_of(*n))) {
      first = i;
    }
  }
  if (!first) return;
  std::vector<FlexKid> own, rest;
  for (FlexKid& k : node->kids) {
    bool mine = false;
    if (const auto s = leaf_slot(k)) {
      mine = members.contains(*s);
    } else if (const FlexNode* n = nested(k)) {
      const SlotSet s = slots_of(*n);
      // A nested kid moves only when all its slots are members. One that is partly covered stays
      // whole in `rest`, and so does one without slots.
      mine = !s.empty() && contains_all(members, s);
    }
    (mine ? own : rest).push_back(std::move(k));
  }
  FlexNode made;
  made.kids = std::move(own);
  apply_group_layout(made, gl);
  // Kids before the first member all land in `rest`, so the index still marks the same gap. With
  // kids 1, 2, 3, 4 and members {2, 3}, `first` is 1, `rest` is 1, 4, and the result is 1, [2, 3],
  // 4.
  const std::size_t at = std::min(*first, rest.size());
  rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at),
              FlexKid(rec::Box<FlexNode>(std::move(made))));
  node->kids = std::move(rest);
}

// Rounded to the nearest whole number, halves away from zero.
long rounded(float v) { return std::lround(v); }

}  // namespace

void apply_group_layout(FlexNode& node, const GroupLayout& gl) {
  node.row = gl.direction == model::clip::LayoutDirection::row;
  node.gap = static_cast<float>(gl.gap);
  if (gl.padding_sides) {
    for (std::size_t i = 0; i < 4; ++i) node.pad[i] = static_cast<float>((*gl.padding_sides)[i]);
  } else {
    // Each axis moves as one, and only when the setting differs from what the node shows, so
    // uneven padding that a design made stays until the person changes it.
    const std::int32_t py = gl.padding_y.value_or(gl.padding);
    // The larger side is compared after rounding. Sides of 12.4 and 8 stay as they are for a
    // padding of 12, while a padding of 16 sets both to 16.
    if (rounded(std::fmax(node.pad[1], node.pad[3])) != gl.padding)
      node.pad[1] = node.pad[3] = static_cast<float>(gl.padding);
    if (rounded(std::fmax(node.pad[0], node.pad[2])) != py)
      node.pad[0] = node.pad[2] = static_cast<float>(py);
  }
  node.cross = gl.align;
  node.justify = gl.justify;
  node.between = gl.between;
  node.wrap = gl.wrap;
  node.fill = gl.frame == FrameSize::fill;
  // Hugging needs the fixed size gone so that the content decides it; other frames leave w and h
  // for the caller.
  if (gl.frame == FrameSize::hug) {
    node.w.reset();
    node.h.reset();
  }
  // In a row, negative padding on nested nodes is raised to zero, and fmax turns a NaN into zero
  // as well.
  if (node.row)
    for (FlexKid& k : node.kids)
      if (FlexNode* n = nested(k))
        for (float& p : n->pad) p = std::fmax(p, 0.0f);
}

// Compares each group's slots with those of all flex clips to choose between framing the whole
// root and changing a part. Groups with no flex clip are skipped.
void apply_group_layouts(std::span<const Clip> clips, FlexLayout& layout,
                         std::span<const GroupId> skip, float cw, float ch) {
  const std::vector<GroupKey> keys = group_keys(clips, skip);
  if (keys.empty()) return;
  SlotSet all;
  for (const Clip& c : clips)
    if (c.flex) all.insert(c.flex->slot);
  for (const GroupKey& key : keys) {
    SlotSet members;
    for (const Clip& c : clips)
      if (c.flex && in_level(c, key.id)) members.insert(c.flex->slot);
    if (members.empty()) continue;
    if (members == all)
      apply_whole_card(clips, layout, key.layout, cw, ch);
    else
      apply_part(layout, members, key.layout);
  }
}

void apply_clip_layouts(std::span<Clip> clips, FlexLayout& layout, std::span<const GroupId> skip,
                        float cw, float ch) {
  apply_group_layouts(clips, layout, skip, cw, ch);
  SlotSet layout_slots;
  // Gathered after the group layouts have changed the tree. Clips whose slot is not in it are left
  // untouched in the write-back.
  for (const auto& r : layout.roots) collect_slots(r.node, layout_slots);

  SolveContext ctx;
  for (const Clip& c : clips) {
    if (!in_line_up(c)) continue;
    const auto& f = *c.flex;
    ctx.present.insert(f.slot);
    if (f.with) ctx.present.insert(*f.with);
    if (c.sizing) ctx.sizing[f.slot] = SlotSizing{*c.sizing, f.rect[2] * cw, f.rect[3] * ch};
    const auto* t = text_of(c);
    if (t && f.size) {
      SlotText st;
      const auto shown_case = model::clip::resolve_case(t->text_case, t->caps);
      st.words = shown_case == model::clip::TextCase::title ? t->text : t->shown_text();
      st.font = t->font;
      st.tracking = t->tracking;
      st.size = *f.size;
      st.line_height = t->line_height.value_or(1.2f);
      st.weight = t->weight;
      st.italic = t->italic;
      ctx.texts[f.slot] = std::move(st);
      ctx.current_sizes[f.slot] = {f.rect[2] * cw, f.rect[3] * ch};
    }
  }
  // Room is reported only when there is a single root to report it for. room_node points into
  // layout.roots, so the roots must not be changed or reallocated before the solve below is done.
  if (layout.roots.size() <= 1)
    if (const FlexNode* n = framed_node(std::span<const model::flex::FlexRoot>(layout.roots))) {
      ctx.report_room = true;
      ctx.room_node = n;
    }

  std::vector<RootSolution> solved = solve_flex_roots(layout.roots, ctx, cw, ch);
  // Separate roots can end up on top of each other. Each colliding root is solved again with
  // keep_sizes, and the new solution is kept only if it has strictly fewer overlaps. Counts are
  // taken against the first solutions, not against `kept`, so the outcome doesn't depend on root
  // order.
  if (layout.roots.size() >= 2) {
    const auto collisions = [&](const RootSolution& mine, std::size_t i) {
      std::size_t n = 0;
      for (std::size_t j = 0; j < solved.size(); ++j)
        if (j != i) n = count_overlapping_pairs(mine.rects, solved[j].rects, n);
      return n;
    };
    std::vector<RootSolution> kept = solved;
    for (std::size_t i = 0; i < solved.size(); ++i) {
      const std::size_t had = collisions(solved[i], i);
      if (had == 0) continue;
      SolveContext keep = ctx;
      keep.keep_sizes = true;
      RootSolution again;
      solve_root(layout.roots[i], keep, again, cw, ch);
      if (collisions(again, i) < had) kept[i] = std::move(again);
    }
    solved = std::move(kept);
  }
  RootSolution merged;
  for (RootSolution& s : solved) {
    for (auto& [slot, r] : s.rects) merged.rects[slot] = r;
    for (auto& [slot, t] : s.texts) merged.texts[slot] = t;
    if (!merged.room && s.room) merged.room = s.room;
  }

  for (Clip& c : clips) {
    if (!in_line_up(c)) continue;
    auto& f = *c.flex;
    // A clip with `with` follows that slot's rect, while its text result is looked up further down
    // under its own slot.
    const std::uint32_t key = f.with.value_or(f.slot);
    if (!layout_slots.contains(key)) continue;
    const bool sized = sized_text(c);
    // Non-finite values are zeroed before any arithmetic, as one NaN would spread through the
    // deltas into the transform and keyframes.
    for (float* v :
         {&f.rect[0], &f.rect[1], &f.rect[2], &f.rect[3], &f.own[0], &f.own[1], &f.own[2],
          &f.own[3], &c.transform.x, &c.transform.y, &c.transform.width, &c.transform.height})
      if (!std::isfinite(*v)) *v = 0;
    const std::array<float, 4> old = f.rect, own = f.own;
    std::array<float, 4> now{};
    // Without a solved rect, sized text keeps its old box and anything else collapses to a sliver
    // at its old corner.
    if (const auto it = merged.rects.find(key); it != merged.rects.end())
      now = {it->second[0] / cw, it->second[1] / ch, it->second[2] / cw, it->second[3] / ch};
    else if (sized)
      now = old;
    else
      now = {old[0], old[1], 0.0005f, 0.0005f};
    bool same = true;
    for (std::size_t i = 0; i < 4; ++i) same = same && std::fabs(now[i] - old[i]) < 1e-6f;
    // Differences under 1e-6 count as no change, so rounding noise from the division doesn't creep
    // in over repeated passes.
    if (same) now = old;

    std::array<float, 4> mine = now;
    // The clip's own box keeps its relative place inside the slot. With the slot going from x 0.2,
    // width 0.4 to x 0.1, width 0.2, an own box at x 0.3, width 0.2 lands at 0.1 + 0.1 * 0.5 =
    // 0.15 with width 0.1. An old width under 0.001 gives no usable ratio, so the own size is
    // kept.
    if (!sized) {
      for (std::size_t axis = 0; axis < 2; ++axis) {
        const float ow = old[axis + 2], nw = now[axis + 2];
        const float k = std::fabs(nw - ow) >= 1e-7f ? nw / ow : 1.0f;
        mine[axis] = ow < 0.001f ? now[axis] : now[axis] + (own[axis] - old[axis]) * k;
        mine[axis + 2] = own[axis + 2] * (ow < 0.001f ? 1.0f : nw / ow);
      }
    }
    auto& t = c.transform;
    // The transform is shifted by the change rather than assigned, so an offset between it and the
    // own box survives.
    const float dx = mine[0] - own[0], dy = mine[1] - own[1];
    t.x += dx;
    t.y += dy;
    if (sized) {
      t.width = now[2];
      t.height = now[3];
    } else {
      t.width = std::fmax(t.width - own[2] + mine[2], 0.0005f);
      t.height = std::fmax(t.height - own[3] + mine[3], 0.0005f);
    }
    // Position keyframes shift by the same delta as the clip, while size keyframes scale: a width
    // going from 0.4 to 0.2 halves each value. A near-zero old size is skipped to avoid a huge
    // factor.
    for (auto& kf : c.keyframes) {
      using model::animation::AnimProp;
      if (kf.property == AnimProp::X)
        kf.value += dx;
      else if (kf.property == AnimProp::Y)
        kf.value += dy;
      else if (kf.property == AnimProp::Width && own[2] > 0.001f)
        kf.value *= mine[2] / own[2];
      else if (kf.property == AnimProp::Height && own[3] > 0.001f)
        kf.value *= mine[3] / own[3];
    }
    if (const auto it = merged.texts.find(f.slot); it != merged.texts.end()) {
      f.shrunk = it->second.shrunk;
      f.truncated = it->second.truncated;
      if (auto* text = text_of(c)) {
        text->size = it->second.size;
        text->max_lines =
            it->second.truncated ? std::optional<std::uint16_t>(it->second.lines) : std::nullopt;
      }
    }
    // Sized text without a solved rect keeps its stored boxes as the base for the next pass.
    if (merged.rects.contains(f.slot) || !sized) {
      f.rect = now;
      f.own = mine;
    }
    if (f.tree) f.room = merged.room;
  }
  // Packets follow the tiles the layout moved.
  explainer::route_packets(clips, false, cw, ch);
}

}  // namespace qm_core::flex
