#pragma once

// What the frame style draws round the framed video: the spotlight dim, its shadow and its
// fill plate, drawn with the framed video (just before its picture) wherever that goes.

#include "scene/video_layer.hpp"

namespace qm_engine::scene {

// Appends the decoration to the scene's overlay quads; their range in that list.
std::array<std::uint64_t, 2> push_framed_decoration(compositor::Scene& scene,
                                                    const VideoLayer& framed,
                                                    const FrameConstants& k);

}  // namespace qm_engine::scene
