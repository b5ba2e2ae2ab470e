/*
 * Answers questions about a clip's sound: which clip follows it, which sound clip matches it, and
 * how much of the file lies beyond its edges. It also lists what differs between two sets of
 * clips. Nothing is modified, and returned clip pointers point into the caller's span.
 */
#include "logic/split_audio.hpp"

#include <algorithm>
#include <limits>
#include <map>

#include "qm/core/ids.hpp"
#include "qm/core/logic/lane_search.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

namespace {

using model::clip::Clip;
using model::clip::TrackKind;

bool within_tolerance(Time a, Time b) {
  const std::int64_t d = time::saturating_sub(a.us, b.us);
  return d > -sound_cut_tolerance_us && d < sound_cut_tolerance_us;
}

double slowest_speed(float speed) { return std::max(static_cast<double>(speed), 0.01); }

}  // namespace

const Clip* clip_after_cut(std::span<const Clip> clips, const Clip& clip) {
  // The largest possible time as the limit means the search is not cut short.
  return next_touching_clip(clips, clip, Time{std::numeric_limits<std::int64_t>::max()}).clip;
}

const Clip* sound_clip_of(std::span<const Clip> clips, const Clip& clip) {
  for (const Clip& c : clips) {
    if (c.track != TrackKind::Microphone && c.track != TrackKind::SystemAudio) continue;
    if (c.media_id != clip.media_id) continue;
    if (within_tolerance(c.start, clip.start) && within_tolerance(c.duration, clip.duration))
      return &c;
  }
  return nullptr;
}

std::int64_t sound_before_in_point(const Clip& clip) {
  // An in-point of 3 s at speed 2 leaves 1.5 s.
  return time::trunc_saturating(static_cast<double>(clip.source_in.us) / slowest_speed(clip.speed));
}

std::int64_t sound_after_out_point(const Clip& clip, std::optional<Time> media_length) {
  const double s = slowest_speed(clip.speed);
  const double length = media_length ? static_cast<double>(media_length->us) : 0x1p63;
  // With a 10 s file, in-point 2 s, length 3 s and speed 2, the out-point is 8 s and 1 s remains.
  // The result is negative when the clip runs past the file.
  const double out_point =
      static_cast<double>(clip.source_in.us) + static_cast<double>(clip.duration.us) * s;
  return time::trunc_saturating((length - out_point) / s);
}

edit::ChangeList clip_differences(std::span<const Clip> before, std::span<const Clip> after) {
  std::map<ClipId, const Clip*> by_id;
  // If an id occurs twice, emplace keeps the first clip.
  for (const Clip& c : before) by_id.emplace(c.id, &c);
  edit::ChangeList list;
  for (const Clip& c : after) {
    const auto found = by_id.find(c.id);
    if (found == by_id.end())
      edit::push_clip_added(list, c);
    else if (!(*found->second == c))
      edit::push_clip_changed(list, *found->second, c);
  }
  return list;
}

}  // namespace qm_core::logic
