/*
 * Edits a stored effect definition, transition or clip effect, by applying small operations to its
 * JSON form. The record is written to a tree, changed there, read back and checked as a whole
 * before one change with the old and new record is made. The clip-effect edit command also ends up
 * here.
 */
#include "commands/body.hpp"
#include "qm/core/commands/transition/transition_effect_edit.hpp"
#include <cstddef>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "commands/transition/project_effects.hpp"
#include "logic/effect_check.hpp"
#include "logic/json_pointer_edit.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::commands::transition {

namespace {

using edit::CoreError;
using model::project::ProjectEffect;

constexpr std::size_t max_edit_ops = 256;

Result edit_effect(const Project& project, const EffectId& id,
                   const std::vector<transition_effect_edit::EffectEditOp>& ops) {
  const ProjectEffect* stored = find_effect(project, id);
  if (!stored) return std::unexpected(CoreError::not_found("effect", id));
  if (ops.size() > max_edit_ops)
    return std::unexpected(
        CoreError::out_of_range("ops", std::size_t{0}, max_edit_ops, ops.size()));

  // The operations work on a separate tree, so one that fails midway leaves the stored record
  // untouched.
  nlohmann::json form = rec::to_tree(*stored);
  for (const auto& op : ops)
    if (auto ok = logic::apply_effect_op(form, op); !ok)
      return std::unexpected(std::move(ok.error()));

  auto read = rec::from_tree<ProjectEffect>(std::move(form));
  if (!read) return std::unexpected(CoreError::invalid(std::move(read.error().message)));
  ProjectEffect edited = std::move(*read);
  // Compared after reading back, so it holds whatever the operations did to the tree.
  if (edited.id != stored->id)
    return std::unexpected(CoreError::invalid("an edit can't change the effect's id"));
  if (edited.kind != stored->kind)
    return std::unexpected(
        CoreError::invalid("an edit can't turn a transition into a clip effect or back"));
  if (auto ok = logic::check_transition_effect(edited); !ok)
    return std::unexpected(std::move(ok.error()));
  // Set before the comparison: operations that alter nothing still give a change if the stored
  // record wasn't marked yet, and an empty list if it was.
  edited.edited = true;

  edit::ChangeList changes;
  if (edited == *stored) return changes;
  edit::push_clip_effect_change(changes, *stored, std::move(edited));
  return changes;
}

}  // namespace

namespace transition_effect_edit {
Result run(const Project& project, const TransitionEffectEdit& args) {
  return edit_effect(project, args.effect, args.ops);
}
}  // namespace transition_effect_edit

}  // namespace qm_core::commands::transition
