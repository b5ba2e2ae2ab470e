/*
 * Adds, edits and removes clip effects, which share their stored form and their editing code with
 * transitions. The commands here only guard the kind: an add looks at the record it is given,
 * while edit and remove look up the stored one through `require_clip_effect`. The work is then
 * handed to the shared add, edit and remove bodies.
 */
#include "commands/body.hpp"
#include "qm/core/commands/transition/clip_effect.hpp"
#include "qm/core/commands/transition/transition_effect_edit.hpp"
#include "qm/core/commands/transition/transition_effect_remove.hpp"
#include <expected>
#include <utility>

#include "commands/transition/project_effects.hpp"

namespace qm_core::commands::transition {

namespace {

using edit::CoreError;
using model::clip_effect::EffectKind;
using model::project::ProjectEffect;

constexpr const char* transition_here = "this is a transition: use the transition_effect commands";

// The clip-effect commands refuse a transition before they look further.
std::expected<void, CoreError> require_clip_effect(const Project& project, const EffectId& id) {
  const ProjectEffect* stored = find_effect(project, id);
  if (!stored) return std::unexpected(CoreError::not_found("effect", id));
  // A wrong kind gets its own message, apart from an unknown id, so the caller learns which
  // commands to use.
  if (stored->kind != EffectKind::clip) return std::unexpected(CoreError::invalid(transition_here));
  return {};
}

}  // namespace

namespace clip_effect {
Result run(const Project& project, const ClipEffectAdd& args) {
  if (args.effect.kind == EffectKind::transition)
    return std::unexpected(
        CoreError::invalid("this is a transition: add it with transition_effect_add"));
  return add_effect(project, args.effect);
}

Result run(const Project& project, const ClipEffectEdit& args) {
  // The guard must come first, because the shared edit body accepts either kind and only refuses a
  // change from one to the other.
  if (auto ok = require_clip_effect(project, args.effect); !ok)
    return std::unexpected(std::move(ok.error()));
  return transition_effect_edit::run(
      project, transition_effect_edit::TransitionEffectEdit{args.effect, args.ops});
}

Result run(const Project& project, const ClipEffectRemove& args) {
  if (auto ok = require_clip_effect(project, args.effect_id); !ok)
    return std::unexpected(std::move(ok.error()));
  return transition_effect_remove::run(
      project, transition_effect_remove::TransitionEffectRemove{args.effect_id});
}
}  // namespace clip_effect

}  // namespace qm_core::commands::transition
