// A clip's loop flags, as the appliers that take them set them.
#pragma once

#include <optional>
#include <span>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"

namespace qm_core::commands::clip {

// Sets `looped` and `play_once` (at most one ends up true; `play_once` wins). A clip that then
// neither loops nor plays once and is longer than what its media has left after its in-point
// is cut back to that length.
void set_loop_flags(std::span<const model::media::MediaRef> media, model::clip::Clip& clip,
                    std::optional<bool> looped, std::optional<bool> play_once);

}  // namespace qm_core::commands::clip
