/*
 * Sets the playback speed or the slow-motion method on each listed clip through
 * modify_listed_clips. A new speed also changes the clip's length, worked out from the source it
 * covered before.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"

#include "commands/clip/listed_clips.hpp"
#include "commands/clip/speed_lengths.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;

}  // namespace

namespace clip_set_speed {

Result run(const Project& project, const ClipSetSpeed& args) {
  if (args.clip_ids.empty()) return std::unexpected(empty_clip_ids_error());
  const float speed = args.speed;
  // Written as a negated range so that NaN is refused too.
  if (!(speed >= 0.1f && speed <= 16))
    return std::unexpected(CoreError::out_of_range("speed", 0.1, 16, speed));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    // Taken before the speed is overwritten, so the new length rests on the clip as it was.
    const double source = source_span(c);
    c.speed = speed;
    c.duration = length_for(source, static_cast<double>(speed) * curve_mean(c.speed_curve));
  });
}

Result run(const Project& project, const ClipSetSlowMotion& args) {
  return modify_listed_clips(project, args.clip_ids,
                             [&](Clip& c) { c.slow_motion = args.slow_motion; });
}

}  // namespace clip_set_speed

}  // namespace qm_core::commands::clip
