/*
 * Builds the video layer for a backdrop that is a video, or none when the media is missing, is not
 * a video or has no path. The media request (which file, which moment, what size) is filled first,
 * and the camera and box are then derived from it, so both show the same crop and source time.
 */
#include "scene/backdrop_video.hpp"

#include <algorithm>
#include <cmath>

namespace qm_engine::scene {

namespace project = qm_core::model::project;

std::optional<VideoLayer> backdrop_video_layer(const project::Project& p, Time time,
                                               const FrameConstants& k) {
  if (!p.backdrop) return std::nullopt;
  const auto* video = std::get_if<project::Backdrop::Video>(&*p.backdrop);
  if (!video) return std::nullopt;
  const auto* media = project::find_media(p, video->media_id);
  if (!media || media->kind != qm_core::model::media::MediaKind::video || media->path.empty())
    return std::nullopt;
  VideoLayer v;
  auto& r = v.request;
  r.path = media->path;
  // The backdrop loops.
  const std::int64_t d = media->duration ? media->duration->us : 0;
  // Times before zero show the start, and an unknown or zero duration holds at 0. With a 4 s
  // video, 10 s reads 2 s.
  r.source_time = Time{d > 0 ? std::max<std::int64_t>(time.us, 0) % d : 0};
  r.source_start = r.source_end = r.source_time;
  r.media_width = std::max(media->width.value_or(kDefaultMediaWidth), 1u);
  r.media_height = std::max(media->height.value_or(kDefaultMediaHeight), 1u);
  // The mask folds whole turns and negative angles into 0..3: 450 gives 1 and -90 gives 3.
  r.quarter_turns = std::uint8_t((media->rotation / 90) & 3);
  r.looped = true;

  const float m = float(r.media_width) / float(r.media_height);
  const float o = float(std::max(k.width, 1u)) / float(std::max(k.height, 1u));
  auto& cam = v.camera;
  cam.frame = {0, 0, 1, 1};
  // Keeps the full width or height and crops the other side equally at both ends. A square video
  // on a 2:1 output has m = 1 and o = 2, so it shows y from 0.25 to 0.75.
  cam.view = m <= o ? draw_list::Vec4{0, (1 - m / o) / 2, 1, m / o}
                    : draw_list::Vec4{(1 - o / m) / 2, 0, o / m, 1};
  cam.out = {float(k.width), float(k.height), 0, float(r.quarter_turns)};
  cam.fx.y = float(std::max(std::min(k.width, k.height), 1u)) / 1080.0f *
             std::max(std::isfinite(video->blur) ? video->blur : 0.0f, 0.0f);
  v.box.source = {cam.view.x, cam.view.y, cam.view.z, cam.view.w};
  v.box.rect = {0, 0, 1, 1};
  v.box.source_time = r.source_time;
  v.box.quarter_turns = r.quarter_turns;
  return v;
}

}  // namespace qm_engine::scene
