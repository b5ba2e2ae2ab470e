// Small helpers of several appliers: a clip's loop flags, and replacing one text throughout a
// JSON value.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"

namespace qm_core::commands::clip {

// Sets `looped` and `play_once` (at most one ends up true; `play_once` wins). A clip that then
// neither loops nor plays once and is longer than what its media has left after its in-point
// is cut back to that length.
void set_loop_flags(std::span<const model::media::MediaRef> media, model::clip::Clip& clip,
                    std::optional<bool> looped, std::optional<bool> play_once);

// Strings equal to `from`, at the top or inside arrays (at any depth), become `to`; objects and
// what they hold are left as they are.
void json_replace_text(nlohmann::json& value, std::string_view from, std::string_view to);

}  // namespace qm_core::commands::clip
