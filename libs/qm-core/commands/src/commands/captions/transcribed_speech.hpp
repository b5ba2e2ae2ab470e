// What the transcript commands share: the speech media they edit and a safe distance of times.
#pragma once

#include <cstdint>
#include <optional>

#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::captions {

// |a − b| without overflow.
std::uint64_t distance(std::int64_t a, std::int64_t b);

// The media of the first clip, in the project's clip order, on a speech track whose media item
// exists and has a transcript.
std::optional<MediaId> first_transcribed_speech_media(const model::project::Project& project);

}  // namespace qm_core::commands::captions
