/*
 * Adds, changes or removes the transition at the start of a clip. `run` settles on a look, from a
 * kind, from a project effect or from the transition already there, and `next_transition` builds
 * the new value from it. Length, variant and peak are each worked out from the arguments first,
 * then from the old transition, then from a default. The project is only read: the result goes on
 * a copy of the clip, and a change is returned when that copy differs. A call that gives nothing
 * but the clip removes its transition.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_transition.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "qm/core/logic/transitions.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::clip_set_transition {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipTransition;
using model::clip::TrackKind;
using model::clip::TransitionKind;
using model::clip::TransitionSound;
using model::project::ProjectEffect;

// Times here are in microseconds, so an asked length goes from 0.1 s to 3 s and a sound may be
// moved by up to 1 s either way.
constexpr std::int64_t kMinLength = 100000;
constexpr std::int64_t kMaxLength = 3000000;
constexpr std::int64_t kMaxSoundOffset = 1000000;
constexpr float kMinPeak = 2, kMaxPeak = 16, kDefaultPeak = 6;

template <class T>
using Checked = std::expected<T, CoreError>;

std::unexpected<CoreError> refuse(CoreError e) { return std::unexpected(std::move(e)); }

// The pointer leads into the project's own effect and is good only while the project lives.
const ProjectEffect* find_effect(const Project& project, const EffectId& id) {
  for (const auto& e : project.effects)
    if (e->id == id) return e.get();
  return nullptr;
}

// An id the project doesn't know answers false as well, so the caller refuses it with the same
// message as a file of another kind.
bool is_audio_media(const Project& project, const MediaId& id) {
  for (const auto& m : project.media)
    if (m.id == id) return m.kind == model::media::MediaKind::audio;
  return false;
}

bool playing_forwards(const Clip& c) {
  return !c.reverse && c.kind != model::clip::ClipKind::FreezeFrame;
}

// The look asked for, and the effect that plays it; `effect` is null when the id is none or
// names an effect the project no longer has.
struct Look {
  TransitionKind kind{};
  // Kept even when `effect` is null, so that adjusting a transition whose effect is gone doesn't
  // lose the id.
  std::optional<EffectId> effect_id;
  const ProjectEffect* effect = nullptr;
};

// The length asked for wins, then the one the clip already had, then the effect's own. Only when
// all three are absent does the default for the kind apply.
Checked<Time> length_of(const ClipSetTransition& args, const std::optional<ClipTransition>& had,
                        const Look& look) {
  std::optional<Time> asked = args.duration;
  if (!asked && had) asked = had->duration;
  if (!asked && look.effect) asked = look.effect->duration;
  if (!asked) return logic::default_transition_length(look.kind);
  if (asked->us < kMinLength || asked->us > kMaxLength)
    return refuse(CoreError::out_of_range("duration", kMinLength, kMaxLength, asked->us));
  return *asked;
}

// Variants count from 0, and an effect accepts one index more than its list holds: with 3 listed,
// 0 to 3 are valid. An index given in the call must fit, while a remembered one that the new look
// lacks quietly becomes 0.
Checked<std::uint8_t> variant_of(const ClipSetTransition& args,
                                 const std::optional<ClipTransition>& had, const Look& look) {
  const std::size_t count = look.effect ? look.effect->variants.size() + 1
                                        : model::clip::transition_variants(look.kind).size();
  if (args.variant) {
    if (*args.variant >= count)
      return refuse(CoreError::out_of_range("variant", 0, count - 1, *args.variant));
    return *args.variant;
  }
  if (had && had->variant < count) return had->variant;
  return 0;
}

// Looks other than the speed ramp get no peak, so changing to one of them drops the stored value.
// A B-roll clip with nothing before it may have a transition, but not this one, since the ramp
// needs two clips.
Checked<std::optional<float>> peak_of(const ClipSetTransition& args,
                                      const std::optional<ClipTransition>& had, const Look& look,
                                      const Clip& clip, const Clip* before) {
  if (look.kind != TransitionKind::speed_ramp) {
    if (args.peak) return refuse(CoreError::invalid("`peak` is for the speed ramp only"));
    return std::nullopt;
  }
  if (!before) return refuse(CoreError::invalid("a speed ramp goes at a cut between two clips"));
  if (!playing_forwards(*before) || !playing_forwards(clip))
    return refuse(CoreError::invalid(
        "a speed ramp needs both clips playing forwards (not reversed or frozen)"));
  std::optional<float> asked = args.peak;
  if (!asked && had) asked = had->peak;
  if (!asked) return kDefaultPeak;
  // Written as a negated test so that NaN, which fails every comparison, is refused too.
  if (!(*asked >= kMinPeak && *asked <= kMaxPeak))
    return refuse(CoreError::invalid("peak " + edit::number_text(*asked) +
                                     " is out of range: " + edit::number_text(kMinPeak) + "–" +
                                     edit::number_text(kMaxPeak) + "×"));
  return asked;
}

// Fills the sound pick, volume and offset of `next` over what it starts with; answers whether
// a sound was picked (which switches the sound on).
Checked<bool> set_sound(const Project& project, const ClipSetTransition& args,
                        ClipTransition& next) {
  bool picked = false;
  if (args.sound_with) {
    const SoundPick& pick = *args.sound_with;
    if (const auto* builtin = std::get_if<model::clip::BuiltinSound>(&pick)) {
      next.sound_with = TransitionSound::builtin(builtin->index);
      picked = true;
    } else if (const auto* media = std::get_if<MediaId>(&pick)) {
      if (!is_audio_media(project, *media))
        return refuse(CoreError::invalid("a transition's sound is an audio file in the project"));
      next.sound_with = TransitionSound::media(*media);
      picked = true;
    } else {
      // A pick that holds neither kind of sound clears the choice without counting as picked.
      next.sound_with.reset();
    }
  }
  if (args.sound_volume) {
    const float v = *args.sound_volume;
    if (!(v >= 0 && v <= 2)) return refuse(CoreError::invalid("sound_volume goes from 0 to 2"));
    // Normal volume is stored as no value, so that a clip set to 1 compares equal to one whose
    // volume was never set. The small tolerance absorbs float rounding.
    next.sound_volume = std::fabs(v - 1.0f) <= 0.000001f ? std::nullopt : std::optional<float>(v);
  }
  if (args.sound_offset) {
    const std::int64_t o = args.sound_offset->us;
    if (o < -kMaxSoundOffset || o > kMaxSoundOffset)
      return refuse(CoreError::out_of_range("sound_offset", -kMaxSoundOffset, kMaxSoundOffset, o));
    next.sound_offset = o == 0 ? std::nullopt : args.sound_offset;
  }
  return picked;
}

Checked<ClipTransition> next_transition(const Project& project, const ClipSetTransition& args,
                                        const Clip& clip, const Look& look) {
  const std::optional<ClipTransition>& had = clip.transition_in;
  if (clip.track != TrackKind::Screen && clip.track != TrackKind::Broll)
    return refuse(CoreError::invalid("transitions go between video clips (recordings and B-roll)"));
  // A B-roll clip with nothing before it comes in over the picture underneath.
  const Clip* before = logic::clip_ending_at_start(project.timeline.clips, clip);
  if (!before && clip.track != TrackKind::Broll)
    return refuse(CoreError::invalid(
        "a transition needs a clip before it: none ends where this one starts on its lane"));

  auto length = length_of(args, had, look);
  if (!length) return refuse(length.error());
  auto variant = variant_of(args, had, look);
  if (!variant) return refuse(variant.error());
  auto peak = peak_of(args, had, look, clip, before);
  if (!peak) return refuse(peak.error());

  // Starts from the type's defaults, so whatever isn't carried over below is reset.
  ClipTransition next;
  // The sound settings belong to the look they were picked for.
  const bool same_look = had && had->kind == look.kind && had->effect == look.effect_id;
  if (same_look) {
    next.sound_with = had->sound_with;
    next.sound_volume = had->sound_volume;
    next.sound_offset = had->sound_offset;
  }
  auto picked = set_sound(project, args, next);
  if (!picked) return refuse(picked.error());

  next.kind = look.kind;
  // Never longer than the clips it joins.
  next.duration = std::min(*length, clip.duration);
  // With 1.5 s asked, a clip of 2 s and 0.9 s before it, the transition gets 0.9 s.
  if (before) next.duration = std::min(next.duration, before->duration);
  next.variant = *variant;
  if (args.easing)
    next.easing = *args.easing;
  else if (had)
    next.easing = had->easing;
  // An explicit on or off wins, so a sound can be picked and left silent. Otherwise a new pick
  // turns it on, the same look keeps its state, and a new look without a pick starts silent.
  if (args.sound)
    next.sound = *args.sound;
  else
    next.sound = *picked || (same_look && had->sound);
  next.effect = look.effect_id;
  next.peak = *peak;
  return next;
}

}  // namespace

Result run(const Project& project, const ClipSetTransition& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return refuse(found.error());
  const Clip& clip = **found;
  const std::optional<ClipTransition>& had = clip.transition_in;

  if (args.kind && args.effect)
    return refuse(CoreError::invalid(
        "give `kind` (a built-in look) or `effect` (a Rovuzedira Vir effect), not both"));
  std::optional<Look> look;
  if (args.kind) look = Look{*args.kind, std::nullopt, nullptr};
  if (args.effect) {
    // An effect named in the call must exist. The one already stored on the clip is looked up
    // further down and may be missing.
    const ProjectEffect* effect = find_effect(project, *args.effect);
    if (!effect) return refuse(CoreError::not_found("effect", *args.effect));
    look = Look{effect->fallback, *args.effect, effect};
  }

  Clip copy = clip;
  // Tests whether each option was given, not its value: `sound` set to false still counts as a
  // change to make.
  const bool something_else = args.duration || args.variant || args.easing || args.sound ||
                              args.sound_with || args.peak || args.sound_volume ||
                              args.sound_offset;
  if (!look && something_else) {
    if (!had) return refuse(CoreError::invalid("no transition here yet: give `kind` to add one"));
    // Options without a look adjust the transition in place, so its kind and effect are taken
    // over.
    look = Look{had->kind, had->effect, had->effect ? find_effect(project, *had->effect) : nullptr};
  }
  if (look) {
    auto next = next_transition(project, args, clip, *look);
    if (!next) return refuse(next.error());
    copy.transition_in = std::move(*next);
  } else {
    copy.transition_in.reset();
  }

  std::vector<edit::Change> changes;
  // Removing a transition that isn't there, or setting the same values again, gives an empty list.
  if (!(copy == clip)) edit::push_clip_changed(changes, clip, std::move(copy));
  return changes;
}

}  // namespace qm_core::commands::clip::clip_set_transition
