// The per-thread context from which the values of an effect being drawn read its controls and
// its clip's measures.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip_effect/limits.hpp"
#include "qm/core/model/clip_effect/settings.hpp"

namespace qm_core::model::clip_effect {

// What the values of the effect being drawn read: the clip's measures by `BindSource` slot
// (none where not measured), the phase of the effect's cycle at this frame, 0 up to 1 (where
// the keys of cycling values are read; 0 when the effect has no cycle), and the controls'
// current values with their ids, position for position.
struct EffectContext {
  std::array<std::optional<float>, BIND_SLOTS> binds{};
  float cycle_time = 0;
  std::vector<float> control_values{};  // at most MAX_CONTROLS are looked at
  std::vector<std::string> control_ids{};
};

// Puts `context` (null: none) in this thread's slot and gives back what the slot held; the
// context stays the caller's and must outlive its time in the slot.
const EffectContext* install_effect_parameters(const EffectContext* context);
// Puts back what `install_effect_parameters` gave.
void restore_effect_parameters(const EffectContext* previous);

// Installs its own copy of a context on this thread for its lifetime and puts the previous one
// back after, so nested draws restore the outer effect's values.
class EffectContextScope {
 public:
  explicit EffectContextScope(EffectContext context);
  ~EffectContextScope();
  EffectContextScope(const EffectContextScope&) = delete;
  EffectContextScope& operator=(const EffectContextScope&) = delete;

 private:
  EffectContext context_;
  const EffectContext* previous_;
};

// The context installed on this thread, or null outside a draw.
const EffectContext* current_effect_context();

// The current value of the control with this id (the first equal id, byte for byte, among the
// first MAX_CONTROLS); none outside a draw or when no such control is there.
std::optional<float> control_value(std::string_view id);

}  // namespace qm_core::model::clip_effect
