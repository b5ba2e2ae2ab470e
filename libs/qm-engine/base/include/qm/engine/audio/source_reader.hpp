#pragma once

// Opening a source's streaming reader, and which source frame each output frame plays.

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/engine/audio/mixer.hpp"
#include "qm/engine/audio/reader.hpp"

namespace qm_engine::audio {

// The source's `path`, else its `fallback_path`; none when neither opens. With
// `background_feed` (the live preview) a "qm-audio-feed" thread decodes ahead and the reader
// takes from it: always a reader then, silent when neither file opens.
std::optional<AudioReader> open_source_reader(const MixSource& source, Time start,
                                              bool background_feed);

// Source frames played by the clip-local output frame `clip_frame` (frames since the source's
// start), counted from the source's in-point. A varying speed is evaluated on a grid of 64 frames
// anchored at the clip's start and interpolated linearly in between, so the answer for a frame
// never depends on how the timeline was cut into blocks.
double source_frame_at(const MixSource& source, std::int64_t clip_frame);

// n + 1 offsets: source frames of block frame i relative to the block's first frame at `t`.
std::vector<double> speed_ramp_sample_map(const MixSource& source, Time t, std::uint64_t n);

}  // namespace qm_engine::audio
