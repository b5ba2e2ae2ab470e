#pragma once

// A video clip's request, record and box at one time: shared by the framed video and the
// media layers of the layer loop.

#include <optional>
#include <string>

#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

struct VideoLayer {
  MediaFrameRequest request;
  compositor::Camera camera;
  ClipBox box;
  std::optional<qm_core::model::clip::FrameStyle> frame;  // the clip's frame style at the time
};

// Whether every placement number of the pose is finite; a layer with one that is not is left out.
bool finite_pose(const qm_core::model::clip::AnimatedTransform& pose);

// A full-canvas camera clip nobody placed sits in the default bubble at the bottom right.
void camera_bubble(const qm_core::model::clip::Clip& clip,
                   qm_core::model::clip::AnimatedTransform& pose, const FrameConstants& k);

// The matte file that cuts the clip's subject out of its video: the media's person matte when
// the clip removes its background by subject, or when its frame lets the subject break out of
// the top; none when it keys its backdrop out by colour instead, or the media has no matte.
std::optional<std::string> clip_matte_path(const qm_core::model::clip::Clip& clip,
                                           const std::optional<qm_core::model::clip::FrameStyle>& frame,
                                           const qm_core::model::media::MediaRef& media);

// None when the clip shows no video of the project, is fully transparent or its pose is not
// a number.
std::optional<VideoLayer> make_video_layer(const FrameProject& project,
                                           const qm_core::model::clip::Clip& clip, Time time,
                                           const FrameConstants& k);

}  // namespace qm_engine::scene
