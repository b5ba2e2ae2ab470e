/*
 * Sets the sound properties of listed clips: looping, fades, volume, mute, ducking, denoise and
 * pitch. Each command checks its numbers first, then hands a small change to the shared routine
 * that applies it to the listed clips, so a bad value is refused before a clip is touched.
 * Optional arguments that are absent leave the clip's own setting as it is.
 */
#include "qm/core/commands/clip/clip_set_audio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "commands/body.hpp"
#include "commands/clip/listed_clips.hpp"
#include "commands/clip/loop_flags.hpp"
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
    // The limit depends on each clip's length, so one request can store different fades. Holding
    // each to half keeps the two from overlapping: on a 3 s clip, a 2 s fade-in becomes 1.5 s.
    const Time half = Time::from_us(c.duration.us / 2);
    if (args.fade_in) c.fade_in = std::min(*args.fade_in, half);
    if (args.fade_out) c.fade_out = std::min(*args.fade_out, half);
    if (args.shape) c.fade_shape = *args.shape;
  });
}

Result run(const Project& project, const ClipSetVolume& args) {
  const float v = args.volume;
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(v >= 0 && v <= 2)) return std::unexpected(edit::CoreError::out_of_range("volume", 0, 2, v));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.volume = v; });
}

namespace {

// 0 or less is the usual length; anything else is held inside [lo, hi].
Time brought_into_range(Time t, std::int64_t lo, std::int64_t hi) {
  if (t.us <= 0) return Time{};
  // A dip of 10,000 µs is raised to 50,000, while 0 has already returned as 0 and isn't lifted to
  // the minimum.
  return Time{std::clamp(t.us, lo, hi)};
}

}  // namespace

Result run(const Project& project, const ClipSetMuted& args) {
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.muted = args.muted; });
}

Result run(const Project& project, const ClipSetDuck& args) {
  const float duck = args.duck;
  if (!(duck >= 0 && duck <= 1))
    return std::unexpected(CoreError::out_of_range("duck", 0, 1, duck));
  // Empty and zero mean different things here: an empty optional keeps the clip's own time, while
  // a zero `Time` overwrites it and goes back to the usual length.
  std::optional<Time> dip;
  std::optional<Time> back;
  if (args.dip) dip = brought_into_range(*args.dip, 50000, 2000000);
  if (args.back) back = brought_into_range(*args.back, 50000, 3000000);
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    c.duck = duck;
    if (args.under) c.duck_under = *args.under;
    if (dip) c.duck_dip = *dip;
    if (back) c.duck_back = *back;
  });
}

Result run(const Project& project, const ClipSetDenoise& args) {
  const float amount = args.amount;
  if (!(amount >= 0 && amount <= 1))
    return std::unexpected(CoreError::out_of_range("amount", 0, 1, amount));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) { c.denoise = amount; });
}

Result run(const Project& project, const ClipSetPitch& args) {
  // `fabs` covers both directions with one test, and the negation also refuses NaN.
  if (args.semitones && !(std::fabs(*args.semitones) <= 12))
    return std::unexpected(CoreError::out_of_range("semitones", -12, 12, *args.semitones));
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    if (args.semitones) c.pitch = *args.semitones;
    if (args.keep_pitch) c.keep_pitch = *args.keep_pitch;
  });
}

}  // namespace clip_set_audio

}  // namespace qm_core::commands::clip
