/*
 * Adds, changes and clears effects on clips. Each command copies the stored clip, edits the copy
 * and records the pair as one change, so the stored clip still shows the state before. Entries are
 * checked against the project's effects and the clip's length before the change is recorded.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_effects.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "logic/effect_lookup.hpp"
#include "logic/listed_clips.hpp"
#include "qm/core/model/clip_effect/settings.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip_effect::ClipEffect;

// The first entry of the clip's effects for `effect`, or null.
ClipEffect* entry_for(Clip& clip, const EffectId& effect) {
  // The pointer leads into the clip's own vector, so it must not be used after entries are added
  // or removed or the clip is moved from.
  const auto found = std::find_if(clip.effects.begin(), clip.effects.end(),
                                  [&](const ClipEffect& e) { return e.effect == effect; });
  return found == clip.effects.end() ? nullptr : &*found;
}

CoreError not_on_clip() { return CoreError::invalid("that effect isn't on that clip"); }

// The checks every entry passes: the effect and its version, its values, a heavy effect's run.
std::expected<void, CoreError> check_entry(const Project& project, const ClipEffect& entry,
                                           Time clip_duration) {
  // The lookup comes first because the length check at the end needs the effect it finds.
  auto effect = logic::lookup_clip_effect(project.effects, entry.effect, entry.variant);
  if (!effect) return std::unexpected(std::move(effect.error()));
  if (auto ok = entry.check(); !ok) return ok;
  return logic::check_heavy_effect_length(**effect, entry, clip_duration);
}

}  // namespace

namespace clip_effects {

Result run(const Project& project, const ClipEffectApply& args) {
  if (args.clip_ids.empty()) return std::unexpected(CoreError::invalid("give at least one clip"));
  auto found = logic::lookup_clip_effect(project.effects, args.effect, args.variant.value_or(0));
  if (!found) return std::unexpected(std::move(found.error()));
  const model::project::ProjectEffect& effect = **found;
  // Stands in for an effect without clip settings. Both choices are lasting objects, so the
  // reference below stays valid without a copy.
  static const model::clip_effect::ClipEffectSettings default_settings;
  const auto& settings = effect.clip ? *effect.clip : default_settings;

  // One entry is built for all listed clips; only the checks that depend on a clip are left for
  // the loop.
  ClipEffect entry;
  entry.effect = effect.id;
  entry.variant = args.variant.value_or(0);
  // Without a span in the call, the effect's own setting decides.
  entry.span = args.span.value_or(settings.span);
  entry.length = args.length;
  entry.at = args.at;
  entry.amount = args.amount.value_or(1);
  entry.controls = args.controls.value_or(std::vector<model::clip::ControlSetting>{});

  edit::ChangeList out;
  for (const ClipId& id : args.clip_ids) {
    auto clip = project.timeline.require_clip(id);
    // A failure at any clip drops the changes gathered for the earlier ones, so the effect reaches
    // all listed clips or none.
    if (!clip) return std::unexpected(std::move(clip.error()));
    const Clip& stored = **clip;
    if (!stored.media_id)
      return std::unexpected(CoreError::invalid("a clip effect goes on a video or a picture"));
    // Only the effect id is compared, so another variant of an effect already there is refused as
    // well.
    if (std::any_of(stored.effects.begin(), stored.effects.end(),
                    [&](const ClipEffect& e) { return e.effect == effect.id; }))
      return std::unexpected(CoreError::invalid(effect.name + " is already on that clip"));
    if (auto ok = entry.check(); !ok) return std::unexpected(std::move(ok.error()));
    // Depends on the clip's duration, so the same entry may pass on one clip and fail on the next.
    if (auto ok = logic::check_heavy_effect_length(effect, entry, stored.duration); !ok)
      return std::unexpected(std::move(ok.error()));
    Clip after = stored;
    after.effects.push_back(entry);
    edit::push_clip_changed(out, stored, std::move(after));
  }
  return out;
}

Result run(const Project& project, const ClipEffectUpdate& args) {
  auto clip = project.timeline.require_clip(args.clip_id);
  if (!clip) return std::unexpected(std::move(clip.error()));
  const Clip& stored = **clip;
  Clip after = stored;
  // Searched in the copy, since the edits below write through this pointer.
  ClipEffect* entry = entry_for(after, args.effect);
  if (!entry) return std::unexpected(not_on_clip());
  if (args.variant) entry->variant = *args.variant;
  if (args.span) entry->span = *args.span;
  // An absent value means "leave as it is", so this command can replace a length or a start but
  // not take one away.
  if (args.length) entry->length = args.length;
  if (args.at) entry->at = args.at;
  if (args.amount) entry->amount = *args.amount;
  if (args.controls) entry->controls = *args.controls;
  // The whole entry is checked again, as a new variant or span may not suit the values that were
  // kept. This must happen before the copy is moved away, because entry points into it.
  if (auto ok = check_entry(project, *entry, stored.duration); !ok)
    return std::unexpected(std::move(ok.error()));
  edit::ChangeList out;
  edit::push_clip_changed(out, stored, std::move(after));
  return out;
}

Result run(const Project& project, const ClipEffectClear& args) {
  auto clip = project.timeline.require_clip(args.clip_id);
  if (!clip) return std::unexpected(std::move(clip.error()));
  const Clip& stored = **clip;
  Clip after = stored;
  if (args.effect) {
    // Naming an effect the clip lacks is an error, while clearing everything on a clip without
    // effects is not.
    if (!entry_for(after, *args.effect)) return std::unexpected(not_on_clip());
    // Drops every entry of that effect, not just the first one that entry_for finds.
    std::erase_if(after.effects, [&](const ClipEffect& e) { return e.effect == *args.effect; });
  } else {
    after.effects.clear();
  }
  edit::ChangeList out;
  edit::push_clip_changed(out, stored, std::move(after));
  return out;
}

}  // namespace clip_effects

}  // namespace qm_core::commands::clip
