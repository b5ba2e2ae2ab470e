/*
 * Works out a number that can change across a transition or clip effect. value_at is the entry
 * point: it takes the keyed value from keyed_value_at, lets a control change it, then adds a bind.
 * Cycle time and binds come from the current effect context, so the same Value can give different
 * results inside and outside one. The describe overloads give the stored form.
 */
#include "qm/core/model/transition_effect/value.hpp"

#include <algorithm>
#include <cstddef>

#include "qm/core/model/clip_effect/effect_context.hpp"

namespace qm_core::model::transition_effect {

namespace rec = qm_core::rec;

// Interpolates between the two keys around t and holds the end values outside them. With keys 0 at
// 0 and 10 at 1, both linear, t = 0.25 gives 0 + 0.25 * 10 = 2.5.
float Value::keyed_value_at(float t) const {
  if (keys.empty()) return value;
  // Written as a negated test so that a NaN t also lands here and gives the first key's value.
  if (!(t > keys.front().at)) return keys.front().value;
  if (t >= keys.back().at) return keys.back().value;
  // A single key has returned by now, so there are at least two and the clamp range below is
  // valid. Of several keys at the same place, the last one starts the segment.
  auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                [](float x, const ValueKey& k) { return x < k.at; });
  // Keys out of order must not walk the search off either end.
  after = std::clamp(after, keys.begin() + 1, keys.end() - 1);
  const ValueKey& k0 = *(after - 1);
  const ValueKey& k1 = *after;
  const float span = k1.at - k0.at;
  // Out-of-order keys can give a zero or negative span; this keeps it out of the division.
  if (!(span > 0)) return k1.value;
  return k0.value + k0.ease.apply((t - k0.at) / span) * (k1.value - k0.value);
}

// Applied in a fixed order: keys, control, bind. A keyed 2 with a multiplying control at 0.5 and a
// bind of 0.3 gives 2 * 0.5 + 0.3 = 1.3. Plain values return early and never look up the context.
float Value::value_at(float t) const {
  if (!cycle && !control && !bind) return keyed_value_at(t);
  const clip_effect::EffectContext* context = clip_effect::current_effect_context();
  // Without a context a cycling value falls back to t, running once.
  float v = keyed_value_at(cycle && context ? context->cycle_time : t);
  if (control)
    if (const auto c = clip_effect::control_value(control->id)) {
      using M = clip_effect::ControlMode;
      switch (control->mode) {
        case M::multiply:
          v *= *c;
          break;
        case M::replace:
          v = *c;
          break;
        case M::add:
          v += *c;
          break;
      }
    }
  if (bind && context) {
    const auto slot = static_cast<std::size_t>(*bind);
    // A slot beyond the list, or one with nothing in it, adds nothing.
    if (slot < context->binds.size() && context->binds[slot]) v += *context->binds[slot];
  }
  return v;
}

Value fixed(float v) {
  Value out;
  out.value = v;
  return out;
}

Value value_one() { return fixed(1); }

Value value_zero() { return fixed(0); }

// Gives back its own position: 0.25 at t = 0.25, and 0 or 1 beyond the ends.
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
