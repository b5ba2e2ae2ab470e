/*
 * Works out the changes that set, update or remove the Retouch effect on the listed clips. run
 * looks up the built-in definition and set_retouch does the rest on copies of the clips, so the
 * project is not touched. A strength of 0 means off and takes the effect away; anything above
 * keeps one entry up to date or adds it.
 */
#include "commands/clip/retouch_body.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "logic/effect_lookup.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::clip_effects {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ControlSetting;
using model::clip_effect::ClipEffect;
using model::project::ProjectEffect;

// Used when neither the request nor the clip's present entry gives a value.
constexpr float first_tone = 0.5f;
constexpr float first_eyes = 0.0f;

// 0–1 and a number; −0 counts as 0.
bool unit(float v) { return v >= 0.0f && v <= 1.0f; }

// None both for a missing entry and for an entry without that control, so the caller can fall
// through to the default.
std::optional<float> control_of(const ClipEffect* entry, std::string_view id) {
  if (!entry) return std::nullopt;
  for (const ControlSetting& c : entry->controls)
    if (c.id == id) return c.value;
  return std::nullopt;
}

ControlSetting control(std::string id, float value) {
  return ControlSetting{std::move(id), value, {}};
}

}  // namespace

Result set_retouch(const Project& project, const ClipSetRetouch& args,
                   const ProjectEffect* retouch) {
  if (args.clip_ids.empty()) return std::unexpected(CoreError::invalid("give at least one clip"));
  // NaN fails both comparisons in unit, so it is refused here as well.
  if (!unit(args.strength) || (args.tone && !unit(*args.tone)) || (args.eyes && !unit(*args.eyes)))
    return std::unexpected(CoreError::invalid("strength, tone and eyes must be 0–1"));
  if (!retouch) return std::unexpected(CoreError::invalid("Retouch isn't in this build"));

  const bool on = args.strength > 0.0f;
  edit::ChangeList changes;
  const bool in_project = std::any_of(project.effects.begin(), project.effects.end(),
                                      [&](const auto& e) { return e->id == retouch->id; });
  // The definition goes in ahead of the clip changes because the clips refer to it by id. It is
  // added only when the effect is turned on and the project lacks it.
  if (on && !in_project) edit::push_clip_effect_change(changes, std::nullopt, *retouch);

  for (const ClipId& id : args.clip_ids) {
    const Clip* clip = project.timeline.find_clip(id);
    if (!clip) return std::unexpected(CoreError::not_found("clip", id));
    if (!clip->media_id) return std::unexpected(CoreError::invalid("Retouch goes on a video"));

    Clip after = *clip;
    auto is_retouch = [&](const ClipEffect& e) { return e.effect == retouch->id; };
    auto entry = std::find_if(after.effects.begin(), after.effects.end(), is_retouch);
    const ClipEffect* existing = entry == after.effects.end() ? nullptr : &*entry;
    // For tone and eyes a given value wins, then the clip's present one, then the default: a clip
    // at tone 0.8 keeps 0.8 when only strength is sent.
    std::vector<ControlSetting> controls{
        control("strength", args.strength),
        control(
            "tone",
            args.tone.or_else([&] { return control_of(existing, "tone"); }).value_or(first_tone)),
        control(
            "eyes",
            args.eyes.or_else([&] { return control_of(existing, "eyes"); }).value_or(first_eyes)),
    };
    if (existing && on) {
      entry->controls = std::move(controls);
    } else if (existing) {
      std::erase_if(after.effects, is_retouch);
    } else if (on) {
      ClipEffect added;
      added.effect = retouch->id;
      added.controls = std::move(controls);
      after.effects.push_back(std::move(added));
    }
    // Turning off a clip that has no Retouch, or sending the same values again, records nothing.
    if (!(after == *clip)) edit::push_clip_changed(changes, *clip, std::move(after));
  }
  return changes;
}

Result run(const Project& project, const ClipSetRetouch& args) {
  return set_retouch(project, args, logic::clip_effect::builtin("retouch"));
}

}  // namespace qm_core::commands::clip::clip_effects
