/*
 * Removes an effect definition together with its uses on the timeline, so that no clip is left
 * pointing at a missing effect. One pass over the clips collects the changes, and the definition's
 * own removal is added last. The clip-effect remove command uses this path too.
 */
#include "commands/body.hpp"
#include "qm/core/commands/transition/transition_effect_remove.hpp"
#include <optional>
#include <utility>
#include <variant>

#include "commands/transition/project_effects.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::transition {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::project::ProjectEffect;

bool plays_as_layer(const Clip& clip, const EffectId& id) {
  if (!clip.content) return false;
  // Gives null when the clip holds another kind of content, so those clips never match.
  const auto* layer = std::get_if<model::clip::LabEffectContent>(&*clip.content);
  return layer && layer->effect == id;
}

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
    const bool layer = plays_as_layer(clip, id);
    if (!layer && !plays_at_cut(clip, id)) continue;
    // Only lanes with a clip that plays the effect are asked. Returning here discards the changes
    // collected so far, so nothing is half removed.
    if (project.timeline.lane_locked(clip.track, clip.lane_index))
      return std::unexpected(CoreError::lane_locked(clip.track, clip.lane_index));
    // Being a layer wins: such a clip is removed whole, even if its own cut plays the effect as
    // well.
    if (layer) {
      edit::push_clip_removed(changes, clip);
    } else {
      Clip after = clip;
      after.transition_in.reset();
      edit::push_clip_changed(changes, clip, std::move(after));
    }
  }
  edit::push_clip_effect_change(changes, *stored, std::nullopt);
  return changes;
}

}  // namespace

namespace transition_effect_remove {
Result run(const Project& project, const TransitionEffectRemove& args) {
  return remove_effect(project, args.effect_id);
}
}  // namespace transition_effect_remove

}  // namespace qm_core::commands::transition
