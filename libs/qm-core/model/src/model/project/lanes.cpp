/*
 * Answers questions about a timeline's clips and lanes: finding items by id, lane locks and
 * effects, free lanes for a time range, and the order in which visual lanes stack. Lookups by clip
 * id try ClipIdHints first and fall back to a scan of the list. Lane searches combine overlapping
 * clips with locked lanes, and the stacking functions merge a requested order with the default one
 * from lane_order_less. The hints' binary searches rely on clips being sorted by track, lane,
 * start and id.
 */
#include "qm/core/model/project/lanes.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

#include "qm/core/model/clip/group_levels.hpp"
#include "qm/core/model/project/clip_list.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::model::timeline {

using clip::Clip;
using clip::TrackKind;

namespace {

bool on_lane(const Clip& c, TrackKind track, std::uint16_t lane) {
  return c.track == track && c.lane_index == lane;
}

// Lane indexes of `track` a search must step over: locked ones, by the timeline's states.
std::vector<bool> locked_lanes(const Timeline& t, TrackKind track) {
  std::vector<bool> locked(std::size_t{last_lane} + 1, false);
  // Only the first state of a key counts.
  std::vector<bool> seen(locked.size(), false);
  for (const LaneState& s : t.lanes) {
    if (s.key.track != track || seen[s.key.lane_index]) continue;
    seen[s.key.lane_index] = true;
    locked[s.key.lane_index] = s.locked;
  }
  return locked;
}

// `lane_above_overlaps` over clips in the written order whose lanes hold no overlaps: the track's
// lanes are looked at from the top, each by binary search. A lane's clips then end in the order
// they start, so of those starting before the range ends only the last can reach into it.
std::uint32_t lane_above_in_order(const std::vector<Clip>& clips, TrackKind track, Range range) {
  // lo and hi bound this track's clips, which the sort by track keeps together.
  const auto lo = std::partition_point(clips.begin(), clips.end(),
                                       [&](const Clip& c) { return c.track < track; });
  auto hi = std::partition_point(lo, clips.end(), [&](const Clip& c) { return c.track == track; });
  while (hi != lo) {
    const std::uint16_t lane = std::prev(hi)->lane_index;
    const auto first =
        std::partition_point(lo, hi, [&](const Clip& c) { return c.lane_index < lane; });
    const auto after =
        std::partition_point(first, hi, [&](const Clip& c) { return c.start < range.end; });
    // Lanes are visited from the highest down, so the first hit settles the answer: an overlap on
    // lane 3 gives 4, whatever the lanes below hold.
    if (after != first && overlaps(*std::prev(after), range)) return std::uint32_t{lane} + 1;
    // Drops the lane just checked, so the next pass starts at the next lower lane that has clips.
    hi = first;
  }
  return 0;
}

}  // namespace

std::vector<LaneKey> Timeline::lane_stack() const { return lane_stack_order(*this, stack); }

// Shared levels are stripped before levels are worked out from the layout, one group at a time.
// The pointers lead into clips, so the list must not grow or shrink meanwhile.
void Timeline::normalize_groups() {
  // Members keyed by their group, in clip-list order; groups don't depend on each other.
  std::map<GroupId, std::vector<clip::Clip*>> groups;
  for (clip::Clip& c : clips)
    if (c.group) groups[c.group->id].push_back(&c);
  for (auto& [id, members] : groups) {
    clip::strip_shared_group_levels(members);
    clip::group_levels_from_layout(members);
  }
}

// A remembered place is just a guess, confirmed by comparing ids, so a stale one costs a search
// but cannot return the wrong id. A null result does not prove the clip is absent. The clips must
// be in the order that the comparison below uses.
const Clip* ClipIdHints::find(const std::vector<Clip>& clips, const ClipId& id) const {
  if (!on) return nullptr;
  const auto it = places_.find(id);
  if (it == places_.end()) return nullptr;
  const Places& p = it->second;
  // The newest place first.
  for (std::uint8_t k = 0; k < p.count; ++k) {
    // Steps back from the next slot to be written. In a ring of four with next at 0, k 0 reads
    // slot 3, the newest; adding the size first keeps the subtraction from going below zero.
    const Place& at = p.kept[(p.next + p.kept.size() - 1 - k) % p.kept.size()];
    const auto before = [&](const Clip& c) {
      if (c.track != at.track) return c.track < at.track;
      if (c.lane_index != at.lane_index) return c.lane_index < at.lane_index;
      if (c.start != at.start) return c.start < at.start;
      return c.id < id;
    };
    const auto found = std::partition_point(clips.begin(), clips.end(), before);
    if (found != clips.end() && found->id == id) return &*found;
  }
  return nullptr;
}

// Records where a clip sits now. A place already kept is not stored again, so repeats don't push
// out other places; once the ring is full, the oldest one is overwritten.
void ClipIdHints::note(const Clip& clip) {
  Places& p = places_[clip.id];
  const Place place{clip.track, clip.lane_index, clip.start};
  for (std::uint8_t k = 0; k < p.count; ++k) {
    const Place& kept = p.kept[k];
    if (kept.track == place.track && kept.lane_index == place.lane_index &&
        kept.start == place.start)
      return;
  }
  p.kept[p.next] = place;
  p.next = static_cast<std::uint8_t>((p.next + 1) % p.kept.size());
  if (p.count < p.kept.size()) ++p.count;
}

void ClipIdHints::clear() {
  places_.clear();
  on = false;
  counting_ = false;
  repeated_ = 0;
}

// Starts the tally of clips per id afresh. Only the counts are zeroed, because the same entries
// also hold the remembered places. From then on, counted must hear of every clip added or removed
// for the tally to stay right.
void ClipIdHints::count(const std::vector<Clip>& clips) {
  for (auto& [id, p] : places_) p.clips = 0;
  counting_ = true;
  repeated_ = 0;
  for (const Clip& c : clips) counted(c.id, 1);
}

// repeated_ is the number of ids held by two or more clips, so it changes only when a count
// crosses between 1 and 2. Going 1, 2, 3 adds one once, and coming back to 1 takes it off again.
// Removing an id whose count is zero changes no count.
void ClipIdHints::counted(const ClipId& id, int by) {
  if (!counting_) return;
  std::uint32_t& n = places_[id].clips;
  if (by > 0) {
    if (++n == 2) ++repeated_;
  } else if (n > 0) {
    if (n-- == 2) --repeated_;
  }
}

// Empty means that nothing has been counted, which differs from zero, meaning that no id was
// repeated.
std::optional<std::size_t> ClipIdHints::ids_repeated() const {
  if (!counting_) return std::nullopt;
  return repeated_;
}

// The scan is needed even with hints on, since a clip may have moved to a place that was not
// noted.
const Clip* Timeline::find_clip(const ClipId& id) const {
  if (const Clip* hinted = clip_hints.find(clips, id)) return hinted;
  for (const Clip& c : clips)
    if (c.id == id) return &c;
  return nullptr;
}

const zoom::ZoomBlock* Timeline::find_zoom(const ZoomId& id) const {
  for (const zoom::ZoomBlock& z : zooms)
    if (z.id == id) return &z;
  return nullptr;
}

const shorts::Short* Timeline::find_short(const ShortId& id) const {
  for (const shorts::Short& s : shorts)
    if (s.id == id) return &s;
  return nullptr;
}

const marker::Marker* Timeline::find_marker(const MarkerId& id) const {
  for (const marker::Marker& m : markers)
    if (m.id == id) return &m;
  return nullptr;
}

// A lane without a stored state gets the defaults with its key filled in. The first matching state
// wins, as in locked_lanes.
LaneState Timeline::lane_state(TrackKind track, std::uint16_t lane_index) const {
  const LaneKey key{track, lane_index};
  for (const LaneState& s : lanes)
    if (s.key == key) return s;
  LaneState d;
  d.key = key;
  return d;
}

bool Timeline::lane_locked(TrackKind track, std::uint16_t lane_index) const {
  const LaneKey key{track, lane_index};
  for (const LaneState& s : lanes)
    if (s.key == key) return s.locked;
  return false;
}

// The clip's own switch wins; otherwise the first state stored for its lane decides.
bool Timeline::clip_effects_off(const Clip& clip) const {
  if (clip.effects_off) return true;
  const LaneKey key{clip.track, clip.lane_index};
  for (const LaneState& s : lanes)
    if (s.key == key) return s.effects_off;
  return false;
}

// Fails with not_found for an unknown id and lane_locked for a clip on a locked lane. The pointer
// leads into clips, so adding or removing clips can invalidate it.
std::expected<const Clip*, edit::CoreError> Timeline::clip_for_edit(const ClipId& id) const {
  const Clip* c = find_clip(id);
  if (!c) return std::unexpected(edit::CoreError::not_found("clip", id));
  if (lane_locked(c->track, c->lane_index))
    return std::unexpected(edit::CoreError::lane_locked(c->track, c->lane_index));
  return c;
}

std::vector<const Clip*> Timeline::lane_clips(TrackKind track, std::uint16_t lane_index) const {
  std::vector<const Clip*> out;
  for (const Clip& c : clips)
    if (on_lane(c, track, lane_index)) out.push_back(&c);
  // The sort is stable, so clips that start together keep their list order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Clip* a, const Clip* b) { return a->start < b->start; });
  return out;
}

Time Timeline::duration() const {
  if (clips.empty()) return Time{};
  // Starts from a real clip's end rather than zero, so the result is the latest end whatever its
  // sign.
  Time end = clip_end(clips.front());
  for (const Clip& c : clips) end = std::max(end, clip_end(c));
  return end;
}

// Gives the lowest lane that is neither locked nor overlapped by a clip outside `ignored`. With
// lane 0 overlapped, lane 1 locked and lane 2 holding just an ignored clip, the answer is 2.
std::expected<std::uint16_t, edit::CoreError> Timeline::first_free_lane(
    TrackKind track, Range range, std::span<const ClipId> ignored) const {
  std::vector<bool> blocked = locked_lanes(*this, track);
  for (const Clip& c : clips) {
    if (c.track != track || !overlaps(c, range)) continue;
    if (std::find(ignored.begin(), ignored.end(), c.id) != ignored.end()) continue;
    blocked[c.lane_index] = true;
  }
  const auto free = std::find(blocked.begin(), blocked.end(), false);
  if (free == blocked.end()) return std::unexpected(no_free_lane_error(track));
  return static_cast<std::uint16_t>(free - blocked.begin());
}

// Unlike first_free_lane, this skips gaps under an overlapping clip: with overlaps on lanes 0 and
// 3 it gives 4, not 1. Locked lanes above that are stepped over.
std::expected<std::uint16_t, edit::CoreError> Timeline::lane_above_overlaps(TrackKind track,
                                                                            Range range) const {
  // Wider than a lane index, because one above lane 65535 must be 65536 and not wrap to 0.
  std::uint32_t lane = 0;
  // With hints on, the list is taken to be sorted and its lanes free of overlaps, which the faster
  // search depends on. Other lists are scanned in full.
  if (clip_hints.on) {
    lane = lane_above_in_order(clips, track, range);
  } else {
    for (const Clip& c : clips)
      if (c.track == track && overlaps(c, range))
        lane = std::max<std::uint32_t>(lane, std::uint32_t{c.lane_index} + 1);
  }
  const std::vector<bool> locked = locked_lanes(*this, track);
  while (lane <= last_lane && locked[lane]) ++lane;
  if (lane > last_lane) return std::unexpected(no_free_lane_error(track));
  return static_cast<std::uint16_t>(lane);
}

}  // namespace qm_core::model::timeline

namespace qm_core::model::clip {

// Takes x and y from their latest keyframes, or from the transform when there are none. Width and
// height come straight from the transform, without a look at keyframes.
std::array<float, 4> Clip::resting_position() const {
  auto last_value = [this](animation::AnimProp p, float fallback) {
    const animation::Keyframe* best = nullptr;
    // The `>=` makes the later one in the list win when two keyframes share a time.
    for (const animation::Keyframe& k : keyframes)
      if (k.property == p && (!best || k.time >= best->time)) best = &k;
    return best ? best->value : fallback;
  };
  return {last_value(animation::AnimProp::X, transform.x),
          last_value(animation::AnimProp::Y, transform.y), transform.width, transform.height};
}

}  // namespace qm_core::model::clip

namespace qm_core::model::timeline {

// Higher levels come later in the default stacking order. Screen and Broll share level 0, so
// lane_order_less has to separate them by track. An empty result is what marks a track as not
// visual.
std::optional<int> track_draw_level(TrackKind track) {
  switch (track) {
    case TrackKind::Screen:
    case TrackKind::Broll:
      return 0;
    case TrackKind::Images:
      return 1;
    case TrackKind::Shapes:
      return 2;
    case TrackKind::Effects:
      return 3;
    case TrackKind::Camera:
      return 4;
    case TrackKind::Titles:
      return 5;
    case TrackKind::Captions:
      return 6;
    default:
      return std::nullopt;
  }
}

bool is_visual_track(TrackKind track) { return track_draw_level(track).has_value(); }

bool is_sound_track(TrackKind track) {
  switch (track) {
    case TrackKind::Microphone:
    case TrackKind::SystemAudio:
    case TrackKind::Music:
    case TrackKind::SoundEffects:
    case TrackKind::InteractionSounds:
      return true;
    default:
      return false;
  }
}

// Sorts by draw level, then track, then lane index, with tracks that have no level first. Two keys
// tie only when track and lane both match, so the binary search in stack_of_used finds exact
// lanes.
bool lane_order_less(const LaneKey& a, const LaneKey& b) {
  const std::optional<int> la = track_draw_level(a.track), lb = track_draw_level(b.track);
  if (la != lb) {
    if (!la) return true;
    if (!lb) return false;
    return *la < *lb;
  }
  if (a.track != b.track) return a.track < b.track;
  return a.lane_index < b.lane_index;
}

namespace {

// Keeps the requested order for lanes in use, drops the others, and slots in used lanes that the
// request left out.
std::vector<LaneKey> stack_of_used(std::vector<LaneKey> used, std::span<const LaneKey> stack) {
  // Screen lane 0 is in the result even when no clip uses it; the unique step removes the copy
  // when one does.
  used.push_back({TrackKind::Screen, 0});
  std::sort(used.begin(), used.end(), lane_order_less);
  used.erase(std::unique(used.begin(), used.end()), used.end());

  auto is_used = [&](const LaneKey& k) {
    return std::binary_search(used.begin(), used.end(), k, lane_order_less);
  };
  std::vector<LaneKey> out;
  for (const LaneKey& k : stack)
    if (is_used(k)) out.push_back(k);
  for (const LaneKey& k : used) {
    if (std::find(out.begin(), out.end(), k) != out.end()) continue;
    auto at = out.begin();
    // Looks from the end for the last lane that k does not sort before, and goes right after it.
    // Given Titles 0, Screen 0, a missing Images 0 lands after Screen. If there is no such lane, k
    // goes to the front.
    for (auto it = out.end(); it != out.begin();) {
      --it;
      if (!lane_order_less(k, *it)) {
        at = it + 1;
        break;
      }
    }
    out.insert(at, k);
  }
  return out;
}

}  // namespace

// The stack is passed in separately, so an order other than the timeline's own can be tried
// against its clips.
std::vector<LaneKey> lane_stack_order(const Timeline& timeline, std::span<const LaneKey> stack) {
  std::vector<LaneKey> used;
  for (const Clip& c : timeline.clips)
    if (is_visual_track(c.track)) used.push_back({c.track, c.lane_index});
  return stack_of_used(std::move(used), stack);
}

// Works from a chosen set of clips instead of a whole timeline; the pointers must not be null.
std::vector<LaneKey> lane_stack_order(std::span<const Clip* const> clips,
                                      std::span<const LaneKey> stack) {
  std::vector<LaneKey> used;
  for (const Clip* c : clips)
    if (is_visual_track(c->track)) used.push_back({c->track, c->lane_index});
  return stack_of_used(std::move(used), stack);
}

// Saturating, so a huge start or length stops at the limit instead of wrapping to an end before
// the start.
Time clip_end(const Clip& clip) { return time::saturating_add(clip.start, clip.duration); }

// Touching is not overlapping: a clip from 0 to 5 leaves the range 5 to 8 free.
bool overlaps(const Clip& clip, Range range) {
  return clip.start < range.end && range.start < clip_end(clip);
}

edit::CoreError no_free_lane_error(TrackKind track) {
  return edit::CoreError::invalid("no free lane left on the " +
                                  std::string(model::clip::display_name(track)) +
                                  " track: every lane up to 65535 is taken or locked");
}

}  // namespace qm_core::model::timeline
