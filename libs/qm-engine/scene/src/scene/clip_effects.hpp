#pragma once

// The last stage of a frame's draw list: effects on clips and effect clips aimed at a clip
// become effect passes over that clip's picture, and the privacy finds of clips become blurred
// or pixelated rectangles drawn right after the picture they hide. Other parts of the system
// call the passes scene effects and scene input effects.

#include <cstdint>
#include <string_view>

#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

// Rewrites `frame` in place; never fails (what cannot be drawn is left out or drawn plain and
// named in `effects_not_drawn`).
void apply_clip_effects(const FrameProject& project, Time time, std::uint32_t width,
                        std::uint32_t height, FrameScene& frame);

// An effect clip aimed at no clip acts on everything below it: its pass reads the frame drawn
// so far and goes into the order where the clip stands. True when the clip is such an effect
// clip, whatever it added (nothing for an effect the project lacks, a lane with its effects off,
// or an opacity of 0.001 or less; an effect holding what the pass does not draw is named in
// `effects_not_drawn`); false for every other clip.
bool push_effect_over_frame(const FrameProject& project, const qm_core::model::clip::Clip& clip,
                            Time time, FrameScene& frame);

// Named in `shader_errors` for such a clip whose effect holds a subject layer: that layer draws
// nothing there.
inline constexpr std::string_view kNoSubjectOverEverything =
    "its subject layer shows nothing: over everything below it there is no one clip to cut out";

// Where the picture of `clip` is drawn in the frame: the framed video or a video step.
struct PicturePlace {
  draw_list::EffectInput input;
  std::size_t position = 0;  // the order index right after which passes over it go
};
std::optional<PicturePlace> picture_place(const FrameScene& frame, const ClipId& clip);

// Puts an effect pass into the order at `position` (and its lane owner), keeping the pass
// list in order; gives the pass's index.
std::size_t insert_effect_pass(FrameScene& frame, std::size_t position, draw_list::EffectLayer pass,
                               std::optional<LaneKey> lane);

}  // namespace qm_engine::scene
