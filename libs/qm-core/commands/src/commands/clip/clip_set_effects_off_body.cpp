/*
 * Switches effects off or on for listed clips, either through one flag for the whole clip or
 * through the flag of a single effect chosen by index.
 */
#include "qm/core/commands/clip/clip_set_effects_off.hpp"

#include <string>

#include "commands/body.hpp"
#include "commands/clip/listed_clips.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

using edit::CoreError;
using model::clip::Clip;

namespace clip_set_effects_off {

Result run(const Project& project, const ClipSetEffectsOff& args) {
  // Every index is checked before any lane lock, which the modify routine finds.
  if (args.effect)
    for (const ClipId& id : args.clip_ids) {
      const Clip* c = project.timeline.find_clip(id);
      if (!c) return std::unexpected(CoreError::not_found("clip", id));
      // Indexes count from 0, so a clip with two effects takes 0 and 1, and one without effects
      // refuses any index.
      if (args.effect->value >= c->effects.size())
        return std::unexpected(
            CoreError::invalid("that clip has no effect " + std::to_string(args.effect->value)));
    }
  return modify_listed_clips(project, args.clip_ids, [&](Clip& c) {
    // The clip-wide flag leaves each effect's own flag as it was, so clearing it later brings back
    // the earlier mix.
    if (!args.effect)
      c.effects_off = args.off;
    else if (args.effect->value < c.effects.size())
      c.effects[args.effect->value].off = args.off;
  });
}

}  // namespace clip_set_effects_off

}  // namespace qm_core::commands::clip
