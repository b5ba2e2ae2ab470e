// A clip's colour grade and the records it holds, the colour key of a colour layer, and the
// background-removal key that sits beside the grade on a clip.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_core::model::clip {

// A `.cube` LUT saved in the project package (made by `lut_import`).
struct LutRef {
  std::string path;
  std::string name;
  std::uint16_t size = 0;  // points per side of the cube
  float intensity = 100;
  bool log = false;  // its name suggests log camera footage

  // Invalid for a blank path, OutOfRange for an intensity outside 0–100 or a size outside
  // 2–129 (model/src/model/clip/grade.cpp).
  std::expected<void, edit::CoreError> check() const;

  bool operator==(const LutRef&) const = default;
};

struct ColorWheel {
  float x = 0;  // red (+) or cyan (−), inside the unit circle with `y`
  float y = 0;
  float level = 0;

  bool operator==(const ColorWheel&) const = default;
};

struct ColorWheels {
  ColorWheel shadows;     // lift
  ColorWheel midtones;    // gamma
  ColorWheel highlights;  // gain
  ColorWheel offset;
  float mix = 100;

  bool operator==(const ColorWheels&) const = default;
};

struct CurvePoint {
  float x = 0;
  float y = 0;

  bool operator==(const CurvePoint&) const = default;
};

// An empty list leaves its curve straight.
struct ColorCurves {
  std::vector<CurvePoint> master;
  std::vector<CurvePoint> red;
  std::vector<CurvePoint> green;
  std::vector<CurvePoint> blue;
  std::vector<CurvePoint> hue_sat;
  std::vector<CurvePoint> luma_sat;

  bool operator==(const ColorCurves&) const = default;
};

struct HslAdjust {
  float hue = 0;  // ±100 is ±30°
  float saturation = 0;
  float luminance = 0;

  bool operator==(const HslAdjust&) const = default;
};

struct HslBands {
  HslAdjust red;
  HslAdjust orange;
  HslAdjust yellow;
  HslAdjust green;
  HslAdjust aqua;
  HslAdjust blue;
  HslAdjust purple;
  HslAdjust magenta;

  // Every value within 0.001 of 0.
  bool is_neutral() const;

  bool operator==(const HslBands&) const = default;
};

// Log or HDR footage, converted to a standard picture before the LUT and the grade.
enum class FootageKind : std::uint8_t { apple_log, slog3, vlog, hlg, pq };

struct GradientMap {
  std::vector<std::string> stops;  // "#RRGGBB", darkest first
  float mix = 100;
  bool keep_luma = false;

  bool operator==(const GradientMap&) const = default;
};

struct Posterize {
  std::uint8_t levels = 0;
  float smooth = 0;
  float mix = 100;

  bool operator==(const Posterize&) const = default;
};

struct FilmGrain {
  float amount = 0;
  float size = 1;  // px at 1080p
  bool color = false;

  bool operator==(const FilmGrain&) const = default;
};

// Sliders run −100…100 with 0 leaving the picture as it is.
struct ColorGrade {
  std::optional<std::string> look;  // none and "none" both mean no look
  float brightness = 0;
  float contrast = 0;
  float saturation = 0;
  float warmth = 0;
  float vignette = 0;  // 0–100
  float blur = 0;      // px at 1080p, 0–40
  float fisheye = 0;   // 0–100
  std::optional<LutRef> lut;
  float exposure = 0;
  float highlights = 0;
  float shadows = 0;
  float whites = 0;
  float blacks = 0;
  float tint = 0;
  float vibrance = 0;
  std::optional<ColorWheels> wheels;
  std::optional<ColorCurves> curves;
  std::optional<HslBands> hsl;
  std::optional<FootageKind> footage;
  float protect_skin = 0;  // 0–100
  std::optional<GradientMap> gradient_map;
  std::optional<Posterize> posterize;
  std::optional<FilmGrain> grain;

  // The first failed range check, as the text that edit commands report.
  std::optional<std::string> validate() const;

  // The 24 hsl slider values (hue, saturation, luminance per colour range, in range order) from
  // slider units −100…100 to shifts in −1…1; NaN stays NaN.
  static std::array<float, 24> hsl_to_unit(const std::array<float, 24>& sliders);

  // The grade changes nothing at all.
  bool is_neutral() const;
  // The grade needs its baked colour table (the sliders the shader does alone don't).
  bool uses_table() const;
  // One colour (r, g, b) after the gradient tint and then the posterize, as baked into the
  // colour table. Bad numbers flow through.
  std::array<float, 3> apply_tint_and_posterize(std::array<float, 3> rgb) const;

  bool operator==(const ColorGrade&) const = default;
};

// The selection of a colour layer: which colours under it the layer grades.
struct ClipColorKey {
  float hue = 0;  // degrees
  float hue_width = 40;
  float sat_min = 0;
  float sat_max = 100;
  float luma_min = 0;
  float luma_max = 100;
  float softness = 20;
  bool invert = false;
  // Set by the colour tools to show the selection itself while a key is being picked; never
  // saved, and handed to the selection pass as is.
  bool show_selection = false;

  std::optional<std::string> validate() const;

  // The key that selects every colour: what a layer without a key grades.
  static ClipColorKey full_range();
  // A key around one picked colour (channels 0–1); a grey takes every hue.
  static ClipColorKey from_color(float r, float g, float b);
  // The twelve numbers the colour layer's selection pass reads, in its order.
  std::array<float, 12> pass_params() const;

  bool operator==(const ClipColorKey&) const = default;
};

// How Remove background cuts the picture out.
enum class RemoveKind : std::uint8_t { subject, backdrop };

// A backdrop colour keyed out live. A default-made key is the one used when a clip removes a
// backdrop without a key of its own.
struct BackdropKey {
  std::string color = "#00C853";
  float similarity = 0.4f;
  float softness = 0.15f;
  float spill = 0.25f;

  // The key with its colour as "#" and six upper-case hex digits and its amounts clamped to
  // 0–1, or the invalid-edit error that says why it cannot be stored.
  std::expected<BackdropKey, edit::CoreError> normalize() const;

  bool operator==(const BackdropKey&) const = default;
};

const rec::RecordDesc& describe(const LutRef*);
const rec::RecordDesc& describe(const ColorWheel*);
const rec::RecordDesc& describe(const ColorWheels*);
const rec::RecordDesc& describe(const CurvePoint*);
const rec::RecordDesc& describe(const ColorCurves*);
const rec::RecordDesc& describe(const HslAdjust*);
const rec::RecordDesc& describe(const HslBands*);
const rec::EnumDesc& describe(const FootageKind*);
const rec::RecordDesc& describe(const GradientMap*);
const rec::RecordDesc& describe(const Posterize*);
const rec::RecordDesc& describe(const FilmGrain*);
const rec::RecordDesc& describe(const ColorGrade*);
const rec::RecordDesc& describe(const ClipColorKey*);
const rec::EnumDesc& describe(const RemoveKind*);
const rec::RecordDesc& describe(const BackdropKey*);

}  // namespace qm_core::model::clip
