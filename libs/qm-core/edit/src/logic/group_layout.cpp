#include "logic/group_layout.hpp"

#include <algorithm>
#include <variant>

namespace qm_core::logic {

namespace {

using model::clip::Clip;

void note_level(LayoutFollowUp& record, const GroupId& id) {
  if (std::find(record.levels.begin(), record.levels.end(), id) == record.levels.end())
    record.levels.push_back(id);
}

// Every level of `c` that has a layout, the group first, then its parts outermost first.
template <class Fn>
void each_laid_out_level(const Clip& c, Fn&& fn) {
  if (!c.group) return;
  if (c.group->layout) fn(c.group->id, c.group->layout);
  for (const model::clip::GroupPart& p : c.group->parts)
    if (p.layout) fn(p.id, p.layout);
}

// The layout `c` carries for the level `id`, none when it is not in that level.
std::optional<model::clip::GroupLayout> layout_at(const Clip& c, const GroupId& id) {
  if (!c.group) return std::nullopt;
  if (c.group->id == id) return c.group->layout;
  for (const model::clip::GroupPart& p : c.group->parts)
    if (p.id == id) return p.layout;
  return std::nullopt;
}

bool only_moved(const Clip& before, const Clip& after) {
  const auto& b = before.transform;
  const auto& a = after.transform;
  return before.group == after.group && (a.x != b.x || a.y != b.y) && a.width == b.width &&
         a.height == b.height && !(after.sizing && after.sizing->absolute);
}

}  // namespace

bool group_layout_clips_now(std::span<const Clip> clips, const GroupId& group) {
  for (const Clip& c : clips) {
    if (!c.group) continue;
    if (c.group->id == group && c.group->layout && c.group->layout->clip) return true;
    for (const model::clip::GroupPart& p : c.group->parts)
      if (p.id == group && p.layout && p.layout->clip) return true;
  }
  return false;
}

void follow_up_record_changes(const edit::ChangeList& changes, LayoutFollowUp& record) {
  if (changes.size() == 1 && !record.stacking)
    if (const auto* s = std::get_if<edit::change::StackChanged>(&changes.front()))
      record.stacking.emplace(s->before, s->after);

  const auto touched = [&](const Clip& level_source, const Clip& before) {
    each_laid_out_level(level_source, [&](const GroupId& id, const auto&) {
      note_level(record, id);
      record.earlier.try_emplace(id, layout_at(before, id));
    });
  };
  for (const edit::Change& change : changes) {
    if (const auto* added = std::get_if<edit::change::ClipAdded>(&change)) {
      each_laid_out_level(added->clip, [&](const GroupId& id, const auto&) { note_level(record, id); });
    } else if (const auto* removed = std::get_if<edit::change::ClipRemoved>(&change)) {
      touched(removed->clip, removed->clip);
    } else if (const auto* c = std::get_if<edit::change::ClipChanged>(&change)) {
      touched(c->after.group ? c->after : c->before, c->before);
      if (only_moved(c->before, c->after)) record.moved.try_emplace(c->before.id, c->before);
    }
  }
}

}  // namespace qm_core::logic
