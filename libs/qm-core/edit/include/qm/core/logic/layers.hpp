// Layer rigging and mattes: which clips may move with which parent, the parent links
// themselves, and the layer a matte takes its shape from when none is named.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/model/project/world_transform.hpp"

namespace qm_core::logic {

// A new parent may have at most this many ancestors above it.
inline constexpr std::size_t max_parent_ancestors = model::project::most_parents_above - 1;
inline constexpr std::size_t max_layer_masks = 32;

// Refuses (Invalid "that would make a loop: ...") linking any of `clip_ids` to `parent` when the
// parent's chain, as it stands, reaches that clip or needs a 33rd look-up. The walk is bounded,
// so a cycle already in the timeline is refused, never followed forever. "no clip <id>" when
// the parent is missing.
std::expected<void, edit::CoreError> check_parent_links(const model::timeline::Timeline& timeline,
                                                        std::span<const ClipId> clip_ids,
                                                        const ClipId& parent);

// Sets (or, with none, clears) the parent of every listed clip: "clip_ids must list at least
// one item" for an empty list; each clip found for editing; unchanged clips give no change.
std::expected<edit::ChangeList, edit::CoreError> set_clip_parents(
    const model::timeline::Timeline& timeline, std::span<const ClipId> clip_ids,
    const std::optional<ClipId>& parent);

// Whether the clip can carry masks: a picture, a colour, shape or picture layer, or video.
bool can_carry_masks(const model::clip::Clip& clip);

// A layer that may take a track matte or serve as one: off the recording and sound tracks, with
// no content (media) or text, a shape, a picture, code or a generator.
bool is_picture_layer(const model::clip::Clip& clip);

// The layer above the clip in the stacking order that a matte takes its shape from: the
// lowest stacked overlapping graphic layer without a matte of its own; on one lane the longest
// overlap, then list order. None when there is no such layer.
std::optional<ClipId> matte_source_above(const model::timeline::Timeline& timeline,
                                         const model::clip::Clip& clip);

// Invalid "no layer above this one plays at the same time: add one (or give `source`)".
edit::CoreError no_matte_source_error();

}  // namespace qm_core::logic
