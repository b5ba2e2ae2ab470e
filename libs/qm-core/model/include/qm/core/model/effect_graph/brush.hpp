// Stamp brushes of paint layers: a tip stamped along the stroke, with jitter, pressure,
// tapering, paper grain and wet edges.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::effect_graph {

// The order is the file format's: append only.
enum class BrushTip : std::uint8_t {
  round,
  hard,
  pencil,
  marker,
  chalk,
  charcoal,
  bristle,
  ink,
  watercolor,
  spray,
  splatter,
  ember,
  glint,
  heart,
};

enum class GrainTexture : std::uint8_t { paper, canvas, noise };

// Fixed to the canvas.
struct BrushGrain {
  GrainTexture texture = GrainTexture::paper;
  float scale = 1;
  float amount = 0.5f;

  bool operator==(const BrushGrain&) const = default;
};

struct PressureMap {
  bool size = true;
  bool opacity = false;
  bool flow = false;

  bool operator==(const PressureMap&) const = default;
};

struct Brush {
  BrushTip tip = BrushTip::round;
  std::optional<std::string> tip_asset;  // a picture asset's brightness instead of `tip`
  float size = 40;                       // px at 1080
  float hardness = 0.8f;
  float spacing = 0.1f;  // share of the size
  float flow = 1;
  float opacity = 1;
  float angle = 0;
  float roundness = 1;
  bool follow = false;  // the tip turns with the stroke
  float scatter = 0;
  std::uint8_t count = 1;  // stamps a step
  float size_jitter = 0;
  float angle_jitter = 0;
  float opacity_jitter = 0;
  PressureMap pressure;
  float taper_start = 0;
  float taper_end = 0;
  std::optional<BrushGrain> grain;
  float wet = 0;
  std::uint32_t seed = 0;

  bool operator==(const Brush&) const = default;
};

const rec::EnumDesc& describe(const BrushTip*);
const rec::EnumDesc& describe(const GrainTexture*);
const rec::RecordDesc& describe(const BrushGrain*);
const rec::RecordDesc& describe(const PressureMap*);
const rec::RecordDesc& describe(const Brush*);

}  // namespace qm_core::model::effect_graph
