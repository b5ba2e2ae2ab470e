#pragma once

// The project's backdrop video: one looping, blurred, cover-fitted picture behind the frame.

#include <optional>

#include "scene/video_layer.hpp"

namespace qm_engine::scene {

std::optional<VideoLayer> backdrop_video_layer(const qm_core::model::project::Project& project,
                                               Time time, const FrameConstants& k);

}  // namespace qm_engine::scene
