#pragma once

// Drawing a moment inside a clip transition: the two sides built as separate frame scenes,
// the top side's picture laid into the other at the top clip's stacking position and moved,
// scaled, faded, masked or covered for the transition's look.

#include <cstdint>
#include <optional>

#include "qm/engine/scene/frame_scene.hpp"
#include "scene/transition_hit.hpp"

namespace qm_engine::transitions {

// Inserts a quad at `position` of the draw order (at most the order's length), owned by `lane`.
void insert_quad_at(scene::FrameScene& frame, std::size_t position, const draw_list::Shape& shape,
                    std::optional<scene::LaneKey> lane);

scene::FrameScene transition_scene(const FrameProject& project, Time time, std::uint32_t width,
                                   std::uint32_t height, const TransitionHit& hit);

// The frame when the topmost media clip lets what is under it show (see-through, keyed, or a
// transition running on a lane below): the rest drawn first, the clip's picture over it.
// None when that is not the case.
std::optional<scene::FrameScene> covering_clip_scene(const FrameProject& project, Time time,
                                                     std::uint32_t width, std::uint32_t height);
std::optional<scene::FrameScene> covering_clip_scene(
    const qm_core::model::project::Project& project, Time time, std::uint32_t width,
    std::uint32_t height);

// The frame as `scene_at` gives it before the clip effects and privacy finds go in: what the
// two sides of a transition are built from, so their effects go in once, at the end.
scene::FrameScene scene_without_effects(const FrameProject& project, Time time, std::uint32_t width,
                                        std::uint32_t height);

}  // namespace qm_engine::transitions
