// A layer of a format-2 effect: where it sits, how it mixes with what lies under it, its
// matte and filters, and what it draws. Layers stand in the effect's stack and in groups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/model/clip/repeat.hpp"  // MatteMode, until it moves here
#include "qm/core/model/clip_effect/settings.hpp"
#include "qm/core/model/effect_graph/asset.hpp"
#include "qm/core/model/effect_graph/color.hpp"
#include "qm/core/model/effect_graph/drawing.hpp"
#include "qm/core/model/effect_graph/filter.hpp"
#include "qm/core/model/effect_graph/particles.hpp"
#include "qm/core/model/transition_effect/kinds.hpp"
#include "qm/core/model/transition_effect/value.hpp"
#include "qm/core/rec/box.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::effect_graph {

struct EffectGraphLayer;

enum class GroupSpace : std::uint8_t { flat, three_d };

// One struct per kind. Distances are px at 1080, positions shares of the canvas, progress
// 0 at the effect's start to 1 at its end.
namespace layer_kind {

using transition_effect::fixed;
using transition_effect::Value;
using transition_effect::value_zero;

struct Clip {
  transition_effect::EffectClip clip = transition_effect::EffectClip::outgoing;
  clip_effect::ClipTime time;  // its keys stand beside `clip`
  bool operator==(const Clip&) const = default;
};

struct Subject {
  clip_effect::SubjectFill fill = clip_effect::SubjectFill::picture;
  clip_effect::ClipTime time;
  bool operator==(const Subject&) const = default;
};

struct Media {
  std::string asset;  // an `EffectAsset` id
  float offset = 0;   // seconds into a video at the layer's start
  float speed = 1;
  bool loop = false;  // else a video holds its last frame
  MediaFit fit = MediaFit::cover;
  bool operator==(const Media&) const = default;
};

struct Solid {
  ColorValue color = "#FFFFFF";
  bool operator==(const Solid&) const = default;
};

struct Gradient {
  GradientShape shape = GradientShape::linear;
  Value x0 = value_zero();
  Value y0 = fixed(0.5f);
  Value x1 = fixed(1);
  Value y1 = fixed(0.5f);
  std::vector<EffectGradientStop> stops;  // 2–8
  Value offset = value_zero();
  bool repeat = false;
  bool operator==(const Gradient&) const = default;
};

struct Noise {
  NoiseKind noise = NoiseKind::fbm;
  Value scale = fixed(240);
  std::uint8_t detail = 5;  // octaves, 1–8
  Value evolution = value_zero();
  Value offset_x = value_zero();
  Value offset_y = value_zero();
  Value contrast = fixed(1);
  Value brightness = value_zero();
  std::uint32_t seed = 0;
  bool color = false;  // three channels instead of grey
  bool operator==(const Noise&) const = default;
};

struct Shape {
  EffectShapeKind shape = EffectShapeKind::rect;
  Value width = fixed(400);
  Value height = fixed(400);
  Value roundness = value_zero();
  std::uint8_t sides = 5;  // 3–64
  Value inner = fixed(0.5f);
  std::vector<EffectPathPoint> path;
  bool closed = true;
  std::vector<std::vector<EffectPathPoint>> contours;  // filled even-odd with the path
  Value trim = fixed(1);
  ColorValue fill = "#FFFFFF";
  Value fill_opacity = fixed(1);
  Value stroke_width = value_zero();
  ColorValue stroke = "#FFFFFF";
  Value feather = fixed(1);
  bool operator==(const Shape&) const = default;
};

struct Paint {
  std::vector<Stroke> strokes;  // in the order they were painted
  Value reveal = fixed(1);
  PaintTiming timing = PaintTiming::as_painted;
  Value size = fixed(1);
  bool operator==(const Paint&) const = default;
};

struct Edge {
  transition_effect::MaskShape shape = transition_effect::MaskShape::wipe;
  Value amount = transition_effect::value_ramp();
  Value angle = value_zero();
  Value feather = fixed(1);
  bool flip = false;
  std::optional<transition_effect::EffectFilmLook> look;  // cuts as this look instead
  std::uint8_t variant = 0;                               // of that look, 0–3
  bool operator==(const Edge&) const = default;
};

struct Film {
  transition_effect::EffectFilmLook look = transition_effect::EffectFilmLook::film_burn;
  std::uint8_t variant = 0;
  Value progress = transition_effect::value_ramp();
  Value amount = fixed(1);
  bool operator==(const Film&) const = default;
};

// Its filters, the layer's own list, apply to everything below it in its group.
struct Adjust {
  bool operator==(const Adjust&) const = default;
};

struct Shader {
  std::string code;  // WGSL: `fn effect(uv: vec2<f32>, p: f32) -> vec4<f32>`
  std::vector<ShaderParam> params;
  bool operator==(const Shader&) const = default;
};

struct Group {
  std::vector<EffectGraphLayer> layers;  // bottom to top
  std::optional<float> aspect;           // width / height its layers were made for
  MediaFit fit = MediaFit::cover;
  GroupSpace space = GroupSpace::flat;
  bool operator==(const Group&) const;
};

const rec::RecordDesc& describe(const Clip*);
const rec::RecordDesc& describe(const Subject*);
const rec::RecordDesc& describe(const Media*);
const rec::RecordDesc& describe(const Solid*);
const rec::RecordDesc& describe(const Gradient*);
const rec::RecordDesc& describe(const Noise*);
const rec::RecordDesc& describe(const Shape*);
const rec::RecordDesc& describe(const Paint*);
const rec::RecordDesc& describe(const Edge*);
const rec::RecordDesc& describe(const Film*);
const rec::RecordDesc& describe(const Adjust*);
const rec::RecordDesc& describe(const Shader*);
const rec::RecordDesc& describe(const Group*);

}  // namespace layer_kind

// The particle settings are held out of line; equality compares them by value.
using LayerKindBase =
    std::variant<layer_kind::Clip, layer_kind::Subject, layer_kind::Media, layer_kind::Solid,
                 layer_kind::Gradient, layer_kind::Noise, layer_kind::Shape, layer_kind::Paint,
                 layer_kind::Edge, layer_kind::Film, layer_kind::Adjust,
                 rec::Box<particles::Particles>, layer_kind::Shader, layer_kind::Group>;

// What a layer draws; tagged by "type" beside the layer's own keys.
struct LayerKind : LayerKindBase {
  using Clip = layer_kind::Clip;
  using Subject = layer_kind::Subject;
  using Media = layer_kind::Media;
  using Solid = layer_kind::Solid;
  using Gradient = layer_kind::Gradient;
  using Noise = layer_kind::Noise;
  using Shape = layer_kind::Shape;
  using Paint = layer_kind::Paint;
  using Edge = layer_kind::Edge;
  using Film = layer_kind::Film;
  using Adjust = layer_kind::Adjust;
  using Particles = rec::Box<particles::Particles>;
  using Shader = layer_kind::Shader;
  using Group = layer_kind::Group;

  using LayerKindBase::LayerKindBase;

  friend bool operator==(const LayerKind& a, const LayerKind& b) {
    return static_cast<const LayerKindBase&>(a) == static_cast<const LayerKindBase&>(b);
  }
};

// Every value is a keyed number; the last four are the 3D ones.
struct LayerTransform {
  transition_effect::Value x = transition_effect::value_zero();
  transition_effect::Value y = transition_effect::value_zero();
  transition_effect::Value scale = transition_effect::fixed(1);
  transition_effect::Value scale_x = transition_effect::fixed(1);
  transition_effect::Value scale_y = transition_effect::fixed(1);
  transition_effect::Value rotation = transition_effect::value_zero();  // clockwise degrees
  transition_effect::Value skew = transition_effect::value_zero();
  transition_effect::Value anchor_x = transition_effect::fixed(0.5f);
  transition_effect::Value anchor_y = transition_effect::fixed(0.5f);
  transition_effect::Value rotate_x = transition_effect::value_zero();
  transition_effect::Value rotate_y = transition_effect::value_zero();
  transition_effect::Value z = transition_effect::value_zero();  // + farther away
  transition_effect::Value anchor_z = transition_effect::value_zero();

  bool operator==(const LayerTransform&) const = default;
};

// Unkeyed, scale 1, anchored in the middle, not moved or turned.
LayerTransform default_transform();

// The order is the file format's: append only.
enum class LayerBlend : std::uint8_t {
  normal,
  add,
  screen,
  multiply,
  overlay,
  soft_light,
  hard_light,
  color_dodge,
  color_burn,
  linear_burn,
  linear_light,
  vivid_light,
  pin_light,
  hard_mix,
  lighten,
  darken,
  lighter_color,
  darker_color,
  difference,
  exclusion,
  subtract,
  divide,
  hue,
  saturation,
  color,
  luminosity,
  stencil_alpha,
  silhouette_alpha,
};

// A layer used as a matte is not drawn itself; the matte layer is in the same group.
struct Matte {
  std::string layer;  // the matte layer's id
  MatteMode mode = MatteMode::Alpha;

  bool operator==(const Matte&) const = default;
};

enum class Backface : std::uint8_t { show, hide };

struct EffectGraphLayer {
  std::string id;  // unique in the effect: mattes and displace maps name layers by it
  std::string name;
  bool hidden = false;  // neither drawn nor usable as a matte
  float from = 0;       // progress span in which it shows
  float to = 1;
  LayerTransform transform;
  transition_effect::Value opacity = transition_effect::value_one();
  LayerBlend blend = LayerBlend::normal;
  std::optional<Matte> matte;
  std::vector<LayerFilter> filters;  // in order
  Backface backface = Backface::show;
  LayerKind kind;

  bool operator==(const EffectGraphLayer&) const = default;
};

const rec::EnumDesc& describe(const GroupSpace*);
const rec::VariantDesc& describe(const LayerKind*);
const rec::RecordDesc& describe(const LayerTransform*);
const rec::EnumDesc& describe(const LayerBlend*);
const rec::RecordDesc& describe(const Matte*);
const rec::EnumDesc& describe(const Backface*);
const rec::RecordDesc& describe(const EffectGraphLayer*);

}  // namespace qm_core::model::effect_graph
