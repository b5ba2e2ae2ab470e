/*
 * Turns multicam on or off for a group and switches its angle at a given time. The settings are
 * stored as the same entry on the group's member clips, so reading takes the first copy found and
 * writing goes through write_multicam for the members. Angles are positions in a list of
 * recordings, and cut times are counted from the group's start. Both bodies finish their checks
 * before writing.
 */
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "commands/body.hpp"
#include "commands/clip/clip_ops.hpp"
#include "commands/clip/listed_clips.hpp"
#include "logic/group_member_edits.hpp"
#include "qm/core/commands/clip/clip_group_motion.hpp"
#include "qm/core/model/clip/group_lists.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip::clip_group_motion {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::GroupMulticam;
using model::clip::MulticamCut;

// A cut within this of the new one is replaced: about a frame at 60 fps.
constexpr std::int64_t kSameCutUs = 16'666;

CoreError no_such_angle() { return CoreError::invalid("there's no angle with that number"); }

// The members' video recordings in lane stacking order; those whose lane is off the stacking
// order go last; each recording once.
std::vector<MediaId> default_angles(const Project& project, const std::vector<ClipId>& members) {
  // A recording with its lane's position in the stacking order, which serves as the sort key.
  struct Recording {
    std::size_t place;
    MediaId media;
  };
  const std::vector<model::timeline::LaneKey> order =
      model::timeline::lane_stack_order(project.timeline, project.timeline.stack);
  std::vector<Recording> recordings;
  for (const ClipId& id : members) {
    const Clip* c = project.timeline.find_clip(id);
    // Members without media, or whose media isn't a video, offer no angle and are skipped.
    if (!c || !c->media_id) continue;
    const model::media::MediaRef* media = model::project::find_media(project, *c->media_id);
    if (!media || media->kind != model::media::MediaKind::video) continue;
    const model::timeline::LaneKey lane{c->track, c->lane_index};
    const auto at = std::find(order.begin(), order.end(), lane);
    // The largest possible place sorts lanes missing from the order behind those in it.
    const std::size_t place = at == order.end() ? std::numeric_limits<std::size_t>::max()
                                                : static_cast<std::size_t>(at - order.begin());
    recordings.push_back({place, *c->media_id});
  }
  // Stable, so recordings on the same lane stay in member order and angle numbers come out the
  // same each time.
  std::stable_sort(recordings.begin(), recordings.end(),
                   [](const Recording& a, const Recording& b) { return a.place < b.place; });
  std::vector<MediaId> angles;
  // Duplicates are dropped after sorting, so a recording used by several clips keeps its first
  // place: A, B, A gives angles 0 for A and 1 for B.
  for (const Recording& r : recordings)
    if (std::find(angles.begin(), angles.end(), r.media) == angles.end()) angles.push_back(r.media);
  return angles;
}

// The group's old entry is dropped before the new one is added, so repeated writes don't pile up
// entries for one group. Without an entry this just removes multicam, and entries for other groups
// aren't the target.
Result write_multicam(const Project& project, const std::vector<ClipId>& members,
                      const GroupId& group, const std::optional<GroupMulticam>& entry) {
  return modify_listed_clips(project, members, [&](Clip& c) {
    model::clip::drop_group_multicam(c.group_multicams, group);
    if (entry) c.group_multicams.push_back(*entry);
  });
}

}  // namespace

Result run(const Project& project, const ClipGroupMulticam& args) {
  auto group = logic::group_members_and_motion(project.timeline.clips, args.group_id);
  if (!group) return std::unexpected(std::move(group.error()));
  if (!args.multicam) return write_multicam(project, group->members, args.group_id, std::nullopt);
  const MulticamSettings& settings = *args.multicam;
  // Angles given by the caller are taken in their order; otherwise the members' recordings are
  // used. Either way there must be two or more.
  std::vector<MediaId> angles =
      settings.angles ? *settings.angles : default_angles(project, group->members);
  if (angles.size() < 2)
    return std::unexpected(
        CoreError::invalid("multicam needs two or more recordings in the group"));
  // Angle numbers start at 0, so with three angles 2 is the last that passes. The audio angle
  // follows the same rule.
  for (const MulticamCut& cut : settings.cuts)
    if (cut.angle >= angles.size()) return std::unexpected(no_such_angle());
  if (settings.audio && *settings.audio >= angles.size()) return std::unexpected(no_such_angle());
  // The checks above need the size of `angles`, which is moved away here.
  GroupMulticam entry{.group = args.group_id,
                      .angles = std::move(angles),
                      .cuts = normalise_multicam_cuts(settings.cuts),
                      .audio = settings.audio};
  return write_multicam(project, group->members, args.group_id, entry);
}

Result run(const Project& project, const MulticamSwitch& args) {
  auto group = logic::group_members_and_motion(project.timeline.clips, args.group_id);
  if (!group) return std::unexpected(std::move(group.error()));
  const GroupMulticam* current = nullptr;
  std::optional<Time> group_start;
  for (const ClipId& id : group->members) {
    const Clip* c = project.timeline.find_clip(id);
    if (!c) continue;
    // The earliest start needs the whole member list, so the loop runs on after the entry is found
    // and the `current` test below comes second.
    if (!group_start || c->start < *group_start) group_start = c->start;
    if (current) continue;
    for (const GroupMulticam& m : c->group_multicams)
      if (m.group == args.group_id) {
        current = &m;
        break;
      }
  }
  if (!current) return std::unexpected(CoreError::invalid("that group isn't multicam"));
  if (args.angle >= current->angles.size()) return std::unexpected(no_such_angle());

  // Converts timeline time to time within the group. For a group starting at 4 s, a switch at 10 s
  // is stored as 6 s, and one at 3 s is held at 0.
  const std::int64_t at = std::max<std::int64_t>(
      time::saturating_sub(args.time.us, group_start.value_or(Time{}).us), 0);
  // Old cuts close to the new time are taken out before the new one is added, so switching twice
  // at one spot leaves the latest choice.
  std::vector<MulticamCut> cuts = model::clip::cuts_away_from(current->cuts, Time{at}, kSameCutUs);
  cuts.push_back({Time{at}, args.angle});
  // Angles and audio carry over from the present entry; a switch changes just the cuts.
  GroupMulticam entry{.group = args.group_id,
                      .angles = current->angles,
                      .cuts = normalise_multicam_cuts(std::move(cuts)),
                      .audio = current->audio};
  return write_multicam(project, group->members, args.group_id, entry);
}

}  // namespace qm_core::commands::clip::clip_group_motion
