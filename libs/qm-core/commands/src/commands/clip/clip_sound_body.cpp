/*
 * Sets space, crossfade, balance with channels, or voice effects on the listed clips. The value to
 * store is worked out before modify_listed_clips runs, and the same result goes to each clip. Mix
 * and long crossfades are pulled into range, while a negative crossfade or a balance out of range
 * is an error.
 */
#include "qm/core/commands/clip/clip_sound.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "commands/body.hpp"
#include "commands/clip/listed_clips.hpp"
#include "logic/voice_limits.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

using edit::CoreError;
using model::clip::Clip;

namespace clip_sound {

Result run(const Project& project, const ClipSetSpace& args) {
  std::optional<model::sound::Space> space = args.space;
  // NaN stays as given: it fails neither comparison.
  if (space) space->mix = space->mix < 0 ? 0.0f : space->mix > 1 ? 1.0f : space->mix;
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.space = space; });
}

Result run(const Project& project, const ClipSetCrossfade& args) {
  if (args.duration.us < 0)
    return std::unexpected(CoreError::invalid("a crossfade can't be negative"));
  // Anything longer than 5 s is shortened without an error: 8 s is stored as 5 s.
  const Time crossfade = std::min(args.duration, Time::from_secs(5));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.crossfade = crossfade; });
}

Result run(const Project& project, const ClipSetBalance& args) {
  // NaN fails the comparison and is refused just as 1.5 is.
  if (args.balance && !(std::fabs(*args.balance) <= 1))
    return std::unexpected(edit::CoreError::out_of_range("balance", -1, 1, *args.balance));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    if (args.balance) c.balance = *args.balance;
    if (args.channels) c.channels = *args.channels;
  });
}

Result run(const Project& project, const ClipSetVoice& args) {
  // Stays empty when no voice is given, which takes the effect off each listed clip.
  std::optional<model::sound::VoiceFx> voice;
  if (args.voice) {
    auto clamped = logic::clamped_voice(*args.voice);
    if (!clamped) return std::unexpected(std::move(clamped.error()));
    voice = std::move(*clamped);
  }
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.voice = voice; });
}

}  // namespace clip_sound

}  // namespace qm_core::commands::clip
