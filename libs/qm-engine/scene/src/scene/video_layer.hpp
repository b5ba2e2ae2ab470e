#pragma once

// A video clip's request, record and box at one time: shared by the framed video and the
// media layers of the layer loop.

#include <optional>
#include <string>

#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

struct VideoLayer {
  MediaFrameRequest request;
  draw_list::Camera camera;
  ClipBox box;
  std::optional<qm_core::model::clip::FrameStyle> frame;  // the clip's frame style at the time
};

// Whether every placement number of the pose is finite; a layer with one that is not is left out.
bool finite_pose(const qm_core::model::clip::AnimatedTransform& pose);

// A full-canvas camera clip nobody placed sits in the default bubble at the bottom right.
void camera_bubble(const qm_core::model::clip::Clip& clip,
                   qm_core::model::clip::AnimatedTransform& pose, const FrameConstants& k);

// None when the clip shows no video of the project, is fully transparent or its pose is not
// a number.
std::optional<VideoLayer> make_video_layer(const FrameProject& project,
                                           const qm_core::model::clip::Clip& clip, Time time,
                                           const FrameConstants& k);

}  // namespace qm_engine::scene
