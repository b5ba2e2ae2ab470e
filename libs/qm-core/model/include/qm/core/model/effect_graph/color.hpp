// Colours of effect layers: one `#RRGGBB` all the way, or keys across the run of the effect.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::effect_graph {

struct ColorKey {
  float at = 0;                                          // progress, 0–1
  std::string value;                                     // `#RRGGBB`
  animation::Easing ease = animation::easing::Linear{};  // towards the next key

  bool operator==(const ColorKey&) const = default;
};

struct KeyedColor {
  std::string value;           // when there are no keys
  std::vector<ColorKey> keys;  // in progress order

  bool operator==(const KeyedColor&) const = default;
};

using ColorValueBase = std::variant<std::string, KeyedColor>;

// Told apart by shape: a string is the plain colour, an object the keyed one.
struct ColorValue : ColorValueBase {
  using ColorValueBase::ColorValueBase;
  ColorValue() : ColorValueBase(std::in_place_index<0>, "#FFFFFF") {}
  ColorValue(const char* plain) : ColorValueBase(std::in_place_index<0>, plain) {}

  const std::string* plain() const { return std::get_if<0>(base()); }
  const KeyedColor* keyed() const { return std::get_if<1>(base()); }

  friend bool operator==(const ColorValue& a, const ColorValue& b) {
    return *a.base() == *b.base();
  }

 private:
  const ColorValueBase* base() const { return this; }
};

const rec::RecordDesc& describe(const ColorKey*);
const rec::RecordDesc& describe(const KeyedColor*);
const rec::VariantDesc& describe(const ColorValue*);

}  // namespace qm_core::model::effect_graph
