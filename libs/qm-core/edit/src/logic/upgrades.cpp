/*
 * Rewrites older project data into its newer form, in place: a transparent backdrop becomes a
 * background colour, effect layers aimed at a clip become effects on that clip, and old focus
 * values or a blur ramp become a Focus. Each upgrade reports whether it changed something, and
 * upgrade_project runs the three in turn and joins their answers. Data that the new form is not
 * given for is left as it was.
 */
#include "qm/core/logic/upgrades.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

#include "logic/film_layers.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::upgrades {

namespace {

using model::animation::AnimProp;
using model::blur_ramp::BlurRampDirection;
using model::clip::Clip;
using model::clip_effect::EffectSpan;
using model::focus::Focus;
using model::focus::FocusShape;
using model::focus::FocusSpot;

const Clip* clip_with_id(std::span<const Clip> clips, const ClipId& id) {
  const auto it = std::ranges::find(clips, id, &Clip::id);
  return it == clips.end() ? nullptr : &*it;
}

bool has_key_of(const Clip& clip, AnimProp property) {
  return std::ranges::any_of(clip.keyframes, [&](const auto& k) { return k.property == property; });
}

// The lens Focus of the transform's old focus amount and point.
Focus lens_from_transform(const model::clip::Transform& t) {
  Focus f;
  f.shape = FocusShape::Lens;
  f.blur = t.focus;
  f.sharp = 0;
  f.softness = 0.4f;
  f.angle = 0;
  f.x = t.focus_x;
  f.y = t.focus_y;
  f.smoothing = 0.5f;
  f.start = 0;
  f.end = 1;
  f.falloff = model::blur_ramp::BlurRampFalloff::Linear;
  f.follow = model::focus::FocusFollow::Off;
  f.spot = FocusSpot::Round;
  f.look = model::focus::FocusLook::Clean;
  return f;
}

// Gives the clip a Focus in place of its old focus values; false when it keeps them.
bool upgrade_clip_focus(Clip& clip) {
  auto& t = clip.transform;
  // A keyed focus counts even when the plain amount is 0.
  if (t.focus > 0 || has_key_of(clip, AnimProp::Focus)) {
    // With both an old focus and a blur ramp, the clip keeps the two as they are.
    if (clip.blur_ramp) return false;
    clip.focus = lens_from_transform(t);
    // Clearing the amount keeps a second run from reading it as an old focus again.
    t.focus = 0;
    t.focus_x = 0.5f;
    t.focus_y = 0.5f;
    return true;
  }
  if (!clip.blur_ramp) return false;
  const auto& ramp = *clip.blur_ramp;
  // An outwards ramp that has outwards keys, or that starts after its end, stays a ramp.
  if (ramp.direction == BlurRampDirection::Outwards &&
      (logic::has_outwards_keys(clip) || ramp.start > ramp.end))
    return false;
  clip.focus = logic::focus_from_ramp(ramp, std::nullopt);
  clip.blur_ramp.reset();
  return true;
}

}  // namespace

std::vector<LabEffectEntry> lab_effect_entries(std::span<const Clip> clips) {
  std::vector<LabEffectEntry> out;
  for (const Clip& c : clips) {
    if (!c.content) continue;
    const auto* layer = std::get_if<model::clip::ClipContent::LabEffect>(&*c.content);
    if (!layer) continue;
    LabEffectEntry e;
    e.effect.effect = layer->effect;
    e.effect.variant = layer->variant;
    e.effect.controls = layer->controls;
    // The layer's opacity becomes the effect's strength, held to 0–1.
    e.effect.amount = std::clamp(c.transform.opacity, 0.0f, 1.0f);
    e.effect.span = EffectSpan::Length;
    e.effect.length = c.duration;
    e.layer = c.id;
    if (const ClipId* target = layer->target.clip_id()) e.target = *target;
    out.push_back(std::move(e));
  }
  return out;
}

bool upgrade_transparent_backdrop(model::project::Project& project) {
  if (!project.backdrop ||
      !std::holds_alternative<model::project::Backdrop::Transparent>(*project.backdrop))
    return false;
  project.backdrop.reset();
  // This views the string that is replaced below; the call has finished reading it before the
  // assignment happens.
  const std::optional<std::string_view> old =
      project.background ? std::optional<std::string_view>(*project.background) : std::nullopt;
  project.background = model::transparent_hex(old);
  return true;
}

bool upgrade_effect_layers(model::timeline::Timeline& timeline) {
  // The entries are copies, so the clips can be changed while they are walked.
  const auto entries = lab_effect_entries(timeline.clips);
  std::vector<ClipId> leaving;
  for (const LabEffectEntry& entry : entries) {
    // A layer over everything below it is still drawn as a layer: it stays.
    if (!entry.target) continue;
    // Noted before the target is looked up, so a layer whose target is not in the timeline leaves
    // as well.
    leaving.push_back(entry.layer);
    const Clip* layer = clip_with_id(timeline.clips, entry.layer);
    const auto target = std::ranges::find(timeline.clips, *entry.target, &Clip::id);
    if (target == timeline.clips.end()) continue;
    model::clip_effect::ClipEffect effect = entry.effect;
    if (layer) {
      // Turns timeline time into time within the target: a layer at 5 s on a target at 2 s starts
      // at 3 s, and one that starts before its target gets 0.
      effect.at = std::max(time::saturating_sub(layer->start, target->start), Time{});
      // A layer of 6 s over a target of 4 s, both starting together, covers it fully and becomes a
      // whole-clip effect without a start.
      if (*effect.at == Time{} && effect.length && *effect.length >= target->duration) {
        effect.span = EffectSpan::Whole;
        effect.at.reset();
      }
    }
    // Only the effect itself is compared, not its variant or controls. The one already on the
    // target wins, so of two layers with the same effect the first in clip order is taken.
    const bool held = std::ranges::any_of(target->effects,
                                          [&](const auto& e) { return e.effect == effect.effect; });
    if (!held) target->effects.push_back(std::move(effect));
  }
  // Erasing waits until the loop is done, because `layer` and `target` point into the same vector.
  std::erase_if(timeline.clips,
                [&](const Clip& c) { return std::ranges::find(leaving, c.id) != leaving.end(); });
  return !leaving.empty();
}

bool upgrade_focus_from_blur_ramp(model::timeline::Timeline& timeline) {
  bool any = false;
  for (Clip& clip : timeline.clips)
    if (!clip.focus && upgrade_clip_focus(clip)) any = true;
  return any;
}

bool upgrade_project(model::project::Project& project) {
  bool changed = upgrade_transparent_backdrop(project);
  // The call stands before `|| changed` so that it runs even when an earlier step has already
  // changed something.
  changed = upgrade_effect_layers(project.timeline) || changed;
  changed = upgrade_focus_from_blur_ramp(project.timeline) || changed;
  return changed;
}

}  // namespace qm_core::upgrades
