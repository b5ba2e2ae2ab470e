/*
 * Locks or unlocks values on clips and aspects in the project's presentation. One command may do
 * both: the clip values are handled first, then the aspects on a copy of the presentation, and
 * both land in the same change list. Changes are recorded only where the copy differs from the
 * original, so locking what is already locked in sorted order adds nothing.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/prop_lock.hpp"

#include <algorithm>

#include "logic/listed_clips.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::prop_lock {

using edit::CoreError;

namespace {

// Appends the values not yet present, then sorts the whole list in enumeration order.
template <class E>
void insert_sorted(std::vector<E>& into, const std::vector<E>& values) {
  // The search covers values just added, so repeats within `values` are dropped too: 1, 4 with 3,
  // 3 becomes 1, 3, 4.
  for (E v : values)
    if (std::find(into.begin(), into.end(), v) == into.end()) into.push_back(v);
  std::sort(into.begin(), into.end());
}

// Values that aren't in the list are ignored, and the rest keep their order.
template <class E>
void remove_all(std::vector<E>& from, const std::vector<E>& values) {
  std::erase_if(from,
                [&](E v) { return std::find(values.begin(), values.end(), v) != values.end(); });
}

}  // namespace

Result run(const Project& project, const PropLock& args) {
  if (args.clip_ids.empty()) return std::unexpected(logic::empty_clip_ids_error());
  const auto& timeline = project.timeline;

  edit::ChangeList out;
  if (!args.props.empty())
    for (const ClipId& id : args.clip_ids) {
      const model::clip::Clip* clip = timeline.find_clip(id);
      if (!clip) return std::unexpected(CoreError::not_found("clip", id));
      model::clip::Clip copy = *clip;
      if (args.locked)
        insert_sorted(copy.locked_props, args.props);
      else
        remove_all(copy.locked_props, args.props);
      if (!(copy == *clip)) edit::push_clip_changed(out, *clip, std::move(copy));
    }

  if (args.locked && args.props.empty() && args.aspects.empty())
    return std::unexpected(CoreError::invalid("aspects must list at least one item"));
  // Unlocking with neither props nor aspects releases all aspects of the listed clips; their
  // locked props stay as they are.
  const bool aspects_step = !args.aspects.empty() || (!args.locked && args.props.empty());
  if (!aspects_step) return out;

  auto presentation = project.presentation;
  auto& protections = presentation.protections;
  for (const ClipId& id : args.clip_ids) {
    if (!timeline.find_clip(id)) return std::unexpected(CoreError::not_found("clip", id));
    const auto entry = std::find_if(protections.begin(), protections.end(),
                                    [&](const auto& p) { return p.clip_id == id; });
    if (args.locked) {
      if (entry != protections.end()) {
        insert_sorted(entry->keep, args.aspects);
        // A missing note keeps the one already stored.
        if (args.note) entry->note = args.note;
      } else {
        model::presentation::Protection p{id, {}, args.note};
        insert_sorted(p.keep, args.aspects);
        protections.push_back(std::move(p));
      }
    } else if (entry != protections.end()) {
      if (args.aspects.empty())
        entry->keep.clear();
      else
        remove_all(entry->keep, args.aspects);
      // An entry that keeps nothing is removed. Erasing invalidates iterators, so `entry` is
      // looked up afresh for each clip.
      if (entry->keep.empty()) protections.erase(entry);
    }
  }
  // All clips' aspects go into one presentation change.
  if (!(presentation == project.presentation))
    edit::push_presentation_changed(out, project.presentation, std::move(presentation));
  return out;
}

}  // namespace qm_core::commands::clip::prop_lock
