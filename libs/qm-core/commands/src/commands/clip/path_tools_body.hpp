// Command bodies of this module (see body.hpp).
#pragma once

#include <span>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_link.hpp"
#include "qm/core/commands/clip/emoji_layer.hpp"
#include "qm/core/commands/clip/magnifier.hpp"
#include "qm/core/commands/clip/path_anim.hpp"
#include "qm/core/model/clip/clip.hpp"

namespace qm_core::commands::clip {
// The canvas's width over its height, in double precision, as a 32-bit float.
float canvas_aspect(const Project& project);
// The length of a shape layer's outline in px on a 1920×1080 canvas; 0 for any other clip.
float shape_outline_length(const model::clip::Clip& clip);
}  // namespace qm_core::commands::clip

namespace qm_core::logic {
struct EmojiEntry;
struct CodeLibrary;
}  // namespace qm_core::logic

namespace qm_core::commands::clip::emoji_layer {
// `clip_set_emoji` over the given emoji catalogue and code-layer library.
Result set_emoji(const Project& project, const ClipSetEmoji& args,
                 std::span<const logic::EmojiEntry> catalogue, const logic::CodeLibrary& library);
}  // namespace qm_core::commands::clip::emoji_layer
