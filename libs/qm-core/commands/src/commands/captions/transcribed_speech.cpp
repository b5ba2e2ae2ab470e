/*
 * Picks the media that transcript edits fall back on when none is named, and measures how far
 * apart two times are.
 */
#include "commands/captions/transcribed_speech.hpp"

#include "logic/range_cut.hpp"
#include "logic/speech_words.hpp"

namespace qm_core::commands::captions {

using model::clip::Clip;
using model::media::MediaRef;
using model::project::Project;

std::uint64_t distance(std::int64_t a, std::int64_t b) {
  // Subtracting as unsigned, larger minus smaller, fits even the full 64-bit spread, where a
  // signed difference would overflow.
  return a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

std::optional<MediaId> first_transcribed_speech_media(const Project& project) {
  for (const Clip& c : project.timeline.clips) {
    if (!logic::is_speech_clip(c)) continue;
    const MediaRef* m = model::project::find_media(project, *c.media_id);
    // Media that is missing or has no transcript is passed over, so a later speech clip can still
    // supply the answer.
    if (m && m->transcript) return m->id;
  }
  return std::nullopt;
}

}  // namespace qm_core::commands::captions
