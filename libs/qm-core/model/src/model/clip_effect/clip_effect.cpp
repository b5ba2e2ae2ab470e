#include "qm/core/model/clip_effect/clip_effect.hpp"

namespace qm_core::model::clip_effect {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const EffectSpan*) {
  static constexpr rec::EnumValue values[] = {
      {"whole", "The clip's whole length."},
      {"length", "`duration` from where it's dropped (the playhead, or the clip's start)."},
      {"intro", "`duration` from the clip's start."},
      {"outro", "`duration` up to the clip's end."},
  };
  static constexpr auto desc = rec::enum_desc<EffectSpan>(
      "EffectSpan", values, "Where a clip effect goes when it's dropped on a clip.",
      "qm_core::model::clip_effect::EffectSpan");
  return desc;
}

const rec::RecordDesc& describe(const ClipEffect*) {
  using E = ClipEffect;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&E::effect>("effect", rec::required,
                             "The effect (in `Project::effects`, `kind: clip`)."),
      rec::field<&E::variant>("variant", rec::defaulted,
                              "Which of its versions: 0 the effect as it is, 1… its variants.",
                              rec::skip_zero),
      rec::field<&E::span>("span", rec::defaulted, "Where in the clip it plays."),
      rec::field<&E::length>(
          "length", rec::optional_defaulted,
          "For every span but `whole`: how long it runs (default the effect's own length).",
          rec::skip_none),
      rec::field<&E::at>("at", rec::optional_defaulted,
                         "For the `length` span: where it starts inside the clip.", rec::skip_none),
      rec::field<&E::amount>("amount", rec::defaulted, "How much of it shows, 0–1."),
      rec::field<&E::controls>("controls", rec::defaulted,
                               "Its controls set away from their defaults (and their keys).",
                               rec::skip_empty),
      rec::field<&E::off>("off", rec::defaulted,
                          "Switched off (kept with its settings, not drawn): the eye on its row "
                          "in\nAdjust › Effects.",
                          rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "ClipEffect", fields,
      "A clip effect playing on a clip (Adjust › Effect). It draws on the clip's own\npicture, "
      "after its background removal and its masks, so a clip that is cut out is lit\nonly where "
      "the person is. Nothing of it sits on the timeline.",
      "qm_core::model::clip_effect::ClipEffect"};
  return desc;
}

}  // namespace qm_core::model::clip_effect
