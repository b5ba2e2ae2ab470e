// Media shots: settings that tie a layer to its own picture.
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_media_shot.hpp"

#include <cmath>
#include <string_view>
#include <utility>

#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::media::MediaKind;
using model::media::MediaRef;

}  // namespace

namespace clip_media_shot {

namespace {

using model::clip::MediaShot;

constexpr std::string_view kKinds[] = {
    "graze_tour", "dolly_push", "crash_zoom", "float_card", "orbit",
    "tilt_up",    "tilt_in",    "spin_in",    "drop_in",    "pan_left",
    "pan_right",  "handheld",   "slow_push",  "pull_back",  "ken_burns",
};

bool known_kind(std::string_view kind) {
  for (std::string_view k : kKinds)
    if (k == kind) return true;
  return false;
}

}  // namespace

Result run(const Project& project, const ClipMediaShot& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  const MediaRef* media = media_of(project, clip);
  if (!media || media->kind == MediaKind::audio)
    return std::unexpected(CoreError::invalid("select a picture or video for a media shot"));
  if (!(std::isfinite(args.strength) && args.strength >= 0.1f && args.strength <= 2))
    return std::unexpected(CoreError::invalid("media shot strength must be 0.1–2"));
  if (args.kind && !known_kind(*args.kind))
    return std::unexpected(CoreError::invalid("unknown media shot"));

  // A new shot starts from the layer as it was before the first one, so `before` never holds
  // an earlier shot's look.
  Clip after = clip;
  if (after.media_shot) model::clip::apply_media_shot_settings(after, after.media_shot->before);
  if (args.kind)
    after.media_shot =
        MediaShot{*args.kind, args.strength, model::clip::media_shot_settings_of(after)};
  else
    after.media_shot.reset();
  edit::ChangeList list;
  if (!(after == clip)) edit::push_clip_changed(list, clip, std::move(after));
  return list;
}

}  // namespace clip_media_shot

}  // namespace qm_core::commands::clip
