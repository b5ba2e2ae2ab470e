// Emoji layer bodies over a given emoji catalogue and code-layer library (the commands read the
// built-in ones).
#pragma once

#include <span>

#include "commands/body.hpp"
#include "qm/core/commands/clip/emoji_layer.hpp"

namespace qm_core::logic {
struct CodeLibrary;
struct EmojiEntry;
}  // namespace qm_core::logic

namespace qm_core::commands::clip::emoji_layer {

// `clip_add_emoji` over the given emoji catalogue and code-layer library.
Result add_emoji(const Project& project, const ClipAddEmoji& args,
                 std::span<const logic::EmojiEntry> catalogue, const logic::CodeLibrary& library);
// `clip_set_emoji` over the given emoji catalogue and code-layer library.
Result set_emoji(const Project& project, const ClipSetEmoji& args,
                 std::span<const logic::EmojiEntry> catalogue, const logic::CodeLibrary& library);

}  // namespace qm_core::commands::clip::emoji_layer
