#pragma once

// A steady beat found in a stretch of sound: a three-band onset envelope in hops of 256
// samples, an autocorrelation tempo leaning toward 120 BPM, a fine sweep that scores whole beat
// grids, a phase search and a downbeat vote on the bass.

#include <optional>
#include <span>
#include <string>

#include "qm/core/model/media/media.hpp"

namespace qm_engine::beats {

// Mono samples at any rate; `loop`: the sound is a seamless loop, so the beats divide it.
std::optional<qm_core::model::media::BeatGrid> detect(std::span<const float> mono,
                                                      float sample_rate, bool loop);

// The first 120 s of a media file's sound; none when it has no decodable sound or no beat.
std::optional<qm_core::model::media::BeatGrid> media_beat_grid(const std::string& path, bool loop);

}  // namespace qm_engine::beats
