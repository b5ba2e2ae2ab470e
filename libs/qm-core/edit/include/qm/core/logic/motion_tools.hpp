// Graphic-layer motion tools: the repeater's checks and changes, and the step order of a
// staggered animation.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "qm/core/commands/clip/motion_tools.hpp"
#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/text_motion.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_core::logic {

// Each item's step (0 to n − 1, each once) for a staggered animation; `random` is a seeded
// shuffle that gives the same order for the same seed.
std::vector<std::uint32_t> stagger_ranks(std::size_t n, model::clip::StaggerOrder order,
                                         std::uint32_t seed);

// Text, shapes, pictures, code or generators, off the recording and sound tracks.
bool is_graphic_layer(const model::clip::Clip& clip);

// Writes the given repeater fields over each clip's repeater (or a new one), or with `remove`
// takes it off with its six repeater keyframe properties. "clip_ids must list at least one
// item"; each clip found for editing; unchanged clips give no change.
std::expected<edit::ChangeList, edit::CoreError> apply_repeater(
    const model::timeline::Timeline& timeline, std::span<const ClipId> clip_ids,
    const commands::clip::motion_tools::RepeaterSet& set);

}  // namespace qm_core::logic
