/*
 * Lays out groups and their parts again after an edit and returns the result as clip changes.
 * Change lists first go through follow_up_record_changes, which gathers in a LayoutFollowUp the
 * levels touched, the layouts they had, the clips that were only moved and a change of stacking.
 * auto_layout_groups then picks the levels to solve from that record and the clips as they now
 * stand, and layout_groups solves them from the innermost out. All placing happens on copies, so
 * the project itself stays unchanged until the caller applies the returned changes.
 */
#include "logic/group_layout.hpp"

#include "logic/group_lists.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "qm/core/flex/apply.hpp"
#include "qm/core/flex/tree.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/rec/box.hpp"

namespace qm_core::logic {

using model::timeline::lane_stack_order;

namespace {

using model::clip::Clip;

void note_level(LayoutFollowUp& record, const GroupId& id) {
  if (std::find(record.levels.begin(), record.levels.end(), id) == record.levels.end())
    record.levels.push_back(id);
}

// A pure move: same group, x or y different, and the size exactly equal. An absolutely placed clip
// doesn't count.
bool only_moved(const Clip& before, const Clip& after) {
  const auto& b = before.transform;
  const auto& a = after.transform;
  return before.group == after.group && (a.x != b.x || a.y != b.y) && a.width == b.width &&
         a.height == b.height && !(after.sizing && after.sizing->absolute);
}

// ---- the pass ----

// How deep a level sits: 0 for a group, the part's position + 1 for a part (first carrier).
std::size_t level_depth(std::span<const Clip> clips, const GroupId& id) {
  // In a group with parts A and B, the group gives 0, A gives 1 and B gives 2. An id that no clip
  // carries gives 0 as well.
  for (const Clip& c : clips) {
    if (!c.group) continue;
    if (c.group->id == id) return 0;
    for (std::size_t i = 0; i < c.group->parts.size(); ++i)
      if (c.group->parts[i].id == id) return i + 1;
  }
  return 0;
}

bool carries_card(const Clip& c) { return c.flex && c.flex->tree; }

// Whether the level is (part of) a catalogue card, which the card solver lays out instead.
bool level_is_card(std::span<const Clip> clips, const std::vector<const Clip*>& members) {
  // One member with a tree makes the level a card; two or more make it an ordinary level that
  // holds cards. With none, the level may still be a part inside a card, so a tree in the same
  // group is looked for that covers the members' slots.
  std::size_t cards = 0;
  for (const Clip* c : members) cards += carries_card(*c) ? 1 : 0;
  if (cards == 1) return true;
  if (cards >= 2) return false;
  flex::SlotSet slots;
  for (const Clip* c : members)
    if (c->flex) slots.insert(c->flex->slot);
  const std::optional<GroupId> group = members.empty() || !members.front()->group
                                           ? std::nullopt
                                           : std::optional<GroupId>(members.front()->group->id);
  for (const Clip& c : clips) {
    if (!carries_card(c)) continue;
    const bool same = group ? (c.group && c.group->id == *group) : !c.group;
    if (same && flex::has_covering_root(*c.flex->tree, slots)) return true;
  }
  return false;
}

void write_placement(Clip& c, const std::array<float, 4>& p) {
  // One value that isn't finite drops the whole placement, and the clip stays where it was.
  if (!std::all_of(p.begin(), p.end(), [](float v) { return std::isfinite(v); })) return;
  // Both shifts are taken before anything is written, as they are measured from the clip's present
  // position. Position keys all shift by the same amount, so the motion keeps its shape: with a
  // present position of 0.3 and a new x of 0.5, keys at 0.2 and 0.4 become 0.4 and 0.6.
  const float dx = p[0] - mid_clip_position(c, false);
  const float dy = p[1] - mid_clip_position(c, true);
  for (auto& k : c.keyframes) {
    if (k.property == model::animation::AnimProp::X)
      k.value += dx;
    else if (k.property == model::animation::AnimProp::Y)
      k.value += dy;
  }
  c.transform.x = p[0];
  c.transform.y = p[1];
  c.transform.width = p[2];
  c.transform.height = p[3];
}

// Gives every member one mask of the level that cuts it to the frame; whether it changed.
bool cut_to_frame(Clip& c, const GroupId& level, const LayoutBox& frame, float cw, float ch) {
  const std::array<float, 4> box{frame[0] / cw, frame[1] / ch, (frame[2] - frame[0]) / cw,
                                 (frame[3] - frame[1]) / ch};
  // The first mask of the level is taken over rather than a second one added, so repeated layouts
  // don't pile up masks. One already in place is left untouched and reports no change.
  for (auto& m : c.group_masks) {
    if (m.group != level) continue;
    const bool in_place =
        std::fabs(m.x - box[0]) <= 0.00001f && std::fabs(m.y - box[1]) <= 0.00001f &&
        std::fabs(m.width - box[2]) <= 0.00001f && std::fabs(m.height - box[3]) <= 0.00001f &&
        m.shape == model::clip::GroupMaskShape::rectangle && m.rotation == 0 && !m.invert &&
        m.follow;
    if (in_place) return false;
    m.x = box[0];
    m.y = box[1];
    m.width = box[2];
    m.height = box[3];
    m.shape = model::clip::GroupMaskShape::rectangle;
    m.rotation = 0;
    m.invert = false;
    m.follow = true;
    return true;
  }
  model::clip::GroupMask m;
  m.group = level;
  m.x = box[0];
  m.y = box[1];
  m.width = box[2];
  m.height = box[3];
  c.group_masks.push_back(m);
  return true;
}

// Differences under 0.05 px are a layout already in place.
bool moved_visibly(const Clip& was, const Clip& now, float cw, float ch) {
  const float tol = 0.05f;
  // Negated so that NaN counts as a difference. On a canvas 1920 wide, an x off by 0.00002 is
  // 0.038 px and passes as in place, while 0.00003 is 0.058 px and counts as moved.
  const auto far = [&](float a, float b, float size) { return !(std::fabs(a - b) * size < tol); };
  const std::size_t keys = std::min(was.keyframes.size(), now.keyframes.size());
  // Keys are measured against the longer side of the canvas, whatever their property, which is the
  // stricter test. Comparing pairs by index works because placing a clip changes key values but
  // never adds, drops or reorders keys.
  for (std::size_t i = 0; i < keys; ++i)
    if (far(was.keyframes[i].value, now.keyframes[i].value, std::fmax(cw, ch))) return true;
  const auto& a = was.transform;
  const auto& b = now.transform;
  return far(a.x, b.x, cw) || far(a.width, b.width, cw) || far(a.y, b.y, ch) ||
         far(a.height, b.height, ch) || !(was.group_masks == now.group_masks);
}

StackLists stack_lists(const model::project::Project& project,
                       const std::vector<model::timeline::LaneKey>& before) {
  return {lane_stack_order(project.timeline, before),
          lane_stack_order(project.timeline, project.timeline.stack)};
}

}  // namespace

bool group_layout_clips_now(std::span<const Clip> clips, const GroupId& group) {
  return find_clipping_layout(clips, group).has_value();
}

void follow_up_record_changes(const edit::ChangeList& changes, LayoutFollowUp& record) {
  // Stacking is noted only from a list that holds nothing else, and the first one noted stays.
  if (changes.size() == 1 && !record.stacking)
    if (const auto* s = std::get_if<edit::change::StackChanged>(&changes.front()))
      record.stacking.emplace(s->before, s->after);

  // The levels of `source` with a layout, each with its layout as `before` held it.
  const auto touched = [&](const Clip* before, const Clip& source) {
    GroupFrames frames;
    collect_group_frames(frames, before, &source, 0);
    for (const GroupId& id : frames.ids) {
      note_level(record, id);
      // An added clip has no state before the edit, so its levels are noted without an earlier
      // layout.
      if (!before) continue;
      const auto& part = frames.before.at(id);
      // The first entry stays, so over several lists this is the layout before the first of them.
      // An empty entry says the level had no layout then, which differs from having no entry.
      record.earlier.try_emplace(id, part ? part->layout : std::nullopt);
    }
  };
  for (const edit::Change& change : changes) {
    if (const auto* added = std::get_if<edit::change::ClipAdded>(&change)) {
      touched(nullptr, added->clip);
    } else if (const auto* removed = std::get_if<edit::change::ClipRemoved>(&change)) {
      touched(&removed->clip, removed->clip);
    } else if (const auto* c = std::get_if<edit::change::ClipChanged>(&change)) {
      // A clip taken out of its group still leaves a gap in the levels it was in.
      touched(&c->before, c->after.group ? c->after : c->before);
      // Here too the first state is kept: a clip dragged in many steps is measured from where it
      // started.
      if (only_moved(c->before, c->after)) record.moved.try_emplace(c->before.id, c->before);
    }
  }
}

// Solves the given levels on copies of their clips and returns those that visibly differ from the
// project, or no value when none do.
std::optional<edit::ChangeList> layout_groups(const model::project::Project& project,
                                              std::span<const LevelEntry> levels,
                                              const LayoutFollowUp& record,
                                              const StackLists* stacking) {
  const std::span<const Clip> clips = project.timeline.clips;
  const auto [cw, ch] = project.canvas_size();

  std::vector<LevelEntry> order(levels.begin(), levels.end());
  std::vector<std::size_t> depth;
  for (const LevelEntry& e : order) depth.push_back(level_depth(clips, e.id));
  {
    std::vector<std::size_t> idx(order.size());
    for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
    // Inner levels come first, because an outer one must see them at their new size: depths 0, 2,
    // 1 are solved as 2, 1, 0. Levels of equal depth keep the caller's order.
    std::stable_sort(idx.begin(), idx.end(),
                     [&](std::size_t a, std::size_t b) { return depth[a] > depth[b]; });
    std::vector<LevelEntry> sorted;
    for (std::size_t i : idx) sorted.push_back(order[i]);
    order = std::move(sorted);
  }

  // One set of copies serves all levels, so what one level places is what the next one reads.
  std::vector<Clip> work;
  std::vector<std::size_t> source;  // index of each copy in the project's clips
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& c = clips[i];
    if (!c.group) continue;
    if (std::any_of(order.begin(), order.end(),
                    [&](const LevelEntry& e) { return c.group->contains(e.id); })) {
      work.push_back(c);
      source.push_back(i);
    }
  }
  std::vector<bool> placed(work.size(), false);

  for (const LevelEntry& level : order) {
    std::vector<const Clip*> members;
    for (const Clip& c : work)
      if (c.group->contains(level.id)) members.push_back(&c);
    if (level_is_card(clips, members)) continue;

    // Without an entry in the record the level's layout is taken as unchanged.
    std::optional<model::clip::GroupLayout> earlier = level.layout;
    if (const auto it = record.earlier.find(level.id); it != record.earlier.end())
      earlier = it->second;

    std::vector<Clip> overrides;
    // When every member the layout places was only moved, the level moved as a whole and is laid
    // out where it now stands. Otherwise the recorded earlier clips go along as overrides.
    // Absolutely placed members have no say in this.
    bool all_moved = true;
    for (const Clip* c : group_visual_members(work, level.id))
      if (!(c->sizing && c->sizing->absolute) && !record.moved.contains(c->id)) all_moved = false;
    if (!all_moved)
      overrides = model::clip::map_values_for_group_clips(work, level.id, record.moved);

    Placements out;
    const auto frame = layout_group(work, clips, level.id, cw, ch, level.layout, earlier, stacking,
                                    out, overrides);
    for (std::size_t i = 0; i < work.size(); ++i) {
      if (const auto it = out.find(work[i].id); it != out.end()) {
        write_placement(work[i], it->second);
        placed[i] = true;
      }
    }
    // The mask goes to every clip of the level, also to those the layout gave no placement, so
    // that nothing shows outside the frame.
    if (level.layout.clip && frame)
      for (std::size_t i = 0; i < work.size(); ++i)
        if (work[i].group->contains(level.id) && cut_to_frame(work[i], level.id, *frame, cw, ch))
          placed[i] = true;
  }

  edit::ChangeList changes;
  // Being placed isn't enough: a clip that lands where it already was yields no change, so laying
  // out a settled group again gives no edit.
  for (std::size_t i = 0; i < work.size(); ++i)
    if (placed[i] && moved_visibly(clips[source[i]], work[i], cw, ch))
      edit::push_clip_changed(changes, clips[source[i]], work[i]);
  if (changes.empty()) return std::nullopt;
  return changes;
}

std::optional<edit::ChangeList> auto_layout_groups(const model::project::Project& project,
                                                   const LayoutFollowUp& record) {
  // Without a level touched or a stacking change no group is laid out: no walk of the clips.
  if (record.levels.empty() && !record.stacking) return std::nullopt;
  std::optional<StackLists> lists;
  // Only the old stacking is taken from the record; the new order is read from the project, which
  // must already hold the change.
  if (record.stacking) lists = stack_lists(project, record.stacking->first);
  std::vector<LevelEntry> taken;
  const auto take = [&](const GroupId& id, const model::clip::GroupLayout& layout) {
    const bool touched =
        std::find(record.levels.begin(), record.levels.end(), id) != record.levels.end();
    // A change of stacking can reorder any group, so it takes in every level with a layout;
    // otherwise only the recorded levels count.
    if (!touched && !record.stacking) return;
    // The first clip that carries a level supplies its layout, and the other carriers are passed
    // over.
    for (const LevelEntry& e : taken)
      if (e.id == id) return;
    taken.push_back({id, layout});
  };
  // Levels come from the clips as they are now, so a recorded level that no clip carries any
  // longer drops out.
  for (const Clip& c : project.timeline.clips)
    if (c.group)
      for (const LevelEntry& e : group_layout_entries(*c.group)) take(e.id, e.layout);
  if (taken.empty()) return std::nullopt;
  return layout_groups(project, taken, record, lists ? &*lists : nullptr);
}

}  // namespace qm_core::logic
