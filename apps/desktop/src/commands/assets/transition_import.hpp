// Transition effects from `.qmtransition` packages: their footage copied into the open
// project's package and the definition, checked, handed to the page, which adds it with the
// edit command `transition_effect_add`.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result transition_effect_import(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_TRANSITION_IMPORT_BODIES \
  {"transition_effect_import", &::qm_desktop::commands::transition_effect_import},
