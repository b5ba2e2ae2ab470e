/*
 * Looks up effect definitions by id and builds the change that adds or replaces one.
 */
#include "commands/transition/project_effects.hpp"

#include <optional>
#include <utility>

#include "logic/effect_check.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::transition {

using model::project::ProjectEffect;

// A linear search; the pointer belongs to the project and is good only while that entry stands.
const ProjectEffect* find_effect(const Project& project, const EffectId& id) {
  for (const auto& held : project.effects)
    if (held->id == id) return held.get();
  return nullptr;
}

Result add_effect(const Project& project, const ProjectEffect& effect) {
  // Checked before the lookup, so a record that fails is refused even when an equal one is stored.
  if (auto ok = logic::check_transition_effect(effect); !ok)
    return std::unexpected(std::move(ok.error()));
  edit::ChangeList changes;
  const ProjectEffect* stored = find_effect(project, effect.id);
  if (stored && *stored == effect) return changes;
  edit::push_clip_effect_change(changes, stored ? std::optional(*stored) : std::nullopt, effect);
  return changes;
}

}  // namespace qm_core::commands::transition
