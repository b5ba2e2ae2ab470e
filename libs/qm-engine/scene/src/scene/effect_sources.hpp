#pragma once

// The pictures an effect pass reads besides its clip's own: the footage of its media layers,
// the cut-out of its subject layers and its clip layers at another moment. Each goes into the
// frame as a video without a step of its own (the compositor draws it only into the effect),
// named by the layer's id. Other parts of the system call these the effect's source videos.

#include <string>
#include <utility>
#include <vector>

#include "qm/engine/scene/frame_scene.hpp"
#include "scene/clip_effects.hpp"

namespace qm_engine::scene {

using LayerInputs = std::vector<std::pair<std::string, draw_list::EffectInput>>;

// One run of a clip effect on a clip: where it plays and what its subject layers read.
struct EffectRun {
  const qm_core::model::clip::Clip* clip = nullptr;
  Time start{}, duration{};
  const qm_core::model::clip::EffectSubject* subject = nullptr;  // none: the person
};

// The media layers' pictures of `effect` at `progress`, `into` seconds after the start of a run
// `length` seconds long (a layer starts at its `from` share of it).
LayerInputs media_layer_sources(const qm_core::model::transition_effect::TransitionEffect& effect,
                                float progress, double into, double length, std::uint32_t width,
                                std::uint32_t height, FrameScene& frame);

// Those and the pictures of the run's clip that subject layers and clip layers at another
// moment read, the clip's own picture being at `place`. Why a subject layer shows nothing (the
// clip has no cut-out) goes to `refusals`, once each.
LayerInputs clip_effect_sources(const FrameProject& project, const EffectRun& run,
                                const qm_core::model::transition_effect::TransitionEffect& effect,
                                const PicturePlace& place, Time time, float progress,
                                std::uint32_t width, std::uint32_t height, FrameScene& frame,
                                std::vector<std::string>& refusals);

}  // namespace qm_engine::scene
