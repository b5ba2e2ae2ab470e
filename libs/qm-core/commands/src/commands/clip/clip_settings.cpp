/*
 * Writes volume, balance and channels, slow-motion method or pin straight onto the listed clips.
 * Arguments with a range are checked first, because the lambda handed to modify_listed_clips
 * returns nothing and so can't report an error.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/group_layout.hpp"

#include <cmath>

#include "commands/clip/listed_clips.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

using model::clip::Clip;

namespace clip_set_audio {

Result run(const Project& project, const ClipSetVolume& args) {
  const float v = args.volume;
  // The negated form also refuses NaN, which fails both comparisons.
  if (!(v >= 0 && v <= 2)) return std::unexpected(edit::CoreError::out_of_range("volume", 0, 2, v));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.volume = v; });
}

}  // namespace clip_set_audio

namespace clip_sound {

Result run(const Project& project, const ClipSetBalance& args) {
  // An absent balance skips the check; NaN is refused, since its absolute value doesn't compare as
  // at most 1.
  if (args.balance && !(std::fabs(*args.balance) <= 1))
    return std::unexpected(edit::CoreError::out_of_range("balance", -1, 1, *args.balance));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    // Either value may be left out, and the clip then keeps the one it has.
    if (args.balance) c.balance = *args.balance;
    if (args.channels) c.channels = *args.channels;
  });
}

}  // namespace clip_sound

namespace clip_set_speed {

Result run(const Project& project, const ClipSetSlowMotion& args) {
  return modify_listed_clips(project, args.clip_ids,
                             [&](Clip& c) { c.slow_motion = args.slow_motion; });
}

}  // namespace clip_set_speed

namespace group_layout {

Result run(const Project& project, const ClipSetPin& args) {
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.pin = args.pin; });
}

}  // namespace group_layout

}  // namespace qm_core::commands::clip
