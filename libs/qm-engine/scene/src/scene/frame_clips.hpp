#pragma once

// Which clips can show at a time, in stacking order, and which one is the framed video: the
// first screen-track recording, or a plain opaque picture that covers the whole canvas.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

struct FrameClips {
  std::vector<const qm_core::model::clip::Clip*> clips;  // visual clips, stacking order
  std::vector<ClipId> followers;  // clips drawn with the framed video that don't hide the canvas
  std::uint32_t pointer_found = 0;
  ClipId pointer_clip;
  std::array<float, 2> pointer{};
  std::optional<ClipId> framed;
  bool operator==(const FrameClips&) const = default;
};

// Shows at the time, on a lane that isn't hidden, and is the multicam angle in force.
bool clip_visible_at(const FrameProject& project, Time time,
                     std::span<const std::pair<qm_core::GroupId, Time>> multicam_starts,
                     const qm_core::model::clip::Clip& clip);

// The multicam group starts of the project's clips.
std::vector<std::pair<qm_core::GroupId, Time>> project_multicam_starts(const FrameProject& project);

// `lane_pos` gives a clip's lane position in the lane stack, SIZE_MAX when it is missing.
FrameClips frame_clips(
    const FrameProject& project, Time time,
    std::span<const std::pair<qm_core::GroupId, Time>> multicam_starts,
    const std::function<std::size_t(const qm_core::model::clip::Clip&)>& lane_pos);

// Draws nothing through itself: full opacity, normal blend, no reveal or device, no
// see-through media, and a scaled box that covers the canvas.
bool hides_canvas(const FrameProject& project, const qm_core::model::clip::Clip& clip,
                  const qm_core::model::clip::AnimatedTransform& pose, Time time);

}  // namespace qm_engine::scene
