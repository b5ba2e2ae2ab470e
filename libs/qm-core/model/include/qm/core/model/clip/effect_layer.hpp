// How an Effect layer (the `lab_effect` content) is aimed and tuned: which picture it changes,
// what its subject layers read, and the controls it sets away from the effect's defaults.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/mask/mask.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

using EffectTargetBase = std::variant<ClipId, rec::Unit>;

// One clip's picture, or everything below the layer (the default).
struct EffectTarget : EffectTargetBase {
  using EffectTargetBase::EffectTargetBase;
  EffectTarget() : EffectTargetBase(std::in_place_index<1>) {}

  static EffectTarget below() { return EffectTarget(); }
  static EffectTarget clip(ClipId id) { return EffectTarget(std::in_place_index<0>, id); }
  bool is_below() const { return index() == 1; }
  // The targeted clip, or null for `below`.
  const ClipId* clip_id() const {
    return std::get_if<0>(static_cast<const EffectTargetBase*>(this));
  }

  friend bool operator==(const EffectTarget& a, const EffectTarget& b) {
    return static_cast<const EffectTargetBase&>(a) == static_cast<const EffectTargetBase&>(b);
  }
};
const rec::VariantDesc& describe(const EffectTarget*);

using EffectSubjectBase = std::variant<rec::Unit, std::string, mask::LayerMask>;

// The person cut out of the clip (the default), one of its media's named cut-outs, or a
// tracked shape.
struct EffectSubject : EffectSubjectBase {
  using EffectSubjectBase::EffectSubjectBase;
  EffectSubject() : EffectSubjectBase(std::in_place_index<0>) {}

  static EffectSubject person() { return EffectSubject(); }
  static EffectSubject matte(std::string name) {
    return EffectSubject(std::in_place_index<1>, std::move(name));
  }
  static EffectSubject shape(mask::LayerMask m) {
    return EffectSubject(std::in_place_index<2>, std::move(m));
  }

  friend bool operator==(const EffectSubject& a, const EffectSubject& b) {
    return static_cast<const EffectSubjectBase&>(a) == static_cast<const EffectSubjectBase&>(b);
  }
};
const rec::VariantDesc& describe(const EffectSubject*);

struct ControlKey {
  Time at{};  // from the layer's start
  float value = 0;
  animation::Easing ease;  // towards the next key
  bool operator==(const ControlKey&) const = default;
};
const rec::RecordDesc& describe(const ControlKey*);

struct ControlSetting {
  std::string id;
  float value = 0;               // when there are no keys
  std::vector<ControlKey> keys;  // in time order

  // The control's value at `t` (from the layer's start): held before the first and after the
  // last key, eased between two keys by the earlier key's easing.
  float value_at(Time t) const;

  bool operator==(const ControlSetting&) const = default;
};
const rec::RecordDesc& describe(const ControlSetting*);

}  // namespace qm_core::model::clip
