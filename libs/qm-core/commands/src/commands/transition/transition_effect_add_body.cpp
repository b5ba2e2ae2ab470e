/*
 * Adds a transition definition through the shared `add_effect`, after refusing a record whose kind
 * is a clip effect, so that each kind comes in through its own add command.
 */
#include "commands/body.hpp"
#include "qm/core/commands/transition/transition_effect_add.hpp"

#include "commands/transition/project_effects.hpp"

namespace qm_core::commands::transition {

namespace {

using edit::CoreError;
using model::clip_effect::EffectKind;

}  // namespace

namespace transition_effect_add {
Result run(const Project& project, const TransitionEffectAdd& args) {
  if (args.effect.kind == EffectKind::clip)
    return std::unexpected(
        CoreError::invalid("this is a clip effect: add it with clip_effect_add"));
  return add_effect(project, args.effect);
}
}  // namespace transition_effect_add

}  // namespace qm_core::commands::transition
