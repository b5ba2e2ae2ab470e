/*
 * Works out the changes for moving clips in time or to another lane or track, and for deleting
 * clips while closing the gaps they leave. A move first builds before and after pairs, then lifts
 * grouped clips and ungrouped B-roll off what they would overlap, and fills the change list last.
 * A ripple delete records the removed spans by lane, takes dependent effect layers along, adjusts
 * shorts and zooms, then pulls later clips back. Both read the unchanged timeline throughout, so
 * places given out during a move have to be tracked separately.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_move.hpp"
#include "qm/core/commands/clip/clip_ripple_delete.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "commands/clip/group_lanes.hpp"
#include "commands/clip/listed_clips.hpp"
#include "logic/range_cut.hpp"
#include "logic/zooms.hpp"
#include "qm/core/logic/clip_selection.hpp"
#include "qm/core/logic/split.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TrackKind;
using model::media::MediaKind;
using model::timeline::LaneKey;
using model::timeline::Timeline;

namespace {

Range span_of(const Clip& c) { return Range{c.start, model::timeline::clip_end(c)}; }

}  // namespace

namespace clip_move {

namespace {

// The kind a clip takes on another track: pictures and recordings follow their media, the rest
// the track's own rule.
std::expected<ClipKind, edit::CoreError> kind_on(const Project& project, const Clip& clip,
                                                 TrackKind track) {
  // Media is looked at before the general track rule. On a footage track an Image clip becomes
  // Broll if its media is a video and FreezeFrame if it is an image; a FreezeFrame of an image put
  // on the Images track turns into Image. Pairs not handled here fall through to kind_for_track,
  // which may refuse.
  if (const auto* media = media_of(project, clip)) {
    const bool footage = track == TrackKind::Screen || track == TrackKind::Broll;
    if (clip.kind == ClipKind::FreezeFrame && track == TrackKind::Images &&
        media->kind == MediaKind::image)
      return ClipKind::Image;
    if (clip.kind == ClipKind::Image && footage) {
      if (media->kind == MediaKind::video) return ClipKind::Broll;
      if (media->kind == MediaKind::image) return ClipKind::FreezeFrame;
    }
    if (clip.kind == ClipKind::Overlay && footage && media->kind == MediaKind::video)
      return ClipKind::Broll;
  }
  if (auto kind = model::clip::kind_for_track(clip.kind, track)) return *kind;
  return std::unexpected(
      edit::CoreError::invalid(model::clip::kind_refused_text(clip.kind, track)));
}

// A picture placed over the canvas becomes full-frame footage.
void reset_picture_placement(Clip& c) {
  using model::animation::AnimProp;
  c.content.reset();
  c.transform.x = 0;
  c.transform.y = 0;
  c.transform.width = 1;
  c.transform.height = 1;
  // Keys for the same four properties go as well, since they describe the old placement. Keys for
  // other properties stay.
  std::erase_if(c.keyframes, [](const model::animation::Keyframe& k) {
    return k.property == AnimProp::X || k.property == AnimProp::Y ||
           k.property == AnimProp::Width || k.property == AnimProp::Height;
  });
}

edit::CoreError locked_error(const Clip& c) {
  return edit::CoreError::lane_locked(c.track, c.lane_index);
}

}  // namespace

Result run(const Project& project, const ClipMove& args) {
  const Timeline& timeline = project.timeline;
  const std::span<const ClipId> ids = args.clip_ids;
  if (ids.empty()) return std::unexpected(empty_clip_ids_error());

  std::int64_t shift = args.delta.us;
  // `to` takes precedence over `delta`. It places the earliest listed clip and the rest keep their
  // distance: starts of 4 s and 6 s with `to` at 10 s give a shift of 6 s, so the clips land at 10
  // s and 12 s.
  if (args.to) {
    std::optional<Time> earliest;
    for (const ClipId& id : ids) {
      auto found = timeline.clip_for_edit(id);
      if (!found) return std::unexpected(std::move(found.error()));
      if (!earliest || (*found)->start < *earliest) earliest = (*found)->start;
    }
    // `earliest` is set here because an empty id list was turned away above.
    shift = time::saturating_sub(args.to->us, earliest->us);
  } else if (shift == 0 && !args.lane_index && !args.track) {
    return std::unexpected(edit::CoreError::invalid(
        "nothing to move: give `delta` (how far), `to` (where they start), a lane or a track"));
  }

  // The copies wait here until the later passes have settled their lanes; the change list is
  // written from them at the end.
  std::vector<std::pair<Clip, Clip>> pairs;  // before, after
  pairs.reserve(ids.size());
  for (const ClipId& id : ids) {
    auto found = timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& before = **found;
    Clip after = before;
    after.start = Time{time::saturating_add(before.start.us, shift)};
    if (after.start.us < 0)
      return std::unexpected(edit::CoreError::invalid("clips can't move before 0:00"));
    // Taken after the time shift. Track and lane changes below don't alter the clip's time, so it
    // stays valid for them.
    const Range range = span_of(after);

    if (args.track && *args.track != before.track) {
      auto kind = kind_on(project, before, *args.track);
      if (!kind) return std::unexpected(std::move(kind.error()));
      after.kind = *kind;
      after.track = *args.track;
      // Judged by the new kind together with the old one, so a clip that was footage already keeps
      // its placement.
      const bool to_footage = *kind == ClipKind::Broll || *kind == ClipKind::FreezeFrame;
      const bool was_picture = before.kind == ClipKind::Image || before.kind == ClipKind::Overlay;
      if (to_footage && was_picture) reset_picture_placement(after);
      if (!args.lane_index) {
        auto lane = timeline.first_free_lane(after.track, range, ids);
        if (!lane) return std::unexpected(std::move(lane.error()));
        after.lane_index = *lane;
      }
    }
    if (args.lane_index) {
      after.lane_index = *args.lane_index;
      if (timeline.lane_locked(after.track, after.lane_index))
        return std::unexpected(locked_error(after));
    }
    // Only lane 0 of the screen track holds the recording; other lanes are B-roll.
    if ((args.lane_index || args.track) && after.track == TrackKind::Screen &&
        after.lane_index != 0 && !after.group) {
      after.track = TrackKind::Broll;
      if (after.kind == ClipKind::ScreenVideo || after.kind == ClipKind::CameraVideo)
        after.kind = ClipKind::Broll;
      auto lane = timeline.first_free_lane(TrackKind::Broll, range, ids);
      if (!lane) return std::unexpected(std::move(lane.error()));
      std::uint16_t chosen = *lane;
      // The timeline still shows the listed clips at their old places, so copies placed in earlier
      // rounds are checked here. A hit raises the lane by one and starts the scan again, because a
      // copy checked before may sit on the new lane. With overlapping copies on lanes 0 and 1, a
      // choice of 0 goes to 1 and then 2.
      for (bool again = true; again;) {
        again = false;
        for (const auto& [b, placed] : pairs)
          if (placed.track == TrackKind::Broll && placed.lane_index == chosen &&
              model::timeline::overlaps(placed, range)) {
            auto up = raised_lane(chosen, 1, TrackKind::Broll);
            if (!up) return std::unexpected(std::move(up.error()));
            chosen = *up;
            again = true;
            break;
          }
      }
      after.lane_index = chosen;
    }
    // Compared once track and lane have been worked out, so a clip that ends up where it was keeps
    // its transition.
    if (after.track != before.track || after.lane_index != before.lane_index)
      after.transition_in.reset();
    // The lane may have been picked or changed by the steps above, so the lock is tested on the
    // place the clip really gets.
    if (timeline.lane_locked(after.track, after.lane_index))
      return std::unexpected(locked_error(after));
    pairs.emplace_back(before, std::move(after));
  }

  // Applies to moves in time alone, where no lane or track was asked for. Grouped clips that would
  // land on staying clips go up together.
  if (!args.track && !args.lane_index) {
    std::vector<TrackKind> tracks;
    for (const auto& [b, a] : pairs)
      if (a.group && (tracks.empty() || tracks.back() != a.track)) tracks.push_back(a.track);
    for (TrackKind track : tracks) {
      // These pointers lead into `pairs`, which no longer grows, so they hold while the lift is
      // worked out.
      std::vector<const Clip*> moved;
      for (const auto& [b, a] : pairs)
        if (a.track == track && a.group) moved.push_back(&a);
      std::vector<const Clip*> staying;
      for (const Clip& c : timeline.clips)
        if (c.track == track && !logic::id_listed(ids, c.id)) staying.push_back(&c);
      auto lift = group_lane_lift(moved, staying, track);
      if (!lift) return std::unexpected(std::move(lift.error()));
      // One lift serves the track's grouped clips, so their stacking is kept: with a lift of 2,
      // lanes 1 and 2 become 3 and 4.
      for (auto& [b, a] : pairs)
        if (a.track == track && a.group) {
          auto lane = raised_lane(a.lane_index, *lift, track);
          if (!lane) return std::unexpected(std::move(lane.error()));
          a.lane_index = *lane;
        }
    }
  }

  // Ungrouped B-roll may not land on other B-roll: it goes up above what it would overlap,
  // looking at the clips that stay and the copies already placed.
  Timeline scratch;
  // The lane settings come along because lane_above_overlaps is asked of this scratch timeline and
  // not of the real one.
  scratch.lanes = timeline.lanes;
  for (const Clip& c : timeline.clips)
    if (c.track == TrackKind::Broll && !logic::id_listed(ids, c.id)) scratch.clips.push_back(c);
  // Order matters: a copy joins the scratch clips after it is placed, so later copies in the list
  // give way to earlier ones.
  for (auto& [b, a] : pairs) {
    if (a.track == TrackKind::Broll && !a.group) {
      const Range range = span_of(a);
      bool crowded = false;
      for (const Clip& c : scratch.clips)
        crowded = crowded || (c.lane_index == a.lane_index && model::timeline::overlaps(c, range));
      if (crowded) {
        auto lane = scratch.lane_above_overlaps(TrackKind::Broll, range);
        if (!lane) return std::unexpected(std::move(lane.error()));
        a.lane_index = *lane;
        a.transition_in.reset();
      }
      // Tested again, as the clip may just have been raised to another lane.
      if (timeline.lane_locked(a.track, a.lane_index)) return std::unexpected(locked_error(a));
    }
    // Grouped B-roll is added too. It isn't raised in this pass, but ungrouped clips after it must
    // see it.
    if (a.track == TrackKind::Broll) scratch.clips.push_back(a);
  }

  edit::ChangeList list;
  list.reserve(pairs.size());
  // Last use of the pairs, so both sides can be moved out.
  for (auto& [b, a] : pairs) edit::push_clip_changed(list, std::move(b), std::move(a));
  return list;
}

}  // namespace clip_move

namespace clip_ripple_delete {

namespace {

// The gap one deleted clip leaves on its lane, with the clip's group to decide who may close it.
struct RemovedSpan {
  Time start{};
  Time duration{};
  std::optional<model::clip::ClipGroup> group{};
};

// Sorts by track, then by lane index, to serve as the map's key order. It also fixes the order in
// which lanes are rippled below.
struct LaneOrder {
  bool operator()(const LaneKey& a, const LaneKey& b) const {
    if (a.track != b.track) return a.track < b.track;
    return a.lane_index < b.lane_index;
  }
};

// A removed grouped clip's gap closes only for clips of the same group at or inside its level.
bool closes_for(const RemovedSpan& span, const Clip& clip) {
  if (!span.group) return true;
  if (!clip.group || clip.group->id != span.group->id) return false;
  const auto& mine = span.group->parts;
  const auto& theirs = clip.group->parts;
  // The span's parts must be a prefix of the clip's. A span at {a} closes for clips at {a} and {a,
  // b}, while one at {a, b} leaves a clip at {a} alone; empty parts match the whole group. The
  // size test comes first so that equal can't run past the shorter list.
  return mine.size() <= theirs.size() && std::equal(mine.begin(), mine.end(), theirs.begin());
}

}  // namespace

Result run(const Project& project, const ClipRippleDelete& args) {
  const Timeline& timeline = project.timeline;
  const std::span<const ClipId> ids = args.clip_ids;
  if (ids.empty()) return std::unexpected(empty_clip_ids_error());

  const std::optional<LaneKey> main_lane = logic::main_picture_lane(timeline);
  std::map<LaneKey, std::vector<RemovedSpan>, LaneOrder> spans;
  edit::ChangeList list;
  for (const ClipId& id : ids) {
    auto found = timeline.clip_for_edit(id);
    if (!found) return std::unexpected(std::move(found.error()));
    const Clip& c = **found;
    // Kept by lane, since a gap pulls back clips of its own lane and no others.
    spans[LaneKey{c.track, c.lane_index}].push_back(RemovedSpan{c.start, c.duration, c.group});
    edit::push_clip_removed(list, c);
  }

  // Effect layers that play a deleted clip go with it, unless their own lane is locked.
  std::vector<ClipId> dependents;
  for (const Clip* c : logic::lab_effects_targeting(timeline.clips, ids, ids)) {
    // A dependent that can't be edited is passed over without failing the command, unlike a listed
    // clip.
    if (!timeline.clip_for_edit(c->id)) continue;
    dependents.push_back(c->id);
    edit::push_clip_removed(list, *c);
  }

  // Shorts and zooms follow the main picture lane, so deleting clips on other lanes leaves them as
  // they are.
  if (main_lane) {
    if (auto at = spans.find(*main_lane); at != spans.end()) {
      std::vector<model::zoom::TimeSpan> removed;
      for (const auto& s : at->second) removed.push_back({s.start, s.duration});
      logic::ripple_shorts(timeline.shorts, removed, list);
      logic::shift_zooms_for_removed_time(timeline.zooms, removed, list);
    }
  }

  for (const auto& [key, removed] : spans) {
    for (const Clip* c : timeline.lane_clips(key.track, key.lane_index)) {
      // A dependent removed above must not be moved as well: its change would name a clip the
      // list has already taken out.
      if (logic::id_listed(ids, c->id) || logic::id_listed(dependents, c->id)) continue;
      std::int64_t pull = 0;
      // Adds up the gaps that start before the clip and may close for it. With ungrouped clips
      // removed at 1 s (2 s long) and 5 s (3 s long), a clip at 10 s is pulled 5 s and starts at 5
      // s.
      for (const auto& span : removed)
        if (span.start < c->start && closes_for(span, *c))
          pull = time::saturating_add(pull, span.duration.us);
      // Nothing was removed ahead of this clip, so it gets no change.
      if (pull < 1) continue;
      Clip after = *c;
      after.start = Time{time::saturating_sub(c->start.us, pull)};
      edit::push_clip_changed(list, *c, std::move(after));
    }
  }
  return list;
}

}  // namespace clip_ripple_delete

}  // namespace qm_core::commands::clip
