/*
 * Adds, edits and removes the effect records a project holds, transitions and clip effects alike.
 * Both kinds go through the same three helpers, which read the project and return a list of
 * changes without applying it. The add commands refuse the other kind by looking at the given
 * record. The clip-effect edit and remove commands look at the stored record's kind, then hand
 * over to the transition commands, so those must go on accepting clip effects.
 */
#include "commands/clip/effect_defs_body.hpp"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "logic/effect_check.hpp"
#include "logic/json_pointer_edit.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::commands::transition {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip_effect::EffectKind;
using model::project::ProjectEffect;

// Counts the ops of one call: 256 pass, 257 are refused.
constexpr std::size_t max_edit_ops = 256;
constexpr const char* transition_here = "this is a transition: use the transition_effect commands";

// The pointer borrows from the project's own record and is good only while that project lives
// unchanged; null means no effect has the id.
const ProjectEffect* find_effect(const Project& project, const EffectId& id) {
  for (const auto& held : project.effects)
    if (held->id == id) return held.get();
  return nullptr;
}

// Adds the record, or replaces the stored one with the same id; nothing when they are equal.
Result add_effect(const Project& project, const ProjectEffect& effect) {
  // Runs for clip effects too, as both add commands end up here, and comes before the comparison
  // with the stored record.
  if (auto ok = logic::check_transition_effect(effect); !ok)
    return std::unexpected(std::move(ok.error()));
  edit::ChangeList changes;
  const ProjectEffect* stored = find_effect(project, effect.id);
  if (stored && *stored == effect) return changes;
  // An empty "before" marks a new record; a stored one marks a replacement.
  edit::push_clip_effect_change(changes, stored ? std::optional(*stored) : std::nullopt, effect);
  return changes;
}

Result edit_effect(const Project& project, const EffectId& id,
                   const std::vector<transition_effect_edit::EffectEditOp>& ops) {
  const ProjectEffect* stored = find_effect(project, id);
  if (!stored) return std::unexpected(CoreError::not_found("effect", id));
  if (ops.size() > max_edit_ops)
    return std::unexpected(
        CoreError::out_of_range("ops", std::size_t{0}, max_edit_ops, ops.size()));

  // The ops work on a JSON tree made from the record, so the stored effect stays as it is and a
  // failing op simply drops the tree.
  nlohmann::json form = rec::to_tree(*stored);
  // Order matters: an op sees the tree as the ops before it left it.
  for (const auto& op : ops)
    if (auto ok = logic::apply_effect_op(form, op); !ok)
      return std::unexpected(std::move(ok.error()));

  // The ops can leave a tree that no longer reads as an effect; that is reported as an invalid
  // edit.
  auto read = rec::from_tree<ProjectEffect>(std::move(form));
  if (!read) return std::unexpected(CoreError::invalid(std::move(read.error().message)));
  ProjectEffect edited = std::move(*read);
  // The ops work on the record's whole tree, so identity and kind are compared with the stored
  // record afterwards. Clips refer to the effect by this id.
  if (edited.id != stored->id)
    return std::unexpected(CoreError::invalid("an edit can't change the effect's id"));
  if (edited.kind != stored->kind)
    return std::unexpected(
        CoreError::invalid("an edit can't turn a transition into a clip effect or back"));
  if (auto ok = logic::check_transition_effect(edited); !ok)
    return std::unexpected(std::move(ok.error()));
  // Set after the tree is read back, so no op can leave a changed record unmarked.
  edited.edited = true;

  edit::ChangeList changes;
  if (edited == *stored) return changes;
  edit::push_clip_effect_change(changes, *stored, std::move(edited));
  return changes;
}

// False for a clip with no content or with content of another type, so any clip can be passed in.
bool plays_as_layer(const Clip& clip, const EffectId& id) {
  if (!clip.content) return false;
  const auto* layer = std::get_if<model::clip::LabEffectContent>(&*clip.content);
  return layer && layer->effect == id;
}

// A cut can have a transition without an effect of its own, hence the middle test before the id is
// read.
bool plays_at_cut(const Clip& clip, const EffectId& id) {
  return clip.transition_in && clip.transition_in->effect && *clip.transition_in->effect == id;
}

// The Effect layers that play the effect go, the cuts that play it become plain cuts, then the
// definition goes; a locked lane refuses the whole removal.
Result remove_effect(const Project& project, const EffectId& id) {
  const ProjectEffect* stored = find_effect(project, id);
  if (!stored) return std::unexpected(CoreError::not_found("effect", id));
  edit::ChangeList changes;
  for (const Clip& clip : project.timeline.clips) {
    // Being a layer is tested first and wins: a clip that matches both ways is removed, not
    // edited.
    const bool layer = plays_as_layer(clip, id);
    if (!layer && !plays_at_cut(clip, id)) continue;
    // Only clips that play the effect get this far, so a locked lane without one doesn't block the
    // removal. Returning here drops the changes gathered so far.
    if (project.timeline.lane_locked(clip.track, clip.lane_index))
      return std::unexpected(CoreError::lane_locked(clip.track, clip.lane_index));
    if (layer) {
      edit::push_clip_removed(changes, clip);
    } else {
      // The clip itself stays; only its incoming transition is cleared on a copy, as the change
      // needs both the old and the new clip.
      Clip after = clip;
      after.transition_in.reset();
      edit::push_clip_changed(changes, clip, std::move(after));
    }
  }
  // Listed last, after the clips that referred to the effect; the empty "after" marks a removal.
  edit::push_clip_effect_change(changes, *stored, std::nullopt);
  return changes;
}

// The clip-effect commands refuse a transition before they look further.
std::expected<void, CoreError> require_clip_effect(const Project& project, const EffectId& id) {
  const ProjectEffect* stored = find_effect(project, id);
  if (!stored) return std::unexpected(CoreError::not_found("effect", id));
  if (stored->kind != EffectKind::clip) return std::unexpected(CoreError::invalid(transition_here));
  return {};
}

}  // namespace

namespace transition_effect_add {
Result run(const Project& project, const TransitionEffectAdd& args) {
  if (args.effect.kind == EffectKind::clip)
    return std::unexpected(
        CoreError::invalid("this is a clip effect: add it with clip_effect_add"));
  return add_effect(project, args.effect);
}
}  // namespace transition_effect_add

namespace transition_effect_edit {
Result run(const Project& project, const TransitionEffectEdit& args) {
  return edit_effect(project, args.effect, args.ops);
}
}  // namespace transition_effect_edit

namespace transition_effect_remove {
Result run(const Project& project, const TransitionEffectRemove& args) {
  return remove_effect(project, args.effect_id);
}
}  // namespace transition_effect_remove

namespace clip_effect {
Result run(const Project& project, const ClipEffectAdd& args) {
  if (args.effect.kind == EffectKind::transition)
    return std::unexpected(
        CoreError::invalid("this is a transition: add it with transition_effect_add"));
  return add_effect(project, args.effect);
}

Result run(const Project& project, const ClipEffectEdit& args) {
  // An unknown id is already reported here as not found, so the command below is reached only with
  // a stored clip effect.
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
