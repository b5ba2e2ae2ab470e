// Searches over a clip's lane neighbours and the clips overlapping a stretch of time, each
// seeded with a value the caller passes; and in-place list filters that keep the order of what
// stays. None reports an error.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/marker.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/effects.hpp"
#include "qm/core/model/project/short.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// `count` raised to lane_index + 1 of every clip on `track` overlapping [from, to); held at
// 65535 rather than wrapping.
std::uint16_t lanes_in_use(std::span<const model::clip::Clip> clips, model::clip::TrackKind track,
                           Time from, Time to, std::uint16_t count);

// `t` raised to the end of every other clip of the lane ending at or before the clip's start,
// when both are ungrouped or in the same group.
Time previous_end_in_lane(std::span<const model::clip::Clip> clips, const model::clip::Clip& clip,
                          Time t);

struct TouchingClip {
  const model::clip::Clip* clip = nullptr;
  Time start{};
};
// Of the other clips of the lane starting within 19999 µs of the clip's end, the earliest
// start below `start` (first in order among equals); else no clip and `start`.
TouchingClip next_touching_clip(std::span<const model::clip::Clip> clips,
                                const model::clip::Clip& clip, Time start);

// `gap` lowered to (start − clip start) of every other clip of the lane starting at or after
// the clip's end and not sharing its link.
Time gap_to_next_clip(std::span<const model::clip::Clip> clips, const model::clip::Clip& clip,
                      Time gap);

struct Overlapping {
  const model::clip::Clip* clip = nullptr;
  Time overlap{};
  bool on_screen = false;
  bool operator==(const Overlapping&) const = default;
};

// Of the sound clips other than `reference` and not excluded, of its media (or with no media
// when it has none), overlapping the range: the widest overlap, ties to the later clip.
Overlapping widest_audio_overlap(std::span<const model::clip::Clip> clips,
                                 const model::clip::Clip& reference,
                                 std::span<const ClipId> excluded, Time from, Time to,
                                 Overlapping best);
// Of the clips other than `reference`, not colour layers, whose media has an input recording:
// the widest positive overlap, ties to a screen clip, then to the later clip.
Overlapping widest_input_recording(std::span<const model::clip::Clip> clips,
                                   const model::clip::Clip& reference,
                                   std::span<const model::media::MediaRef> media, Time from,
                                   Time to, Overlapping best);
std::optional<Overlapping> first_input_recording(std::span<const model::clip::Clip> clips,
                                                 const model::clip::Clip& reference,
                                                 std::span<const model::media::MediaRef> media,
                                                 Time from, Time to);

// The filters: each keeps the order of what stays.
void keep_clips_in_set(std::vector<model::clip::Clip>& clips, std::span<const ClipId> set);
void drop_clips_in_set(std::vector<model::clip::Clip>& clips, std::span<const ClipId> set);
// Drops each text clip for which `others` holds a text clip of the same text on the same track.
void drop_duplicate_text_clips(std::vector<model::clip::Clip>& clips,
                               std::span<const model::clip::Clip> others);
void drop_unchanged_clip_pairs(std::vector<edit::change::ClipChanged>& pairs);
void drop_clip_effect(std::vector<model::clip_effect::ClipEffect>& effects, const EffectId& effect);

// Appends the last n entries of `from` to `to`, last first.
template <class T>
void last_n_reversed(std::span<const T> from, std::size_t n, std::vector<T>& to) {
  const std::size_t k = std::min(n, from.size());
  for (std::size_t i = 0; i < k; ++i) to.push_back(from[from.size() - 1 - i]);
}

}  // namespace qm_core::logic
