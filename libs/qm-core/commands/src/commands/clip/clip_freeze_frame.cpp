/*
 * Makes a still clip on the Broll track from the moment a video clip shows at a given time. The
 * still either points into the video's own media at the matching source time or uses a picture
 * handed in with the call, which is added to the project if its id is new. Framing is copied from
 * the video clip, and the lane is searched last.
 */
#include "qm/core/commands/clip/clip_freeze_frame.hpp"

#include "commands/body.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip::clip_freeze_frame {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TrackKind;
using model::media::MediaKind;
using model::media::MediaRef;

bool is_video(ClipKind kind) {
  return kind == ClipKind::ScreenVideo || kind == ClipKind::CameraVideo || kind == ClipKind::Broll;
}

// The source time of the frame the clip shows at `at` (inside it).
Time source_time(const Clip& clip, Time at) {
  const model::timing::TimeMap map = clip.time_map();
  // Time since the clip's start, carried through its time map, gives the distance into the source.
  double offset = model::timing::source_offset(map, static_cast<double>(at.us - clip.start.us));
  if (clip.reverse) {
    const double whole = model::timing::source_offset(map, static_cast<double>(clip.duration.us));
    // Reversed clips count back from the end. With 10000000 us of source and offset 0 this gives
    // 9999999, the last microsecond inside the stretch; the clamp keeps the result from falling
    // before source_in.
    offset = std::max(whole - offset - 1, 0.0);
  }
  return Time{time::saturating_add(clip.source_in.us, time::trunc_saturating(offset))};
}

}  // namespace

Result run(const Project& project, const ClipFreezeFrame& args) {
  const Clip* source = project.timeline.find_clip(args.clip_id);
  if (!source) return std::unexpected(CoreError::not_found("clip", args.clip_id));
  if (!is_video(source->kind))
    return std::unexpected(CoreError::invalid("freeze frame needs a video clip"));
  // The end is held at the 64-bit limit: a clip reaching past it holds nothing to freeze there.
  if (args.at < source->start || args.at >= time::saturating_add(source->start, source->duration))
    return std::unexpected(CoreError::invalid("the freeze time must be inside the clip"));
  // The still's own length, which has no tie to how much of the source clip is left.
  if (args.duration.us < 1) return std::unexpected(CoreError::invalid("duration must be positive"));

  Clip freeze = Clip::make(ClipKind::FreezeFrame, TrackKind::Broll, args.at, args.duration);
  bool add_picture = false;
  if (!args.picture) {
    freeze.media_id = source->media_id;
    freeze.source_in = source_time(*source, args.at);
  } else {
    const MediaRef& picture = *args.picture;
    if (picture.kind != MediaKind::image)
      return std::unexpected(CoreError::invalid("the freeze picture must be an image"));
    // An id already in the project must stand for the same file. If the paths agree, the held item
    // is reused and no media is added.
    if (const MediaRef* held = find_media(project, picture.id)) {
      if (held->path != picture.path)
        return std::unexpected(
            CoreError::invalid("media " + picture.id.to_string() + " is already in the project"));
    } else {
      add_picture = true;
    }
    freeze.media_id = picture.id;
  }
  // Same place, crop and fit as the video, so the still lines up with the frame it holds.
  freeze.transform = source->transform;
  freeze.crop = source->crop;
  freeze.fit = source->fit;
  freeze.label = "Freeze frame";

  auto end = logic::checked_end(args.at, args.duration);
  if (!end) return std::unexpected(std::move(end.error()));
  auto lane = project.timeline.first_free_lane(TrackKind::Broll, Range{args.at, *end});
  // The search passes over locked lanes, and fails once none is left.
  if (!lane) return std::unexpected(std::move(lane.error()));
  freeze.lane_index = *lane;

  edit::ChangeList out;
  // The picture is recorded first, because the clip after it refers to its id.
  if (add_picture) edit::push_media_added(out, *args.picture);
  edit::push_clip_added(out, std::move(freeze));
  return out;
}

}  // namespace qm_core::commands::clip::clip_freeze_frame
