// An effect built in the effect lab: how a cut between two clips looks (formats 1 and 2), or
// an effect that plays on one clip (format 3), with the other versions of itself it carries.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/transition.hpp"
#include "qm/core/model/clip_effect/settings.hpp"
#include "qm/core/model/effect_graph/asset.hpp"
#include "qm/core/model/effect_graph/layer.hpp"
#include "qm/core/model/transition_effect/kinds.hpp"
#include "qm/core/model/transition_effect/value.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/json_value.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::transition_effect {

// The newest file format this program reads.
inline constexpr std::uint32_t EFFECT_FORMAT = 3;
inline constexpr std::size_t MAX_EFFECT_VARIANTS = 7;

// The kinds of a format-1 layer.
namespace effect_layer_kind {

// Moves, scales, turns, fades or blurs one of the pictures.
struct Clip {
  EffectClip clip = EffectClip::outgoing;
  Value x = value_zero();
  Value y = value_zero();
  Value scale = fixed(1);
  Value rotation = value_zero();
  Value opacity = fixed(1);
  Value blur = value_zero();  // px at 1080
  bool operator==(const Clip&) const = default;
};

// Reveals the picture underneath through the top one.
struct Mask {
  MaskShape shape = MaskShape::wipe;
  Value amount = value_ramp();
  Value angle = value_zero();  // 0: left to right
  Value feather = fixed(1);
  bool flip = false;
  bool operator==(const Mask&) const = default;
};

struct FilmLook {
  EffectFilmLook look = EffectFilmLook::film_burn;
  std::uint8_t variant = 0;
  Value progress = value_zero();
  Value amount = fixed(1);
  bool cut = true;  // also cuts the top picture away as the built-in look does
  bool operator==(const FilmLook&) const = default;
};

// Dips and flashes.
struct Fill {
  std::string color;  // `#RRGGBB`
  Value opacity = value_zero();
  bool operator==(const Fill&) const = default;
};

const rec::RecordDesc& describe(const Clip*);
const rec::RecordDesc& describe(const Mask*);
const rec::RecordDesc& describe(const FilmLook*);
const rec::RecordDesc& describe(const Fill*);

}  // namespace effect_layer_kind

using EffectLayerKindBase = std::variant<effect_layer_kind::Clip, effect_layer_kind::Mask,
                                         effect_layer_kind::FilmLook, effect_layer_kind::Fill>;

// Tagged by "type" beside the layer's own keys.
struct EffectLayerKind : EffectLayerKindBase {
  using Clip = effect_layer_kind::Clip;
  using Mask = effect_layer_kind::Mask;
  using FilmLook = effect_layer_kind::FilmLook;
  using Fill = effect_layer_kind::Fill;

  using EffectLayerKindBase::EffectLayerKindBase;

  friend bool operator==(const EffectLayerKind& a, const EffectLayerKind& b) {
    return static_cast<const EffectLayerKindBase&>(a) == static_cast<const EffectLayerKindBase&>(b);
  }
};

// A format-1 layer.
struct EffectLayer {
  std::string name;
  bool hidden = false;
  EffectLayerKind kind;

  bool operator==(const EffectLayer&) const = default;
};

// Looks at the middle of the canvas.
struct EffectCamera {
  float perspective = 1.8f;  // canvas heights from the canvas, 0.5–10

  bool operator==(const EffectCamera&) const = default;
};

struct VariantSet {
  std::string path;      // a JSON pointer into the effect file
  rec::JsonValue value;  // held as given

  bool operator==(const VariantSet&) const = default;
};

struct EffectVariant {
  std::string name;             // 1–40 characters
  std::vector<VariantSet> set;  // applied in order to the effect as it is

  bool operator==(const EffectVariant&) const = default;
};

struct TransitionEffect {
  std::uint32_t format = EFFECT_FORMAT;
  EffectId id;
  std::string name;
  clip::TransitionKind fallback = clip::TransitionKind::dissolve;  // kept, never drawn
  Time duration = Time::from_us(600000);
  EffectClip top = EffectClip::outgoing;
  std::vector<EffectLayer> layers;                    // format 1
  std::vector<effect_graph::EffectGraphLayer> stack;  // formats 2 and 3, bottom to top
  std::vector<effect_graph::EffectAsset> assets;
  EffectCamera camera;
  std::optional<clip::BuiltinSound> sound;
  std::optional<std::string> base_name;  // variant 0's name; none: "Default"
  std::vector<EffectVariant> variants;   // variant n is variants[n - 1]
  clip_effect::EffectKind kind = clip_effect::EffectKind::transition;
  std::optional<clip_effect::ClipEffectSettings> clip;
  bool edited = false;  // changed in this project: not brought up to date on open

  bool operator==(const TransitionEffect&) const = default;
};

// The number of a built-in kind's variant named by `name`: a JSON string equal, byte for
// byte, to one of the kind's variant names. None for any other value.
std::optional<std::uint8_t> transition_variant_index(clip::TransitionKind kind,
                                                     const nlohmann::json& name);

const rec::VariantDesc& describe(const EffectLayerKind*);
const rec::RecordDesc& describe(const EffectLayer*);
const rec::RecordDesc& describe(const EffectCamera*);
const rec::RecordDesc& describe(const VariantSet*);
const rec::RecordDesc& describe(const EffectVariant*);
const rec::RecordDesc& describe(const TransitionEffect*);

}  // namespace qm_core::model::transition_effect
