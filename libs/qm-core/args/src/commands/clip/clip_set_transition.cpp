/*
 * Describes the command that sets, changes or removes the transition into a clip, along with the
 * choice of sound that plays at the cut. The sound is a variant with three forms, which the
 * command takes through sound_with. Since an absent field keeps its present value, one call can
 * alter a single property; the bare call with a clip_id and nothing else is the exception and
 * removes the transition.
 */
#include "qm/core/commands/clip/clip_set_transition.hpp"

namespace qm_core::commands::clip::clip_set_transition {

namespace rec = qm_core::rec;

const rec::VariantDesc& describe(const SoundPick*) {
  // The unit alternative has no payload and is written as a bare string, `"default"`; the two
  // newtype ones wrap one value under their name, as in `{"builtin": id}`.
  static constexpr rec::AltDesc alts[] = {
      rec::unit_alt<rec::Unit>("default", "The look's own sound."),
      rec::newtype_alt<model::clip::BuiltinSound>("builtin", "A built-in transition sound."),
      rec::newtype_alt<MediaId>("media", "An audio file the project has."),
  };
  static constexpr auto desc =
      rec::external<SoundPick>("SoundPick", alts, "The sound picked for a transition.",
                               "qm_core::commands::clip::clip_set_transition::SoundPick");
  return desc;
}

const rec::RecordDesc& describe(const ClipSetTransition*) {
  using T = ClipSetTransition;
  // A null kind is read together with the rest: with clip_id alone it removes the transition, but
  // with duration 800000 beside it the present look stays and its length becomes 0.8 s. Giving
  // kind also ends the use of a project effect. sound_with switches the sound on by itself, so
  // sound needn't be sent too. sound_offset −200000 puts the sound's loudest moment, not the start
  // of its file, 0.2 s before the cut.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The clip the transition leads into."),
      rec::field<&T::kind>("kind", rec::optional_defaulted,
                           "Which transition; null with nothing else removes it, null with other "
                           "fields\nchanges the transition that's there."),
      rec::field<&T::duration>("duration", rec::optional_defaulted,
                               "Length in µs (default: the look's own, 0.5–1.2 s)."),
      rec::field<&T::variant>(
          "variant", rec::optional_defaulted,
          "Which variant: a built-in look's 0–3 (see the guide for each look's names), or\nwith "
          "a Lab effect 0 for the effect as it is and 1… for its variants."),
      rec::field<&T::easing>("easing", rec::optional_defaulted,
                             "linear | ease_in | ease_out | ease_in_out."),
      rec::field<&T::sound>("sound", rec::optional_defaulted,
                            "Play the look's matching built-in sound at the cut."),
      rec::field<&T::effect>(
          "effect", rec::optional_defaulted,
          "A Rovuzedira Vir effect from the project (`transition_effect_add`) to play\ninstead "
          "of a built-in look. Giving `kind` picks a built-in look again.",
          rec::skip_none),
      rec::field<&T::peak>(
          "peak", rec::optional_defaulted,
          "Speed ramp only: the top speed at the cut, 2–16× (default 6). Lowered as it\nplays "
          "when the clips have too little footage past their ends.",
          rec::skip_none),
      rec::field<&T::sound_with>(
          "sound_with", rec::optional_defaulted,
          "Which sound `sound` plays: `\"default\"` (the look's own), `{\"builtin\": id}` "
          "(a\nbuilt-in transition sound, see the guide) or `{\"media\": media_id}` (an audio "
          "file\nin the project, e.g. a Library sound effect). Picking one turns the sound on.",
          rec::skip_none),
      rec::field<&T::sound_volume>("sound_volume", rec::optional_defaulted,
                                   "The sound's volume, 0–2 (1 = as it comes).", rec::skip_none),
      rec::field<&T::sound_offset>(
          "sound_offset", rec::optional_defaulted,
          "Where the sound's hit (its loudest moment) sits against the cut, µs,\n−1 000 000 to "
          "1 000 000 (+ later). It stays there whatever the length.",
          rec::skip_none),
  };
  // Short clips tighten the upper bound of 3 s: between a 1 s clip and a 5 s clip the transition
  // can last 1 s at the longest.
  static constexpr rec::RecordDesc desc{
      "ClipSetTransition", fields,
      "Sets, changes or (with no `kind` and nothing else) removes the transition into "
      "a\nvideo clip from the one ending where it starts on the same lane. On a B-roll lane "
      "a\nclip with nothing right before it comes in from the picture underneath "
      "instead. 0.1–3 s; it can't be longer than the clips it joins. "
      "What's left out keeps its value on a transition that's\nthere (a new one starts with "
      "the look's own length, its first variant, linear,\nno sound).",
      "qm_core::commands::clip::clip_set_transition::ClipSetTransition"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_set_transition
