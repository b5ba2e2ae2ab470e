/*
 * Describes, as static data, the motions that run on top of a clip's keyframes: a wiggle, an
 * oscillation and a loop. Each record lists its fields with their help text and says whether they
 * must be given, and the variant descriptor joins the three under one tag. The motion itself is
 * not calculated here.
 */
#include "qm/core/model/animation/expression.hpp"

namespace qm_core::model::animation {

namespace rec = qm_core::rec;

// The entries name no enumerator, so only their order ties them to LoopMode. Reordering the enum
// means reordering this list.
const rec::EnumDesc& describe(const LoopMode*) {
  static constexpr rec::EnumValue values[] = {
      {"cycle", "First key to last, again and again."},
      {"ping_pong", "First to last, then back."},
  };
  static constexpr auto desc = rec::enum_desc<LoopMode>(
      "LoopMode", values, "How looping keyframes repeat.", "qm_core::model::animation::LoopMode");
  return desc;
}

namespace expression {

// Property and amount must be given, while frequency and seed may be left out. The default quoted
// in the help text is only words, so a change to the real default has to be repeated here.
const rec::RecordDesc& describe(const Wiggle*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Wiggle::property>("property", rec::required, "What wiggles."),
      rec::field<&Wiggle::amount>("amount", rec::required, "How far, at most."),
      rec::field<&Wiggle::frequency>("frequency", rec::defaulted, "Wiggles a second (default 2)."),
      rec::field<&Wiggle::seed>("seed", rec::defaulted,
                                "Another seed wiggles differently (x and y with different seeds)."),
  };
  static constexpr rec::RecordDesc desc{"Expression::Wiggle",
                                        fields,
                                        {},
                                        "qm_core::model::animation::Expression::Wiggle",
                                        rec::record_variant};
  return desc;
}

// The period is in microseconds, so the default of 1 s is 1000000. The phase is a share of one
// swing and not a time: 0.25 means a quarter of the way in, whatever the period.
const rec::RecordDesc& describe(const Oscillate*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Oscillate::property>("property", rec::required, "What swings."),
      rec::field<&Oscillate::amount>("amount", rec::required, "How far each way."),
      rec::field<&Oscillate::period>("period", rec::defaulted, "One full swing, µs (default 1 s)."),
      rec::field<&Oscillate::phase>("phase", rec::defaulted, "Where in the swing it starts, 0–1."),
  };
  static constexpr rec::RecordDesc desc{"Expression::Oscillate",
                                        fields,
                                        {},
                                        "qm_core::model::animation::Expression::Oscillate",
                                        rec::record_variant};
  return desc;
}

// A missing property is a meaning of its own, all keyed properties, so skip_none leaves the key
// out when there is none.
const rec::RecordDesc& describe(const Loop*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Loop::property>("property", rec::optional_defaulted,
                                  "Only this property (default: all keyed properties).",
                                  rec::skip_none),
      rec::field<&Loop::mode>("mode", rec::defaulted, "Repeat from the start, or back and forth."),
  };
  static constexpr rec::RecordDesc desc{"Expression::Loop",
                                        fields,
                                        {},
                                        "qm_core::model::animation::Expression::Loop",
                                        rec::record_variant};
  return desc;
}

}  // namespace expression

const rec::VariantDesc& describe(const Expression*) {
  static constexpr rec::AltDesc alts[] = {
      rec::record_alt<expression::Wiggle>(
          "wiggle", "Smooth random drift around the value (handheld, floating, nervous)."),
      rec::record_alt<expression::Oscillate>(
          "oscillate", "A steady sine swing around the value (pulse, bob, sway)."),
      rec::record_alt<expression::Loop>(
          "loop", "The keyframes play again after the last one, for as long as the clip lasts."),
  };
  // The tag is stored under "kind" beside the record's fields, so no expression may have a field
  // of that name. Mind the units in the text: a keyframe's x is a share of the canvas width, but
  // an amount for x is in pixels at 1920 × 1080, so 192 there matches 0.1 in a keyframe.
  static constexpr auto desc = rec::internal<Expression>(
      "Expression", "kind", alts,
      "Motion that runs by itself on top of the keyframes (like After Effects' wiggle and\n"
      "loopOut). Amounts are in the property's units, except position and size: px at\n"
      "1920 × 1080.",
      "qm_core::model::animation::Expression");
  return desc;
}

}  // namespace qm_core::model::animation
