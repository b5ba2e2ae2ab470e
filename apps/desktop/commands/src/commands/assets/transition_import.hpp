// Transition effects from `.qmtransition` packages: their footage copied into the open
// project's package and the definition, checked, handed to the page, which adds it with the
// edit command `transition_effect_add`; and an effect's preview, a strip of small frames.
#pragma once

#include "commands/bodies.hpp"
#include "services/forward.hpp"

namespace qm_desktop::commands {

// What the area's bodies reach: the open project, and the call.
struct TransitionImportContext : CallArgs {
  state::AppState& state;
  static TransitionImportContext from(Context& c);
};

Result transition_effect_import(TransitionImportContext& c);
// The JPEG strip of 12 frames of 192 x 108 side by side, from the project's effect `id` or the
// package at `path`, with `variant` applied; answers the strip's path in "effect-previews".
Result transition_effect_preview(TransitionImportContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_TRANSITION_IMPORT_BODIES                                                 \
  {"transition_effect_import",                                                              \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::transition_effect_import>}, \
      {"transition_effect_preview",                                                         \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::transition_effect_preview>},
