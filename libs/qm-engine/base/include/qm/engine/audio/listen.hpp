#pragma once

// Listening to one clip by itself, the way export plays it but without the clip's own level
// settings: its integrated loudness, its level envelope, and how far it must move so that its
// sound lines up with another clip's. Everything runs on the calling thread through a mixer
// built for a copy of the project that holds only that clip.

#include <optional>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_engine::audio::listen {

// The project with only that clip on its timeline, heard at volume 1, unmuted, without ducking,
// fades, crossfade, room reverb or volume keys; its voice sound kept or dropped. None when no
// clip has that id.
std::optional<qm_core::model::project::Project> solo_project(
    const qm_core::model::project::Project& project, const qm_core::ClipId& clip, bool keep_voice);

// The clip's gated integrated loudness in LUFS over at most its first 180 s, voice sound kept;
// none when nothing of it passes the gates.
std::optional<double> clip_loudness(const qm_core::model::project::Project& project,
                                    const qm_core::ClipId& clip);

// The mean absolute sample value per window of 48000 / `rate` frames, voice sound dropped.
std::optional<std::vector<float>> clip_envelope(const qm_core::model::project::Project& project,
                                                const qm_core::ClipId& clip, std::uint16_t rate);

// The envelope less its trailing half-second mean, divided by its RMS (when above 0).
std::vector<float> normalize_envelope(std::vector<float> envelope, std::uint16_t rate);

struct LineUp {
  qm_core::Time shift{};  // add to the moving clip's start
  float confidence = 0;   // 0..1
};

// How far `moving` must go so its sound lines up with `reference`'s, searched within about
// ±`range` of where it is now; none when either clip is missing or silent, or the best coarse
// match scores under 0.25.
std::optional<LineUp> line_up(const qm_core::model::project::Project& project,
                              const qm_core::ClipId& moving, const qm_core::ClipId& reference,
                              qm_core::Time range);

}  // namespace qm_engine::audio::listen

namespace qm_engine::audio {

// The volume 10^((target − measured) / 20) as a single-precision factor, held to 0..2 (a NaN
// passes through).
float loudness_match_gain(double measured, double target);

}  // namespace qm_engine::audio
