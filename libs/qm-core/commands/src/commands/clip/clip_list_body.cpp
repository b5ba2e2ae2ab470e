// The clip settings that make one change to every listed clip: looping, fades, the sound's
// space and crossfade, and the size inside an auto layout group.
#include <algorithm>
#include <utility>

#include "commands/clip/listed_clips.hpp"
#include "commands/clip/loop_flags.hpp"
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/clips_nudge.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "qm/core/commands/marker/marker_add.hpp"
#include "qm/core/commands/timeline/beat.hpp"
#include "qm/core/commands/timeline/play_area.hpp"
#include "qm/core/commands/zoom/zoom_delete.hpp"
#include "qm/core/commands/zoom/zoom_split.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

using edit::CoreError;
using model::clip::Clip;

namespace clip_set_audio {

Result run(const Project& project, const ClipSetLoop& args) {
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    set_loop_flags(project.media, c, args.looped, std::nullopt);
  });
}

Result run(const Project& project, const ClipSetFades& args) {
  if ((args.fade_in && args.fade_in->us < 0) || (args.fade_out && args.fade_out->us < 0))
    return std::unexpected(CoreError::invalid("fades can't be negative"));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    const Time half = Time::from_us(c.duration.us / 2);
    if (args.fade_in) c.fade_in = std::min(*args.fade_in, half);
    if (args.fade_out) c.fade_out = std::min(*args.fade_out, half);
    if (args.shape) c.fade_shape = *args.shape;
  });
}

}  // namespace clip_set_audio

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
  const Time crossfade = std::min(args.duration, Time::from_secs(5));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.crossfade = crossfade; });
}

}  // namespace clip_sound

namespace group_layout {

// A null sizing leaves the clips as they are (the command's documented form).
Result run(const Project& project, const ClipSetSizing& args) {
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    if (args.sizing) c.sizing = args.sizing;
  });
}

}  // namespace group_layout

}  // namespace qm_core::commands::clip
