// The small value types the drawing layers of an effect graph are made of: media fit,
// gradient stops, noise kinds, shapes with pen paths, and painted brush strokes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qm/core/model/effect_graph/brush.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::effect_graph {

enum class MediaFit : std::uint8_t { cover, contain, stretch };

enum class GradientShape : std::uint8_t { linear, radial, angular, diamond };

struct EffectGradientStop {
  float at = 0;  // 0–1 along the gradient
  std::string color;
  float alpha = 1;

  bool operator==(const EffectGradientStop&) const = default;
};

enum class NoiseKind : std::uint8_t { fbm, turbulence, ridged, cellular, value };

enum class EffectShapeKind : std::uint8_t { rect, ellipse, polygon, star, ring, path };

// Shares of the canvas; the handles are offsets from the point.
struct EffectPathPoint {
  float x = 0;
  float y = 0;
  float in_x = 0;
  float in_y = 0;
  float out_x = 0;
  float out_y = 0;

  bool operator==(const EffectPathPoint&) const = default;
};

enum class PaintTiming : std::uint8_t { as_painted, together, one_by_one };

struct Stroke {
  Brush brush;
  std::string color = "#FFFFFF";
  bool erase = false;  // paints away inside its layer
  // Five numbers a sample: x, y (shares of the canvas), pressure, tilt, seconds since the
  // stroke began. A trailing partial sample is kept as given.
  std::vector<float> points;
  float pause = 0;  // seconds after the previous stroke ended

  bool operator==(const Stroke&) const = default;
};

const rec::EnumDesc& describe(const MediaFit*);
const rec::EnumDesc& describe(const GradientShape*);
const rec::RecordDesc& describe(const EffectGradientStop*);
const rec::EnumDesc& describe(const NoiseKind*);
const rec::EnumDesc& describe(const EffectShapeKind*);
const rec::RecordDesc& describe(const EffectPathPoint*);
const rec::EnumDesc& describe(const PaintTiming*);
const rec::RecordDesc& describe(const Stroke*);

}  // namespace qm_core::model::effect_graph
