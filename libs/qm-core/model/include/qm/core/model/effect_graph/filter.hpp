// Filters run over a layer's content (or, on an adjustment layer, over everything below it),
// and the filter list entry that can switch one off without losing its settings.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "qm/core/model/effect_graph/color.hpp"
#include "qm/core/model/transition_effect/value.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::effect_graph {

enum class EffectWarpKind : std::uint8_t { ripple, twirl, bulge, wave, polar };

// Every setting has a default, so the tag alone is a complete filter. Distances are px at
// 1080, centres shares of the canvas.
namespace filter {

using transition_effect::fixed;
using transition_effect::Value;
using transition_effect::value_zero;

struct Blur {
  Value radius = fixed(8);
  bool operator==(const Blur&) const = default;
};

struct DirectionalBlur {
  Value angle = value_zero();
  Value length = fixed(40);
  bool operator==(const DirectionalBlur&) const = default;
};

struct RadialBlur {
  Value x = fixed(0.5f);
  Value y = fixed(0.5f);
  Value amount = fixed(0.2f);
  bool spin = false;  // instead of zooming
  bool operator==(const RadialBlur&) const = default;
};

struct Glow {
  Value threshold = fixed(0.6f);
  Value radius = fixed(24);
  Value intensity = fixed(1);
  ColorValue color = "#FFFFFF";
  bool operator==(const Glow&) const = default;
};

struct EdgeGlow {
  Value width = fixed(8);
  Value intensity = fixed(1);
  ColorValue color = "#FF7A1A";
  bool inside = false;
  bool operator==(const EdgeGlow&) const = default;
};

struct Choke {
  Value amount = value_zero();  // + grows the alpha, − shrinks it
  Value softness = fixed(1);
  bool operator==(const Choke&) const = default;
};

struct Displace {
  std::string map = "noise";  // or a layer id in the same group
  Value amount = fixed(24);
  Value scale = fixed(160);
  Value evolution = value_zero();
  bool operator==(const Displace&) const = default;
};

struct Warp {
  EffectWarpKind warp = EffectWarpKind::ripple;
  Value amount = fixed(0.2f);
  Value x = fixed(0.5f);
  Value y = fixed(0.5f);
  Value radius = fixed(0.5f);
  Value frequency = fixed(6);
  Value phase = value_zero();
  bool operator==(const Warp&) const = default;
};

struct Levels {
  Value black = value_zero();
  Value white = fixed(1);
  Value gamma = fixed(1);
  bool alpha = false;  // on the alpha instead of the colour
  bool operator==(const Levels&) const = default;
};

struct Color {
  Value brightness = value_zero();
  Value contrast = fixed(1);
  Value saturation = fixed(1);
  Value hue = value_zero();
  ColorValue tint = "#FFFFFF";
  Value tint_amount = value_zero();
  bool invert = false;
  bool operator==(const Color&) const = default;
};

struct Chroma {
  Value amount = fixed(8);
  Value angle = value_zero();
  bool operator==(const Chroma&) const = default;
};

struct Sharpen {
  Value amount = fixed(1);
  Value radius = fixed(2);
  bool operator==(const Sharpen&) const = default;
};

struct Pixelate {
  Value size = fixed(24);
  Value mix = fixed(1);
  bool operator==(const Pixelate&) const = default;
};

struct Grain {
  Value amount = fixed(0.2f);
  Value size = fixed(1.5f);
  bool operator==(const Grain&) const = default;
};

const rec::RecordDesc& describe(const Blur*);
const rec::RecordDesc& describe(const DirectionalBlur*);
const rec::RecordDesc& describe(const RadialBlur*);
const rec::RecordDesc& describe(const Glow*);
const rec::RecordDesc& describe(const EdgeGlow*);
const rec::RecordDesc& describe(const Choke*);
const rec::RecordDesc& describe(const Displace*);
const rec::RecordDesc& describe(const Warp*);
const rec::RecordDesc& describe(const Levels*);
const rec::RecordDesc& describe(const Color*);
const rec::RecordDesc& describe(const Chroma*);
const rec::RecordDesc& describe(const Sharpen*);
const rec::RecordDesc& describe(const Pixelate*);
const rec::RecordDesc& describe(const Grain*);

}  // namespace filter

using FilterBase =
    std::variant<filter::Blur, filter::DirectionalBlur, filter::RadialBlur, filter::Glow,
                 filter::EdgeGlow, filter::Choke, filter::Displace, filter::Warp, filter::Levels,
                 filter::Color, filter::Chroma, filter::Sharpen, filter::Pixelate, filter::Grain>;

// Tagged by "type" beside its settings.
struct Filter : FilterBase {
  using FilterBase::FilterBase;

  friend bool operator==(const Filter& a, const Filter& b) {
    return static_cast<const FilterBase&>(a) == static_cast<const FilterBase&>(b);
  }
};

// The filter's tag and settings stand in the entry's own object.
struct LayerFilter {
  Filter filter;
  bool off = false;  // kept in the file, not drawn

  bool operator==(const LayerFilter&) const = default;
};

const rec::EnumDesc& describe(const EffectWarpKind*);
const rec::VariantDesc& describe(const Filter*);
const rec::RecordDesc& describe(const LayerFilter*);

}  // namespace qm_core::model::effect_graph
