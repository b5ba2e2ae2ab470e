// Command bodies of this module (see body.hpp): code layers made and changed.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/clip/code_layer.hpp"

namespace qm_core::logic {
struct CodeLibrary;
}

namespace qm_core::commands::clip::code_layer {

// `clip_add_code` with the presets and pages of `library` in place of the built-in ones.
Result add_code(const Project& project, const ClipAddCode& args, const logic::CodeLibrary& library);
}  // namespace qm_core::commands::clip::code_layer
