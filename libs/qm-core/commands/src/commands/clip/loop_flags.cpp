/*
 * Keeps the two loop flags from both being true, then cuts an overlong clip; the cut can happen
 * even when neither flag is passed.
 */
#include "commands/clip/loop_flags.hpp"

#include <cmath>

#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

void set_loop_flags(std::span<const model::media::MediaRef> media, model::clip::Clip& clip,
                    std::optional<bool> looped, std::optional<bool> play_once) {
  if (looped) {
    clip.looped = *looped;
    if (*looped) clip.play_once = false;
  }
  // Comes second, so with both true the `looped` set above is cleared again.
  if (play_once) {
    clip.play_once = *play_once;
    if (*play_once) {
      clip.looped = false;
      return;
    }
  }
  if (clip.looped || clip.play_once || !clip.media_id) return;
  const model::media::MediaRef* item = nullptr;
  for (const auto& m : media)
    if (m.id == *clip.media_id) {
      item = &m;
      break;
    }
  if (!item || item->kind == model::media::MediaKind::image || !item->duration) return;

  // With 10 s of media and an in-point at 4 s, 6 s of source remain; the time map turns that into
  // a timeline length, rounded down.
  const double rest =
      static_cast<double>(item->duration->us) - static_cast<double>(clip.source_in.us);
  const double offset = model::timing::timeline_offset(clip.time_map(), rest);
  const Time length{time::trunc_saturating(std::floor(offset))};
  if (length.us > 0 && length < clip.duration)
    clip.keep_part(Time{}, length, true, *item->duration);
}

}  // namespace qm_core::commands::clip
