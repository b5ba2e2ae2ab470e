// Command bodies of this module (see body.hpp): focus layers, blur ramps and shape trims;
// emoji clips; line stickers and Film layers.
#pragma once

#include <span>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_blur_ramp.hpp"
#include "qm/core/commands/clip/emoji_layer.hpp"
#include "qm/core/commands/clip/film_layer.hpp"
#include "qm/core/commands/clip/focus_layer.hpp"
#include "qm/core/commands/clip/path_anim.hpp"
#include "qm/core/commands/clip/sticker_layer.hpp"

namespace qm_core::logic {
struct CodeLibrary;
struct EmojiEntry;
struct LineDesign;
}  // namespace qm_core::logic

namespace qm_core::commands::clip::emoji_layer {

// `clip_add_emoji` over the given emoji catalogue and code-layer library.
Result add_emoji(const Project& project, const ClipAddEmoji& args,
                 std::span<const logic::EmojiEntry> catalogue, const logic::CodeLibrary& library);
}  // namespace qm_core::commands::clip::emoji_layer

namespace qm_core::commands::clip::sticker_layer {
// `clip_add_line` over the given line designs.
Result add_line(const Project& project, const ClipAddLine& args,
                std::span<const logic::LineDesign> lines);
}  // namespace qm_core::commands::clip::sticker_layer

