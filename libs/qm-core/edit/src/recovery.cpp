/*
 * Brings a damaged project back to a valid state in two separate ways: by pulling keyframes back
 * inside their clips, and by spreading clips that overlap on one lane over new lanes. The lane
 * repair first plans its moves, lane settings and stack groups from the untouched project. It then
 * writes them, runs an empty patch and the project check over the result, and undoes its writes if
 * either fails. The small lane helpers work on lists of lane keys and touch no project; the repair
 * uses one of them to slot the new lanes into the stack.
 */
#include "qm/core/recovery.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "qm/core/edit/patch.hpp"
#include "qm/core/model/media/word_lists.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::recovery {

using edit::CoreError;
using model::clip::Clip;
using model::clip::TrackKind;
using model::project::Project;
using model::timeline::LaneState;

namespace {

// Moving clips of these two tracks to other lanes can change which picture is in front, so the
// lane repair asks for allow_footage before it touches them.
bool is_footage(TrackKind t) { return t == TrackKind::Screen || t == TrackKind::Broll; }

// Lets a function with any expected value type return a refusal in one step, since std::unexpected
// converts to each of them.
std::unexpected<CoreError> invalid(std::string reason) {
  return std::unexpected(CoreError::invalid(std::move(reason)));
}

// Distance from the nearer end of the clip, for a key already known to lie outside 0..duration; a
// key inside would give zero or less. The value is widened before it is negated or subtracted, so
// extreme times cannot overflow. With a duration of 100, a key at -30 gives 30 and one at 110
// gives 10.
__int128 outside_by(const model::animation::Keyframe& k, Time duration) {
  return k.time.us < 0 ? -static_cast<__int128>(k.time.us)
                       : static_cast<__int128>(k.time.us) - duration.us;
}

}  // namespace

// Gives one entry per visual clip in clip order, so a lane holding three clips appears three
// times.
std::vector<LaneKey> visual_clip_lanes(std::span<const Clip> clips) {
  std::vector<LaneKey> out;
  for (const Clip& c : clips)
    if (model::timeline::is_visual_track(c.track)) out.push_back(LaneKey{c.track, c.lane_index});
  return out;
}

// The result follows the order of lanes, not of present, and a key repeated in lanes stays
// repeated.
std::vector<LaneKey> stack_lanes_present(std::span<const LaneKey> lanes,
                                         std::span<const LaneKey> present) {
  std::vector<LaneKey> out;
  for (const LaneKey& l : lanes)
    if (std::find(present.begin(), present.end(), l) != present.end()) out.push_back(l);
  return out;
}

// A group's first key is the lane it stands for, and the rest are the lanes to place right after
// it. Order A, B with the group {A, A2, A3} becomes A, A2, A3, B. Since the front key is part of
// the group, the original lane keeps its place. A group whose front is not in order adds nothing.
std::vector<LaneKey> expand_stack_order(std::span<const LaneKey> order,
                                        std::span<const LaneGroup> groups) {
  std::vector<LaneKey> out;
  for (const LaneKey& l : order) {
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const LaneGroup& g) {
      return !g.empty() && g.front() == l;
    });
    if (group == groups.end())
      out.push_back(l);
    else
      out.insert(out.end(), group->begin(), group->end());
  }
  return out;
}

// Returns how many keyframes lay outside their clips, counting those dropped because their edge
// was already taken. Both ends belong to the clip: a key at 0 or exactly at the duration is left
// alone.
std::size_t pull_keyframes_into_clips(std::span<Clip> clips) {
  using model::animation::Keyframe;
  std::size_t count = 0;
  for (Clip& c : clips) {
    // Without a positive length there is no range to pull keys into, so such a clip keeps its
    // keyframes as they are.
    if (c.duration.us <= 0) continue;
    std::vector<Keyframe> inside;
    std::vector<Keyframe> outside;
    for (const Keyframe& k : c.keyframes)
      (k.time.us < 0 || k.time > c.duration ? outside : inside).push_back(k);
    // The nearest key goes first because the first to reach an edge keeps it. With a duration of
    // 100 and keys of one property at 130 and 110, the one at 110 moves to 100 and the one at 130
    // is dropped, yet both are counted. Equal distances keep their old order.
    std::stable_sort(outside.begin(), outside.end(), [&](const Keyframe& a, const Keyframe& b) {
      return outside_by(a, c.duration) < outside_by(b, c.duration);
    });
    for (Keyframe k : outside) {
      k.time = k.time.us < 0 ? Time{} : c.duration;
      // Looks through the original inside keys and those already moved, so no move puts a second
      // key of one property at the same time. A key that was on the edge from the start wins over
      // a moved one.
      const bool taken = std::any_of(inside.begin(), inside.end(), [&](const Keyframe& in) {
        return in.property == k.property && in.time == k.time;
      });
      if (!taken) inside.push_back(k);
      ++count;
    }
    // Moved keys were appended at the end, so time order has to be rebuilt. This also sorts a clip
    // that had no key outside, without adding to the count.
    std::stable_sort(inside.begin(), inside.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
    c.keyframes = std::move(inside);
  }
  return count;
}

std::size_t pull_keyframes_into_clips(Project& project) {
  return pull_keyframes_into_clips(std::span<Clip>(project.timeline.clips));
}

// Validates the project as it is now and hands the errors on; the other overload serves a caller
// that already has them.
std::expected<std::size_t, CoreError> repair_lanes(Project& project, bool allow_footage) {
  return repair_lanes(project, allow_footage, model::project::validate(project).errors);
}

// Returns the number of clips moved, 0 when no lane overlaps. The errors must come from validating
// this same project in its present state, because problems missing from the list are not looked
// for before planning.
std::expected<std::size_t, CoreError> repair_lanes(Project& project, bool allow_footage,
                                                   std::span<const std::string> errors) {
  // Errors are told apart by their text, so this phrase must stay in step with the wording of the
  // validator's overlap message. One error of another kind stops the whole repair.
  for (const std::string& e : errors)
    if (e.find("overlap on the same lane") == std::string::npos)
      return invalid("Cannot safely repair: " + e);

  // Everything is planned before anything is written, so each refusal finds the project as it
  // was; then only the moved clips, the new lanes and the stack change.
  auto& clips = project.timeline.clips;
  // Clips are held by index, which stays valid while planning because the clip list is not changed
  // until the writes. The map's key order also makes the numbering of new lanes repeatable.
  std::map<std::pair<TrackKind, std::uint16_t>, std::vector<std::size_t>> lanes;
  for (std::size_t i = 0; i < clips.size(); ++i)
    lanes[{clips[i].track, clips[i].lane_index}].push_back(i);
  // Taken before a clip moves, so the order describes the old lanes and the new ones can be
  // slotted in beside them.
  const std::vector<LaneKey> order =
      model::timeline::lane_stack_order(project.timeline, project.timeline.stack);

  struct Move {
    std::size_t clip;
    std::uint16_t lane_index;
  };
  std::vector<Move> moves;
  std::vector<LaneState> new_lanes;
  std::vector<LaneGroup> groups;
  // Kept per track, not per lane, so two overlapping lanes of one track never hand out the same
  // new index.
  std::map<TrackKind, int> highest_lane;
  for (auto& [key, members] : lanes) {
    if (members.size() < 2) continue;
    // Clips with equal starts keep their order in the project, which decides which of them stays
    // on the lane.
    std::stable_sort(members.begin(), members.end(),
                     [&](std::size_t a, std::size_t b) { return clips[a].start < clips[b].start; });
    bool overlaps = false;
    // Checking neighbours is enough once starts are sorted: if a clip reaches past a later one's
    // start, it also reaches past the start of the clip right after it. Clips that only touch do
    // not overlap, so one ending at 5 and one starting at 5 pass. The sum is widened so that a
    // late start plus a long duration cannot overflow.
    for (std::size_t i = 1; i < members.size() && !overlaps; ++i) {
      const Clip& prev = clips[members[i - 1]];
      overlaps = static_cast<__int128>(clips[members[i]].start.us) <
                 static_cast<__int128>(prev.start.us) + prev.duration.us;
    }
    if (!overlaps) continue;
    const TrackKind track = key.first;
    if (is_footage(track) && !allow_footage)
      return invalid(
          "Footage lanes overlap. Review project_validate, then use project_repair "
          "{allow_footage:true}; main/cut stacking can change.");
    // One clip with an incoming transition anywhere on the lane is enough to refuse, even if that
    // clip itself overlaps nothing.
    if (std::any_of(members.begin(), members.end(),
                    [&](std::size_t i) { return clips[i].transition_in.has_value(); }))
      return invalid(
          "Overlapping transition clips require manual recovery; no clips were changed.");

    const LaneKey lane{track, key.second};
    // New lanes take indices above every lane of the track, so only the project's own lanes
    // can hold this one's settings.
    std::optional<LaneState> state;
    for (const LaneState& s : project.timeline.lanes)
      if (s.key == lane) state = s;
    LaneGroup group{lane};
    // The track's highest index is looked up once; each clip moved then takes the next one.
    auto known = highest_lane.find(track);
    if (known == highest_lane.end()) {
      int highest = -1;
      for (const Clip& c : clips)
        if (c.track == track) highest = std::max<int>(highest, c.lane_index);
      for (const LaneState& s : project.timeline.lanes)
        if (s.key.track == track) highest = std::max<int>(highest, s.key.lane_index);
      known = highest_lane.emplace(track, highest).first;
    }
    // The earliest clip keeps the lane and every later one gets a lane of its own, including those
    // that did not overlap. With three clips on lane 0 and a highest index of 2, the second goes
    // to lane 3, the third to lane 4, and the group reads 0, 3, 4.
    for (std::size_t m = 1; m < members.size(); ++m) {
      // A reference into the map, so raising it here carries over to the next overlapping lane of
      // the same track.
      int& highest = known->second;
      // The largest value a 16-bit lane index can hold. It is tested as an int before the cast,
      // which would otherwise wrap the next index round to 0.
      if (highest == 65'535) return invalid("No free lane indices remain");
      const auto index = static_cast<std::uint16_t>(highest < 0 ? 1 : highest + 1);
      highest = index;
      moves.push_back({members[m], index});
      // A new lane starts with a copy of the settings of the lane its clip came from, or with
      // defaults if that lane has no stored state. Only the key must differ.
      LaneState fresh = state ? *state : LaneState{};
      fresh.key = LaneKey{track, index};
      new_lanes.push_back(fresh);
      group.push_back(fresh.key);
    }
    groups.push_back(std::move(group));
  }
  // Leaves before the first write, so a project without overlaps comes back untouched, its stack
  // included.
  if (moves.empty()) return 0;

  // What is needed to take the writes back should the result fail its checks: the clips' order
  // (sorting follows), their old lanes, the lane count, the stack and the effects' order.
  const std::vector<ClipId> order_before = model::media::ids_of_clips(clips);
  // Old lanes are remembered by clip id, because the indices in moves no longer fit once the clips
  // have been sorted.
  std::vector<std::pair<ClipId, std::uint16_t>> lanes_before;
  lanes_before.reserve(moves.size());
  for (const Move& m : moves) {
    lanes_before.emplace_back(clips[m.clip].id, clips[m.clip].lane_index);
    clips[m.clip].lane_index = m.lane_index;
  }
  // Read before the insert, so that the undo can cut the appended lanes off again by length.
  const std::size_t lane_count = project.timeline.lanes.size();
  project.timeline.lanes.insert(project.timeline.lanes.end(), new_lanes.begin(), new_lanes.end());
  // The new stack is built from the order taken earlier, while the old stack is handed out for the
  // undo in the same step.
  std::vector<LaneKey> stack_before =
      std::exchange(project.timeline.stack, expand_stack_order(order, groups));
  auto effects_before = project.effects;

  // The patch is empty: the call is made for the work that applying does on the project itself.
  // The project check runs only if this succeeds, and whichever step fails leaves its error in
  // checked for the return at the end.
  auto checked = edit::patch::apply({}, project);
  if (checked) checked = model::project::check_after_edit(project);
  if (checked) return moves.size();

  // Ids are unique here (a repeated one is refused above), so they find each clip again.
  std::map<ClipId, std::size_t> at;
  // Built from the clips' present positions, which may differ from those used in planning.
  for (std::size_t i = 0; i < clips.size(); ++i) at.emplace(clips[i].id, i);
  // Lane indices are put back first, while the positions in the map still hold; the loop below
  // then moves the clips out.
  for (const auto& [id, lane_index] : lanes_before) clips[at.at(id)].lane_index = lane_index;
  std::vector<Clip> restored;
  restored.reserve(clips.size());
  // Each clip is moved out once, in its old order. A repeated id would take the same, already
  // emptied clip twice.
  for (const ClipId& id : order_before) restored.push_back(std::move(clips[at.at(id)]));
  clips = std::move(restored);
  project.timeline.lanes.resize(lane_count);
  project.timeline.stack = std::move(stack_before);
  project.effects = std::move(effects_before);
  // By now clips, lanes, stack and effects have been put back, so the caller gets the error of the
  // failed step along with the earlier project state.
  return std::unexpected(checked.error());
}

}  // namespace qm_core::recovery
