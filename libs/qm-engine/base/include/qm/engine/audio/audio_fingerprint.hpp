// One number for everything the project's mix depends on: the audible clips with their sound
// settings and media, the presentation's sounds, the lanes' mixes and room tone, the master
// limiter and the transition sounds. The preview rebuilds its mixer only when it changes, so
// title, colour and layout edits never restart the playing sound. Stable within one process.
#pragma once

#include <cstdint>

#include "qm/core/model/project/project.hpp"

namespace qm_engine::audio {

std::uint64_t audio_fingerprint(const qm_core::model::project::Project& project);

}  // namespace qm_engine::audio
