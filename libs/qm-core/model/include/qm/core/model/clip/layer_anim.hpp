// A layer's preset animations: an In as it begins, an Out as it ends, a Combo looping through.
#pragma once

#include <optional>
#include <string>

#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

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

  bool operator==(const LayerAnims&) const = default;
};

const rec::RecordDesc& describe(const LayerAnim*);
const rec::RecordDesc& describe(const LayerAnims*);

}  // namespace qm_core::model::layer_anim
