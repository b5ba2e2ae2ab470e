// A layer's preset animations: an In as it begins, an Out as it ends, a Combo looping through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {
struct AnimatedTransform;
}

namespace qm_core::model::layer_anim {

struct LayerAnim {
  std::string preset;                     // a name of the In/Out or the Combo catalogue
  Time duration = Time::from_us(500000);  // a Combo: one cycle

  bool operator==(const LayerAnim&) const = default;
};

struct LayerAnims {
  std::optional<LayerAnim> in;
  std::optional<LayerAnim> out;
  std::optional<LayerAnim> combo;

  bool empty() const { return !in && !out && !combo; }

  // Changes the evaluated transform `a` as the presets say at time t since the start of a
  // clip `duration` long. An unknown preset name does nothing.
  void apply(clip::AnimatedTransform& a, Time t, Time duration) const;

  bool operator==(const LayerAnims&) const = default;
};

// One In or Out preset at one moment: `amount` away from rest (eased, may overshoot),
// `closeness` the linear progress towards rest, `direction` -1 entering and +1 leaving,
// `seconds` the time since the clip's start.
void in_out_preset(clip::AnimatedTransform& a, std::string_view preset, float amount,
                   float closeness, float direction, float seconds);

// Whether `name` is one of the looping presets.
bool is_combo_preset(std::string_view name);

const rec::RecordDesc& describe(const LayerAnim*);
const rec::RecordDesc& describe(const LayerAnims*);

}  // namespace qm_core::model::layer_anim
