// The pieces of a J or L cut: the neighbour after a clip's cut, the sound clip that extraction
// made of a clip, how much sound a file holds beyond a clip's edges, and the clip differences
// between a project and a trial copy of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qm/core/edit/change.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// Neighbours and sound clips match within this much (a difference of 20 ms does not).
inline constexpr std::int64_t sound_cut_tolerance_us = 20000;

// Of the other clips on the clip's lane starting less than 20 ms from its end, either side:
// the earliest start, the first in list order among equals. None when no clip starts there.
const model::clip::Clip* clip_after_cut(std::span<const model::clip::Clip> clips,
                                        const model::clip::Clip& clip);

// The first clip on the microphone or system audio track that plays the clip's media with a
// start and a length each less than 20 ms from the clip's.
const model::clip::Clip* sound_clip_of(std::span<const model::clip::Clip> clips,
                                       const model::clip::Clip& clip);

// The file's sound before the clip's in-point and after its out-point, in timeline time
// (speeds taken as at least 0.01; truncated, held at the 64-bit limit, NaN as 0). A media
// length that is not known counts as 2^63 µs.
std::int64_t sound_before_in_point(const model::clip::Clip& clip);
std::int64_t sound_after_out_point(const model::clip::Clip& clip, std::optional<Time> media_length);

// Walking `after` in its order: each clip `before` lacks as added, each that differs from its
// namesake in `before` as changed. Clips only `before` holds are not reported.
edit::ChangeList clip_differences(std::span<const model::clip::Clip> before,
                                  std::span<const model::clip::Clip> after);

}  // namespace qm_core::logic
