// The vocabulary that shape, text, image, generator, code and light contents share: how a
// stroke is drawn, which shape is drawn and its extras, gradients, trims, how a picture fits,
// the generator kinds, code-layer fields, light kinds and film looks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/rec/desc.hpp"

namespace qm_core::model::clip {

enum class StrokeAlign : std::uint8_t { inside, center, outside };
enum class StrokeJoin : std::uint8_t { miter, round, bevel };
enum class StrokeCap : std::uint8_t { butt, round, square };

const rec::EnumDesc& describe(const StrokeAlign*);
const rec::EnumDesc& describe(const StrokeJoin*);
const rec::EnumDesc& describe(const StrokeCap*);

// None for `join` and `cap` leaves the choice to whoever draws the stroke (paths and other
// shapes differ), so they are not defaulted to a value here.
struct StrokeStyle {
  StrokeAlign align = StrokeAlign::center;
  std::optional<StrokeJoin> join;
  std::optional<StrokeCap> cap;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> dash;  // dash length, gap

  // Holders leave `stroke_style` out while this holds.
  bool is_default() const { return *this == StrokeStyle{}; }
  bool operator==(const StrokeStyle&) const = default;
};
const rec::RecordDesc& describe(const StrokeStyle*);

// Skip rule for holders of a `StrokeStyle` field.
bool stroke_style_is_default(const void* style);

enum class ShapeKind : std::uint8_t {
  rectangle,
  ellipse,
  line,
  arrow,
  star,
  scallop,
  polygon,
  asterisk,
  path,
};
const rec::EnumDesc& describe(const ShapeKind*);

enum class GradientKind : std::uint8_t { linear, radial };
const rec::EnumDesc& describe(const GradientKind*);

struct ColorStop {
  float at = 0;
  std::string color;
  bool operator==(const ColorStop&) const = default;
};
const rec::RecordDesc& describe(const ColorStop*);

struct Gradient {
  GradientKind kind = GradientKind::linear;
  std::string from;
  std::string to;
  float angle = 0;
  std::vector<ColorStop> stops;
  std::optional<std::array<float, 2>> center;
  std::optional<std::array<float, 2>> size;
  bool operator==(const Gradient&) const = default;
};
const rec::RecordDesc& describe(const Gradient*);

struct Perforation {
  float size = 0;
  float gap = 0;
  bool operator==(const Perforation&) const = default;
};
const rec::RecordDesc& describe(const Perforation*);

struct Spokes {
  float start = 0;
  float vary = 0;
  bool operator==(const Spokes&) const = default;
};
const rec::RecordDesc& describe(const Spokes*);

enum class TrimOrder : std::uint8_t { together, one_by_one };
const rec::EnumDesc& describe(const TrimOrder*);

struct ShapeTrim {
  float start = 0;
  float end = 1;
  float offset = 0;
  TrimOrder order = TrimOrder::together;
  bool operator==(const ShapeTrim&) const = default;
};
const rec::RecordDesc& describe(const ShapeTrim*);

enum class ImageFit : std::uint8_t { cover, contain, fill };
const rec::EnumDesc& describe(const ImageFit*);

enum class GeneratorKind : std::uint8_t {
  truchet,
  particle_sphere,
  particle_torus,
  dot_grid,
  burst,
  rings,
  waveform,
  audio_wave,
  audio_meter,
  audio_ring,
  starfield,
  confetti,
  perspective_grid,
  spiral,
  orbits,
  radar,
  matrix_rain,
  bokeh,
  hexagons,
  stripes,
  flow_field,
  bar_chart,
  line_chart,
  donut,
  ripple,
  scanline,
  light_sweep,
  grain,
  glow_orbs,
  light_leak,
  glitch_strips,
};
const rec::EnumDesc& describe(const GeneratorKind*);

// `kind` is a free word ("text", "choice", ...), not an enumeration: unknown kinds are kept.
struct CodeVar {
  std::string name;
  std::string label;
  std::string kind;
  std::string default_value;  // JSON "default"
  std::vector<std::string> options;
  bool operator==(const CodeVar&) const = default;
};
const rec::RecordDesc& describe(const CodeVar*);

enum class LightKind : std::uint8_t { point, spot };
const rec::EnumDesc& describe(const LightKind*);

enum class FilmLook : std::uint8_t {
  film_burn,
  light_leak,
  grunge,
  scratches,
  dust,
  gate_weave,
  flicker,
  grain,
  lens_flare,
  projector,
};
const rec::EnumDesc& describe(const FilmLook*);

// Every record and enumeration of this header and of effect_layer.hpp.
std::span<const rec::TypeOps* const> shape_types();

}  // namespace qm_core::model::clip
