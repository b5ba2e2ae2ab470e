/*
 * Describes the commands that put an effect on clips, change it, take it off and set the built-in
 * skin retouch. Applying and updating share most field names but treat a missing value
 * differently: applying falls back to a default, updating keeps what the clip has. Retouch is a
 * narrower way in to the same kind of effect, with named strengths in place of `variant` and
 * `controls`.
 */
#include "qm/core/commands/clip/clip_effects.hpp"

namespace qm_core::commands::clip::clip_effects {

namespace rec = qm_core::rec;
using rec::optional_defaulted;
using rec::required;
using rec::skip_none;

const rec::RecordDesc& describe(const ClipEffectApply*) {
  using T = ClipEffectApply;
  // `span` decides which timing fields count: `whole` has no use for `length`, and `at` belongs to
  // the `length` span. That span with `at` 1 s and `length` 2 s plays from second 1 to second 3 of
  // the clip. A heavy effect is held to 3 s, so a longer `length` doesn't make it play longer.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "The clips it goes on (videos and pictures)."),
      rec::field<&T::effect>("effect", required, "The clip effect (added with `clip_effect_add`)."),
      rec::field<&T::variant>("variant", optional_defaulted,
                              "Which version: 0 the effect as it is, 1… its variants.", skip_none),
      rec::field<&T::span>("span", optional_defaulted,
                           "Where in the clip it plays (default: the effect's own span).",
                           skip_none),
      rec::field<&T::length>(
          "length", optional_defaulted,
          "How long it runs for every span but `whole` (default: the effect's own length).",
          skip_none),
      rec::field<&T::at>("at", optional_defaulted,
                         "For the `length` span: where it starts inside the clip.", skip_none),
      rec::field<&T::amount>("amount", optional_defaulted, "How much of it shows, 0–1 (default 1).",
                             skip_none),
      rec::field<&T::controls>("controls", optional_defaulted,
                               "Controls set away from their defaults.", skip_none),
  };
  // The help holds characters outside ASCII, such as the menu arrows, so the file has to be saved
  // and compiled in matching encodings or the text comes out garbled.
  static constexpr rec::RecordDesc desc{
      "ClipEffectApply", fields,
      "Puts a clip effect on one or more clips (Adjust › Effect, or a tile in Add › Effects ›\n"
      "Clip). `span` says where in the clip it plays; a heavy effect runs at most 3 s.",
      "qm_core::commands::clip::clip_effects::ClipEffectApply"};
  return desc;
}

const rec::RecordDesc& describe(const ClipEffectUpdate*) {
  using T = ClipEffectUpdate;
  // An update names one clip and one effect, since it edits a pairing that already exists.
  // `controls` replaces the whole list: sending just one changed control drops the others that
  // were set, so a caller has to send them all back.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", required, "The clip it's on."),
      rec::field<&T::effect>("effect", required, "Which effect on that clip."),
      rec::field<&T::variant>("variant", optional_defaulted,
                              "Which version: 0 the effect as it is, 1… its variants.", skip_none),
      rec::field<&T::span>("span", optional_defaulted, "Where in the clip it plays.", skip_none),
      rec::field<&T::length>("length", optional_defaulted, "How long it runs.", skip_none),
      rec::field<&T::at>("at", optional_defaulted,
                         "For the `length` span: where it starts inside the clip.", skip_none),
      rec::field<&T::amount>("amount", optional_defaulted, "How much of it shows, 0–1.", skip_none),
      rec::field<&T::controls>("controls", optional_defaulted,
                               "Controls set away from their defaults (the whole list).",
                               skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "ClipEffectUpdate", fields,
      "Changes a clip effect already on a clip: its version, where it plays, how much of it\n"
      "shows, or its controls. Leave a field out to keep it.",
      "qm_core::commands::clip::clip_effects::ClipEffectUpdate"};
  return desc;
}

const rec::RecordDesc& describe(const ClipEffectClear*) {
  using T = ClipEffectClear;
  // Leaving out `effect` widens the command to all effects on the clip, so a caller that drops the
  // id by accident removes more, not less.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", required, "The clip it's on."),
      rec::field<&T::effect>("effect", optional_defaulted,
                             "Which effect; leave it out to take them all off.", skip_none),
  };
  static constexpr rec::RecordDesc desc{"ClipEffectClear", fields,
                                        "Takes a clip effect off a clip.",
                                        "qm_core::commands::clip::clip_effects::ClipEffectClear"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetRetouch*) {
  using T = ClipSetRetouch;
  // `strength` has to be given even when only `tone` or `eyes` should change, and 0 removes
  // Retouch. Sending strength 0.5 without `tone` gives a tone of 0.5 on a clip new to Retouch, but
  // keeps a tone of 0.2 already set there.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "The clips (videos)."),
      rec::field<&T::strength>(
          "strength", required,
          "How much the skin is smoothed, 0–1 (0 takes Retouch off; 0.5 is the usual)."),
      rec::field<&T::tone>("tone", optional_defaulted,
                           "Blotches evened and a soft warm lift, 0–1 (0.5 when first on).",
                           skip_none),
      rec::field<&T::eyes>(
          "eyes", optional_defaulted,
          "Eyes clearer and a little brighter, 0–1 (0 when first on); needs the face found.",
          skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetRetouch", fields,
      "Retouch on webcam and video clips (Adjust › Webcam › Retouch): smooths skin, evens its\n"
      "tone and can clear up the eyes, edges kept, round the face when it's been found\n"
      "(Eyes needs it). It is the built-in Retouch clip effect, added to the\n"
      "project when first used, so it draws in the shared renderer (preview = export);\n"
      "`strength` 0 takes it off. `tone` and `eyes` left out keep what the clip has.",
      "qm_core::commands::clip::clip_effects::ClipSetRetouch"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_effects
