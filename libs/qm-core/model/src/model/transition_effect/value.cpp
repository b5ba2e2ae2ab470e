#include "qm/core/model/transition_effect/value.hpp"

namespace qm_core::model::transition_effect {

namespace rec = qm_core::rec;

Value fixed(float v) {
  Value out;
  out.value = v;
  return out;
}

Value value_one() { return fixed(1); }

Value value_zero() { return fixed(0); }

Value value_ramp() {
  Value out;
  out.keys = {ValueKey{0, 0, animation::easing::Linear{}},
              ValueKey{1, 1, animation::easing::Linear{}}};
  return out;
}

const rec::RecordDesc& describe(const ValueKey*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ValueKey::at>("at", rec::required, "Where, 0–1 across the transition."),
      rec::field<&ValueKey::value>("value", rec::required, "The value there."),
      rec::field<&ValueKey::ease>("ease", rec::defaulted,
                                  "How it travels to the next key (default linear)."),
  };
  static constexpr rec::RecordDesc desc{"ValueKey", fields, "A value at a point of the transition.",
                                        "qm_core::model::transition_effect::ValueKey"};
  return desc;
}

const rec::RecordDesc& describe(const Value*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Value::value>("value", rec::defaulted, "The value when there are no keys."),
      rec::field<&Value::keys>(
          "keys", rec::defaulted,
          "Keys in progress order; between two keys the first key's easing applies.",
          rec::skip_empty),
      rec::field<&Value::cycle>("cycle", rec::defaulted,
                                "Clip effects: the keys run across the effect's cycle and repeat, "
                                "instead of\nrunning once across the effect.",
                                rec::skip_false),
      rec::field<&Value::control>("control", rec::optional_defaulted,
                                  "Clip effects: one of the effect's controls changes it.",
                                  rec::skip_none),
      rec::field<&Value::bind>(
          "bind", rec::optional_defaulted,
          "Clip effects: something in the clip (the face, the subject) added to it.",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"Value", fields,
                                        "A number that can change across the transition.",
                                        "qm_core::model::transition_effect::Value"};
  return desc;
}

}  // namespace qm_core::model::transition_effect
