// The number of an effect layer that can change across the run of the effect: a fixed value,
// or keys in progress order, optionally driven by a control of the effect or by the clip.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/clip_effect/settings.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::transition_effect {

struct ValueKey {
  float at = 0;  // progress, 0–1
  float value = 0;
  animation::Easing ease = animation::easing::Linear{};  // towards the next key

  bool operator==(const ValueKey&) const = default;
};

struct Value {
  float value = 0;  // when there are no keys
  std::vector<ValueKey> keys;
  bool cycle = false;  // keys run across the clip effect's cycle, repeating
  std::optional<clip_effect::ControlUse> control;
  std::optional<clip_effect::BindSource> bind;

  // The number at a progress (0-1 across the effect): a cycling value reads its keys at the
  // installed effect context's cycle phase instead, then a control drives it and a bound
  // measure of the clip is added (clip_effect/effect_context.hpp). Without a context those
  // three change nothing but a control's absence.
  float value_at(float progress) const;
  // The keyed number alone at a progress: held before the first and after the last key, eased
  // between two keys by the earlier key's easing; `value` without keys.
  float keyed_value_at(float progress) const;

  bool operator==(const Value&) const = default;
};

// A fixed value without keys.
Value fixed(float v);
// The value 1 without keys: a layer's full opacity.
Value value_one();
// The value 0 without keys.
Value value_zero();
// 0 at the start of the run to 1 at its end, linearly.
Value value_ramp();

const rec::RecordDesc& describe(const ValueKey*);
const rec::RecordDesc& describe(const Value*);

}  // namespace qm_core::model::transition_effect
