/*
 * Builds the entries of a change list and turns a finished list into the one that takes it back.
 * The push functions take records by value and move them in, so a caller can hand over its own
 * copy. Inverting works on the entries alone, without the project, so whatever an undo needs, such
 * as a removed record's place, must already be noted in them when the list is inverted.
 */
#include "qm/core/edit/change.hpp"

#include <utility>

namespace qm_core::edit {

void push_clip_added(ChangeList& list, model::clip::Clip clip) {
  list.push_back(change::ClipAdded{std::move(clip)});
}

void push_clip_removed(ChangeList& list, model::clip::Clip clip) {
  list.push_back(change::ClipRemoved{std::move(clip)});
}

void push_clip_changed(ChangeList& list, model::clip::Clip before, model::clip::Clip after) {
  list.push_back(change::ClipChanged{std::move(before), std::move(after)});
}

void push_media_added(ChangeList& list, model::media::MediaRef media) {
  list.push_back(change::MediaAdded{std::move(media)});
}

void push_media_removed(ChangeList& list, model::media::MediaRef media) {
  list.push_back(change::MediaRemoved{std::move(media)});
}

void push_media_changed(ChangeList& list, model::media::MediaRef before,
                        model::media::MediaRef after) {
  list.push_back(change::MediaChanged{std::move(before), std::move(after)});
}

void push_presentation_changed(ChangeList& list, model::presentation::Presentation before,
                               model::presentation::Presentation after) {
  list.push_back(
      change::PresentationChanged{rec::Box(std::move(before)), rec::Box(std::move(after))});
}

// Effects are held through handles, so each side that is given gets a new one here. Only `after`
// means the effect is put in, only `before` that it is taken out; with neither, an entry is still
// pushed, and writing it changes nothing.
void push_clip_effect_change(ChangeList& list, std::optional<model::project::ProjectEffect> before,
                             std::optional<model::project::ProjectEffect> after) {
  change::ClipEffectChanged c;
  if (before) c.before.emplace(std::move(*before));
  if (after) c.after.emplace(std::move(*after));
  list.push_back(std::move(c));
}

namespace {

// Relies on T being an aggregate whose first two members are the before and the after, in that
// order.
template <class T>
T swapped(const T& c) {
  return T{c.after, c.before};
}

struct Invert {
  // Added and removed swap; the place a record was taken from is where it goes back.
  Change operator()(const change::ClipAdded& c) const { return change::ClipRemoved{c.clip, c.at}; }
  // `at` is filled in when a list that may be noted in is written, so invert after that: a marker
  // taken from place 3 then goes back to place 3, while one without a place is appended.
  Change operator()(const change::ClipRemoved& c) const { return change::ClipAdded{c.clip, c.at}; }
  Change operator()(const change::MediaAdded& c) const {
    return change::MediaRemoved{c.media, c.at};
  }
  Change operator()(const change::MediaRemoved& c) const {
    return change::MediaAdded{c.media, c.at};
  }
  Change operator()(const change::MarkerAdded& c) const {
    return change::MarkerRemoved{c.marker, c.at};
  }
  Change operator()(const change::MarkerRemoved& c) const {
    return change::MarkerAdded{c.marker, c.at};
  }
  Change operator()(const change::ShortAdded& c) const {
    return change::ShortRemoved{c.short_, c.at};
  }
  Change operator()(const change::ShortRemoved& c) const {
    return change::ShortAdded{c.short_, c.at};
  }
  Change operator()(const change::ZoomAdded& c) const { return change::ZoomRemoved{c.zoom, c.at}; }
  Change operator()(const change::ZoomRemoved& c) const { return change::ZoomAdded{c.zoom, c.at}; }
  // The stored flags must swap along with the states. A lane that had no stored state before the
  // edit gets `after_stored` false in the inverse, so undoing erases its record instead of storing
  // a default one.
  Change operator()(const change::LaneChanged& c) const {
    return change::LaneChanged{c.after, c.before, c.after_stored, c.before_stored};
  }
  // Every kind with a before and an after: the two swap (copies; effect handles shared).
  template <class T>
  Change operator()(const T& c) const {
    return swapped(c);
  }
};

}  // namespace

Change invert_change(const Change& c) {
  return std::visit(Invert{}, static_cast<const ChangeBase&>(c));
}

ChangeList invert_changes(const ChangeList& list) {
  ChangeList out;
  out.reserve(list.size());
  // Last entry first, since each place holds only for the list as it stood at that step. Taking c
  // and then d from a, b, c, d notes place 2 twice; putting back d, then c, restores the order,
  // while the other way round gives a, b, d, c.
  for (auto it = list.rbegin(); it != list.rend(); ++it) out.push_back(invert_change(*it));
  return out;
}

}  // namespace qm_core::edit
