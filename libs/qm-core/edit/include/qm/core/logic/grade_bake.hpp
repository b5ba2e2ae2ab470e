// A clip's colour grade turned into what the renderer needs: the quick sliders (with the named
// look) that the compositor applies per pixel from uniforms, and a per-colour grade for
// everything else, sampled on a lattice into a 3D table or written as a ".cube" file.
//
// Colours are 32-bit floats in display (gamma) space, 0 to 1; luma is Rec. 709 throughout.
// Numbers that are not finite in a grade count as neutral, so a damaged grade never poisons a
// table.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip/grade.hpp"

namespace qm_core::logic::grade_bake {

using Rgb = std::array<float, 3>;

// The slider numbers of a grade after its look: brightness, contrast, saturation and warmth in
// −1…1, vignette 0…1, faded blacks and the teal-orange split as the look gives them.
struct GradeSliders {
  float brightness = 0;
  float contrast = 0;
  float saturation = 0;
  float warmth = 0;
  float vignette = 0;
  float faded_blacks = 0;
  float split = 0;

  bool operator==(const GradeSliders&) const = default;
};

// A curve sampled at x = i / 1023.
inline constexpr std::size_t kCurveEntries = 1024;
using CurveTable = std::array<float, kCurveEntries>;

// A loaded 3D table: `size` points per side, size³ RGB triples, red index fastest. The data is
// the caller's and must outlive every use of a grade prepared with it.
struct LutView {
  std::uint32_t size = 0;
  std::span<const float> values;
};

// Lift, gamma, gain and offset of the colour wheels, each per R, G, B.
struct WheelNumbers {
  Rgb lift{};
  Rgb gamma{};
  Rgb gain{};
  Rgb offset{};
};

// Hue, saturation and luminance shifts (−1…1) of the eight hue bands, red to magenta.
using HslNumbers = std::array<Rgb, 8>;

// A grade ready to colour many pixels; read-only once made, so threads may share it.
struct PreparedGrade {
  std::optional<CurveTable> master;
  std::optional<CurveTable> red;
  std::optional<CurveTable> green;
  std::optional<CurveTable> blue;
  std::optional<CurveTable> hue_sat;   // periodic, neutral 0.5
  std::optional<CurveTable> luma_sat;  // neutral 0.5
  std::optional<WheelNumbers> wheels;
  float wheel_mix = 0;
  std::optional<HslNumbers> hsl;
  float exposure_gain = 1;
  float whites_gain = 1;
  float lift = 0;
  float black_point = 0;
  float highlights = 0;
  float shadows = 0;
  float tint = 0;
  float vibrance = 0;
  // The gradient map and posterize, held as a grade of their own so the model's operation
  // applies them.
  model::clip::ColorGrade detail_ops;
  std::optional<LutView> lut;
  float lut_amount = 0;
  GradeSliders sliders;
  float protect_skin = 0;
  std::optional<model::clip::FootageKind> footage;
};

GradeSliders look_for(const model::clip::ColorGrade& grade);

// `lut` is the table the grade's `lut` path names, loaded by the caller (or none); this reads
// no files. A LUT at intensity 0 is dropped.
PreparedGrade prepare(const model::clip::ColorGrade& grade, std::optional<LutView> lut);

// The per-colour grade without the sliders, gradient map, posterize and skin protection.
Rgb apply(const PreparedGrade& grade, Rgb rgb);
// `apply`, then the sliders, the gradient map and posterize, then skin protection.
Rgb apply_full(const PreparedGrade& grade, Rgb rgb);

// Log or HDR footage decoded, brought to Rec. 709 primaries, its highlights rolled off and
// encoded for display.
Rgb footage_to_display(model::clip::FootageKind kind, Rgb rgb);
// Trilinear lookup; a table smaller than 2 per side or short of data leaves the colour as is.
Rgb lut_sample(const LutView& lut, Rgb rgb);
// How much a colour looks like skin, 0…1.
float skin_weight(Rgb rgb);

// One channel through the colour wheels' lift, gamma, gain and offset.
float wheel_channel(float v, float lift, float gamma, float gain, float offset);
// The teal-orange split tone: teal into the shadows, orange into the highlights.
Rgb split_tone(Rgb rgb, float split);
// A 3×3 matrix (rows) times a colour.
Rgb mat3_mul(const std::array<Rgb, 3>& m, Rgb rgb);

// A curve's table through its points (monotone cubic); none without points. A periodic curve
// (hue) joins its ends across the wrap; others take `start` and `end` at x = 0 and 1.
std::optional<CurveTable> curve_table(std::span<const model::clip::CurvePoint> points,
                                      bool periodic, float start, float end);
float table_lookup(const CurveTable& table, float v);

// The grade needs the whole per-colour path (sliders included) in its table: skin protection,
// a gradient map or a posterize is on.
bool needs_detail(const model::clip::ColorGrade& grade);

// The grade sampled on a lattice of max(size, 2) points per side, red fastest, up to eight
// threads; the same values as one thread gives.
std::vector<float> bake_lut(const model::clip::ColorGrade& grade, std::optional<LutView> lut,
                            std::uint32_t size);

// "grade:" and 16 hex digits over exactly the fields that change the baked table.
std::string bake_key(const model::clip::ColorGrade& grade);

// The grade as a 33-point ".cube" file.
std::string cube_text(const model::clip::ColorGrade& grade, std::optional<LutView> lut,
                      std::string_view title);

}  // namespace qm_core::logic::grade_bake
