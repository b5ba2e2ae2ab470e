/*
 * Raises clip groups to higher lanes until they no longer share a lane and a time with clips
 * outside the group. The main function works in rounds over an edit's change list: it rebuilds the
 * timeline as the list leaves it, looks for a changed clip that lies on a foreign one, and lifts
 * the group concerned. The smallest lift comes from a search over the lanes, then grows past
 * locked lanes. Lifted members go back into the list, so the next round sees them in their new
 * place.
 */
#include "commands/clip/group_lanes.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "qm/core/model/project/lanes.hpp"

namespace qm_core::commands::clip {

using model::clip::Clip;
using model::clip::TrackKind;

namespace {

bool overlapping(const Clip& a, const Clip& b) {
  return model::timeline::overlaps(a, Range{b.start, model::timeline::clip_end(b)});
}

// Exactly one belongs to a group, or they belong to different groups.
bool foreign(const Clip& a, const Clip& b) {
  if (a.group.has_value() != b.group.has_value()) return true;
  // With no group on either side this is false, so two loose clips that overlap cause no lift.
  return a.group && a.group->id != b.group->id;
}

}  // namespace

std::expected<std::uint16_t, edit::CoreError> raised_lane(std::uint16_t lane, std::uint32_t by,
                                                          TrackKind track) {
  // Added in 32 bits, since a 16-bit result could wrap back to a low lane and pass the test below.
  const std::uint32_t to = std::uint32_t{lane} + by;
  if (to > model::timeline::last_lane)
    return std::unexpected(model::timeline::no_free_lane_error(track));
  return static_cast<std::uint16_t>(to);
}

std::expected<std::uint16_t, edit::CoreError> group_lane_lift(std::span<const Clip* const> members,
                                                              std::span<const Clip* const> others,
                                                              TrackKind track) {
  if (others.empty()) return 0;
  std::uint32_t highest = 0;
  for (const Clip* o : others) highest = std::max<std::uint32_t>(highest, o->lane_index);
  // Example: members on lanes 0 and 1, and one other clip on lane 1 at the same time. With k = 0
  // the second member collides, with k = 1 the first one does, so the loop ends and the result is
  // 2.
  for (std::uint32_t k = 0; k <= highest; ++k) {
    bool collides = false;
    for (const Clip* m : members) {
      const std::uint32_t lane = std::uint32_t{m->lane_index} + k;
      for (const Clip* o : others)
        if (o->lane_index == lane && overlapping(*o, *m)) {
          collides = true;
          break;
        }
      if (collides) break;
    }
    if (!collides) return static_cast<std::uint16_t>(k);
  }
  // One lane above the highest other clip cannot collide, so it needs no overlap test, only room
  // below the last lane.
  if (highest + 1 > model::timeline::last_lane)
    return std::unexpected(model::timeline::no_free_lane_error(track));
  return static_cast<std::uint16_t>(highest + 1);
}

std::expected<void, edit::CoreError> lift_groups_off_overlaps(
    const model::project::Project& project, edit::ChangeList& list) {
  const auto& timeline = project.timeline;
  for (int round = 0; round < 16; ++round) {
    // The timeline as the list leaves it: each changed clip in its latest form.
    std::vector<Clip> current = timeline.clips;
    auto entry_of = [&](const ClipId& id) -> edit::change::ClipChanged* {
      edit::change::ClipChanged* found = nullptr;
      // The search runs on after a match so that the last entry of a clip wins, which is its
      // latest form.
      for (auto& change : list)
        if (auto* c = std::get_if<edit::change::ClipChanged>(&change); c && c->after.id == id)
          found = c;
      return found;
    };
    for (Clip& c : current)
      if (auto* e = entry_of(c.id)) c = e->after;

    std::optional<model::clip::ClipGroup> concerned;
    TrackKind track{};
    for (const auto& change : list) {
      const auto* e = std::get_if<edit::change::ClipChanged>(&change);
      if (!e) continue;
      const Clip& after = e->after;
      for (const Clip& other : current) {
        if (other.id == after.id || other.track != after.track ||
            other.lane_index != after.lane_index || !overlapping(other, after) ||
            !foreign(after, other))
          continue;
        // A loose clip moved onto a group makes that group rise, not the clip; between two groups,
        // the changed clip's group rises.
        concerned = after.group ? after.group : other.group;
        track = after.track;
        break;
      }
      if (concerned) break;
    }
    if (!concerned) return {};

    std::vector<const Clip*> members, others;
    for (const Clip& c : current) {
      if (c.track != track) continue;
      (c.group && c.group->id == concerned->id ? members : others).push_back(&c);
    }
    auto lift = group_lane_lift(members, others, track);
    if (!lift) return std::unexpected(std::move(lift.error()));
    std::uint32_t by = *lift;
    // Members keep their distances, so one locked target lane moves them all up by one more and
    // every lane is tested again. The loop ends at the latest when raised_lane refuses.
    for (bool locked = true; locked;) {
      locked = false;
      for (const Clip* m : members) {
        auto lane = raised_lane(m->lane_index, by, track);
        if (!lane) return std::unexpected(std::move(lane.error()));
        if (timeline.lane_locked(track, *lane)) locked = true;
      }
      if (locked) ++by;
    }
    if (by == 0) return {};

    for (const Clip* m : members) {
      Clip lifted = *m;
      // Read without a test because the loop above already accepted this lift for each member.
      lifted.lane_index = *raised_lane(m->lane_index, by, track);
      lifted.transition_in.reset();
      if (auto* e = entry_of(m->id)) {
        e->after = std::move(lifted);
      } else {
        // The member points into the working copy, so the state before the change has to come from
        // the timeline itself.
        auto stored = timeline.clip_for_edit(m->id);
        if (!stored) return std::unexpected(std::move(stored.error()));
        edit::push_clip_changed(list, **stored, std::move(lifted));
      }
    }
  }
  return {};
}

}  // namespace qm_core::commands::clip
