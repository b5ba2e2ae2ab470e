/*
 * Describes the commands that add an Effect layer and change one later. Each overload pairs a
 * static field table with a static record and returns the record by reference; the pointer
 * argument serves only to choose the overload. Adding has two modes, told apart by whether `over`
 * is given, and the table cannot show this in its flags, so the record's text carries it. Timing
 * is part of adding only: the second record has no start or duration field.
 */
#include "qm/core/commands/clip/effect_layer.hpp"

namespace qm_core::commands::clip::effect_layer {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const EffectLayerAdd*) {
  using T = EffectLayerAdd;
  // Only `effect` is marked required. The span is worked out first and `start` or `duration` then
  // overrides it: for an effect 2 s long, on a clip that starts at 10 s, an `at` of 3 s covers 13
  // to 15 s of the timeline. `at` counts from the clip's start, `start` does not.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::effect>("effect", rec::required,
                             "The clip effect (added with `clip_effect_add`)."),
      rec::field<&T::variant>("variant", rec::optional_defaulted,
                              "Which version: 0 the effect as it is, 1… its variants."),
      rec::field<&T::over>("over", rec::optional_defaulted, "The clip it plays on."),
      rec::field<&T::target>(
          "target", rec::optional_defaulted,
          "What it changes: `{\"clip\": id}` or `\"below\"` (default: `over`, else below)."),
      rec::field<&T::at>("at", rec::optional_defaulted,
                         "For a span of `length`: where in the clip it starts (default the "
                         "clip's start)."),
      rec::field<&T::start>("start", rec::optional_defaulted,
                            "Where it starts (overrides the span)."),
      rec::field<&T::duration>("duration", rec::optional_defaulted,
                               "How long (overrides the span)."),
      rec::field<&T::subject>("subject", rec::optional_defaulted, "What its subject layers read."),
      rec::field<&T::controls>("controls", rec::optional_defaulted,
                               "Controls set away from their defaults."),
  };
  static constexpr rec::RecordDesc desc{
      "EffectLayerAdd", fields,
      "Adds an Effect layer. With `over` (a video clip) it changes that clip's "
      "picture,\nlinks to it and covers the effect's span of it (the whole clip, its intro, "
      "its outro,\nor the effect's length from `at`). Without, it changes everything below it "
      "from\n`start`. Change it with `effect_layer_set`; its amount is `clip_modify opacity`, "
      "its\nease in and out `clip_set_fades`.",
      "qm_core::commands::clip::effect_layer::EffectLayerAdd"};
  return desc;
}

const rec::RecordDesc& describe(const EffectLayerSet*) {
  using T = EffectLayerSet;
  // Every field but `clip_id` may be left out. `controls` has to be sent whole: to change one of
  // three controls, send all three, or the other two are lost from the list.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The Effect layer."),
      rec::field<&T::effect>("effect", rec::optional_defaulted, "Another clip effect."),
      rec::field<&T::variant>("variant", rec::optional_defaulted,
                              "Which version (0 the effect as it is)."),
      rec::field<&T::target>("target", rec::optional_defaulted,
                             "What it changes: `{\"clip\": id}` or `\"below\"`."),
      rec::field<&T::subject>("subject", rec::optional_defaulted, "What its subject layers read."),
      rec::field<&T::controls>(
          "controls", rec::optional_defaulted,
          "Controls set away from their defaults, with their keys (the whole list)."),
  };
  static constexpr rec::RecordDesc desc{
      "EffectLayerSet", fields,
      "Changes an Effect layer: its effect, version, target, subject or controls. "
      "Left-out\nfields keep their value; `controls` replaces the whole list.",
      "qm_core::commands::clip::effect_layer::EffectLayerSet"};
  return desc;
}

}  // namespace qm_core::commands::clip::effect_layer
