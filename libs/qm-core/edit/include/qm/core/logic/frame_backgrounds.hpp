// The painted frames of auto layout levels at render time: the scene asks for a project copy in
// which each painted frame on screen at a moment is a rectangle behind its level's layers.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// The frames painted at one moment, as shape clips, and the lane stack with their lanes in it.
struct FrameBackgrounds {
  std::vector<model::clip::Clip> clips;
  std::vector<model::timeline::LaneKey> stack;
};

// Whether any of the clips is in a level that paints its frame.
bool paints_frames(std::span<const model::clip::Clip> clips);

// The painted frames of `clips` at `at`, stacked by `order` (the visual lanes bottom first);
// none when no frame is on screen.
std::optional<FrameBackgrounds> frame_backgrounds(const model::project::Project& project,
                                                  std::span<const model::clip::Clip> clips,
                                                  std::span<const model::timeline::LaneKey> order,
                                                  Time at);

// None when no level paints its frame; the copy is for that one moment and is never saved.
std::optional<model::project::Project> frame_background_clips(
    const model::project::Project& project, Time at);

}  // namespace qm_core::logic
