/*
 * Finds the clips of a group and does the time and lane sums for trimming and inserting them. The
 * functions share no state, and only the key-moving one alters the clip it is given. Time sums go
 * through saturating helpers, so extreme values stop at the limit instead of wrapping.
 */
#include "logic/groups.hpp"

#include <algorithm>

#include "commands/text_cleanup.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

using model::timeline::clip_end;
using model::timeline::last_lane;
using model::timeline::no_free_lane_error;
using model::timeline::overlaps;

using model::clip::Clip;
using model::clip::TrackKind;

std::string new_group_name(const std::optional<std::string>& name) {
  std::string cleaned = name ? commands::text::clean_name(*name) : std::string();
  return cleaned.empty() ? std::string("Group") : cleaned;
}

std::vector<const Clip*> group_members(std::span<const Clip> clips, const GroupId& group) {
  std::vector<const Clip*> out;
  for (const Clip& c : clips)
    if (c.group && c.group->contains(group)) out.push_back(&c);
  return out;
}

bool same_group_membership(const Clip& a, const Clip& b) {
  if (a.group.has_value() != b.group.has_value()) return false;
  // Both have a group or both lack one by now, so testing `a` is enough. Sub-groups aren't
  // compared.
  return !a.group || a.group->id == b.group->id;
}

EdgeRoom media_edge_room(const model::project::Project& project, const Clip& clip) {
  constexpr Time day = Time::from_us(86'400'000'000);
  const model::media::MediaRef* m = nullptr;
  if (!clip.looped && !clip.play_once && clip.kind != model::clip::ClipKind::Overlay)
    m = media_of(project, clip);
  if (!m || !m->duration) return {day, day};
  const auto map = clip.time_map();
  // With a map that leaves offsets unchanged, a clip reading from 2 s for 5 s in 10 s of media
  // gives back = -2 s and on = 8 s, so the room is 2 s before and 3 s after.
  const std::int64_t back = time::trunc_saturating(
      model::timing::timeline_offset(map, -static_cast<double>(clip.source_in.us)));
  const std::int64_t on = time::trunc_saturating(model::timing::timeline_offset(
      map, static_cast<double>(m->duration->us) - static_cast<double>(clip.source_in.us)));
  return {Time{time::saturating_sub(0, back)},
          Time{std::max<std::int64_t>(0, time::saturating_sub(on, clip.duration.us))}};
}

void keep_keys_with_their_edge(Clip& clip, Time old_duration, Time moved, bool end_edge) {
  std::vector<Time> points;
  points.reserve(clip.keyframes.size() + 2);
  for (const auto& k : clip.keyframes) points.push_back(k.time);
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  // The clip's start and end count as points too, so there is at least one gap even without keys.
  points.insert(points.begin(), Time{});
  points.push_back(old_duration);

  std::size_t widest = 1;
  // The comparison is strict, so the earlier of two equal gaps wins.
  for (std::size_t i = 1; i < points.size(); ++i)
    if (time::saturating_sub(points[i], points[i - 1]) >
        time::saturating_sub(points[widest], points[widest - 1]))
      widest = i;
  const Time from = points[widest - 1], to = points[widest];
  // A widest gap that reaches the clip's end leaves no exit keys to move.
  if (!(to < old_duration)) return;

  // Keys at 0, 1, 9 and 10 s in a 10 s clip split at the gap from 1 to 9. Moving the end by -3 s
  // puts the last two at 6 and 7 s.
  for (auto& k : clip.keyframes) {
    if (k.time < to) continue;
    k.time = end_edge ? time::saturating_add(k.time, moved) : time::saturating_sub(k.time, moved);
    // Exit keys stop at the last entrance key instead of passing it.
    k.time = std::max(k.time, from);
  }
}

std::expected<std::uint16_t, edit::CoreError> lane_shift_for_track(
    const model::project::Project& project, TrackKind track, std::span<const Clip> new_clips) {
  std::vector<const Clip*> placed, arriving;
  for (const Clip& c : project.timeline.clips)
    if (c.track == track) placed.push_back(&c);
  for (const Clip& c : new_clips)
    if (c.track == track) arriving.push_back(&c);
  if (placed.empty() || arriving.empty()) return 0;

  // All arriving clips rise by the same n, which keeps their lanes apart as they were. If lanes 0
  // and 1 are taken at that time, a clip for lane 0 gets n = 2.
  for (std::uint32_t n = 0;; ++n) {
    bool clear = true;
    for (const Clip* c : arriving) {
      // Summed in 32 bits so that the value can exceed the last lane and be caught below.
      const std::uint32_t lane = std::uint32_t{c->lane_index} + n;
      if (lane > last_lane) return std::unexpected(no_free_lane_error(track));
      for (const Clip* p : placed)
        if (p->lane_index == lane && overlaps(*p, Range{c->start, clip_end(*c)})) {
          clear = false;
          break;
        }
      if (!clear) break;
    }
    // Above the highest used lane nothing overlaps, so this ends by n = highest + 1.
    if (clear) return static_cast<std::uint16_t>(n);
  }
}

}  // namespace qm_core::logic
