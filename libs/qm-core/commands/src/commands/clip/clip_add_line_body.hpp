// The line sticker body over given line designs (the command reads the built-in ones).
#pragma once

#include <span>

#include "commands/body.hpp"
#include "qm/core/commands/clip/sticker_layer.hpp"

namespace qm_core::logic {
struct LineDesign;
}  // namespace qm_core::logic

namespace qm_core::commands::clip::sticker_layer {

// `clip_add_line` over the given line designs.
Result add_line(const Project& project, const ClipAddLine& args,
                std::span<const logic::LineDesign> lines);

}  // namespace qm_core::commands::clip::sticker_layer
