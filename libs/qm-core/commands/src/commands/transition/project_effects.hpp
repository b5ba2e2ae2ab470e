// The project's effect definitions as the transition and clip-effect commands find and add them.
#pragma once

#include "commands/body.hpp"
#include "qm/core/model/project/effects.hpp"

namespace qm_core::commands::transition {

// The stored definition with this id, or none.
const model::project::ProjectEffect* find_effect(const Project& project, const EffectId& id);

// Adds the record, or replaces the stored one with the same id; nothing when they are equal.
Result add_effect(const Project& project, const model::project::ProjectEffect& effect);

}  // namespace qm_core::commands::transition
