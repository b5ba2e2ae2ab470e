// A clip effect placed on a clip: which lab effect, over which part of the clip, how strong,
// and its controls set away from their defaults.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/effect_layer.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip_effect {

// Where a clip effect goes when it is dropped on a clip.
enum class EffectSpan : std::uint8_t {
  Whole,
  Length,
  Intro,
  Outro,
};

struct ClipEffect {
  EffectId effect;
  std::uint8_t variant = 0;  // 0 the effect itself, k its k-th variant
  EffectSpan span = EffectSpan::Whole;
  std::optional<Time> length;  // none: the effect's own duration
  std::optional<Time> at;      // start inside the clip, for the `length` span
  float amount = 1;
  std::vector<clip::ControlSetting> controls;
  bool off = false;  // kept with its settings, not drawn

  // Invalid "amount is 0–1", or the length message for a length of nothing or a negative `at`
  // (model/src/model/clip_effect/clip_effect.cpp).
  std::expected<void, edit::CoreError> check() const;
  // The stretch of the timeline it plays on, for a clip at `start` lasting `duration` and an
  // effect lasting `own_duration` by itself.
  std::pair<Time, Time> play_range(Time start, Time duration, Time own_duration) const;

  bool operator==(const ClipEffect&) const = default;
};

const rec::EnumDesc& describe(const EffectSpan*);
const rec::RecordDesc& describe(const ClipEffect*);

}  // namespace qm_core::model::clip_effect
