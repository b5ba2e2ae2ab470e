/*
 * Turns a colour grade, with its percent sliders, wheels, curves, LUT and footage kind, into the
 * colour it gives for one RGB input. prepare does the work that doesn't depend on the pixel, such
 * as curve tables and gains, and leaves the wheels, the HSL bands and the LUT empty when they
 * would change nothing. apply runs the prepared steps in a fixed order, and apply_full calls it
 * and then adds the look, the basic sliders, tint and posterize, and skin protection. The code
 * here keeps no state between calls, so one PreparedGrade can serve many pixels.
 */
#include "qm/core/logic/grade_bake.hpp"
#include "qm/core/model/luma.hpp"

#include <algorithm>
#include <cmath>

namespace qm_core::logic::grade_bake {

namespace mc = model::clip;

namespace {

// The amounts are shares, not percents: look_for adds them to sliders already scaled by unit, so
// 0.1 here weighs as much as 10 on a slider.
struct Look {
  std::string_view name;
  float brightness, contrast, saturation, warmth, vignette, faded_blacks, split;
};

// The rows are positional and must follow the field order of Look.
constexpr Look kLooks[] = {
    {"cool", 0.02f, 0, 0.1f, -0.25f, 0, 0, 0},
    {"fade", 0.08f, -0.2f, -0.2f, 0, 0, 0.15f, 0},
    {"soft", 0.05f, -0.1f, 0, 0, 0, 0.05f, 0},
    {"warm", 0, 0, 0.15f, 0.35f, 0, 0, 0},
    {"mono", 0, 0.1f, -1, 0, 0, 0, 0},
    {"film", 0.02f, -0.08f, -0.12f, 0.12f, 0.25f, 0.12f, 0.15f},
    {"noir", -0.05f, 0.4f, -1, 0, 0.45f, 0, 0},
    {"neon", 0, 0.15f, 0.7f, -0.1f, 0.2f, 0, 0.4f},
    {"night", -0.3f, 0.05f, -0.2f, -0.35f, 0.3f, 0, 0},
    {"crisp", 0, 0.25f, 0.05f, 0, 0, 0, 0},
    {"moody", -0.1f, 0.2f, -0.25f, -0.1f, 0.35f, 0, 0.2f},
    {"matte", 0.04f, -0.1f, -0.05f, 0, 0, 0.25f, 0},
    {"sepia", 0.02f, 0.05f, -0.6f, 0.45f, 0.15f, 0.05f, 0},
    {"bleach", 0.05f, 0.3f, -0.6f, 0, 0, 0, 0},
    {"golden", 0.03f, 0.12f, 0.2f, 0.4f, 0.15f, 0, 0.2f},
    {"punchy", 0, 0.3f, 0.35f, 0.05f, 0.1f, 0, 0},
    {"pastel", 0.1f, -0.15f, -0.1f, 0.05f, 0, 0.1f, 0},
    {"sunset", 0, 0.08f, 0.2f, 0.5f, 0.15f, 0, 0.3f},
    {"arctic", 0.05f, 0.05f, -0.1f, -0.45f, 0.1f, 0, 0},
    {"vibrant", 0, 0.05f, 0.5f, 0, 0, 0, 0},
    {"vintage", 0.05f, -0.15f, -0.35f, 0.3f, 0.3f, 0.2f, 0},
    {"cinematic", 0, 0.15f, -0.15f, 0.1f, 0.25f, 0, 0.3f},
    {"teal-orange", 0, 0.1f, 0.25f, 0, 0.1f, 0, 0.7f},
};

// Needed before any clamp, because std::clamp hands a NaN straight through.
float finite(float v) { return std::isfinite(v) ? v : 0.0f; }
// A percent field as a share in −1…1; not a number is 0.
float unit(float percent) { return std::clamp(finite(percent) / 100.0f, -1.0f, 1.0f); }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float luma(const Rgb& c) { return model::luma709(c); }
float smooth(float x) {
  x = clamp01(x);
  return x * x * (3 - 2 * x);
}
Rgb clamped(Rgb c) {
  for (float& v : c) v = clamp01(v);
  return c;
}

// Null both when the grade has no look and when its name isn't in the table, so an unknown look
// acts like none.
const Look* find_look(const mc::ColorGrade& g) {
  if (!g.look) return nullptr;
  for (const Look& l : kLooks)
    if (l.name == *g.look) return &l;
  return nullptr;
}

Rgb wheel_values(const mc::ColorWheel& w, float k, float m) {
  const float x = finite(w.x), y = finite(w.y), l = unit(w.level);
  return {k * 0.81649655f * x + m * l, k * (-0.40824828f * x - 0.70710677f * y) + m * l,
          k * (-0.40824828f * x + 0.70710677f * y) + m * l};
}

// The level is compared as a raw percent, before unit, which is why its limit differs from that of
// x and y.
bool neutral_wheel(const mc::ColorWheel& w) {
  return !(std::fabs(finite(w.x)) >= 0.0001f) && !(std::fabs(finite(w.y)) >= 0.0001f) &&
         !(std::fabs(finite(w.level)) >= 0.001f);
}

struct Hsv {
  float h = 0, s = 0, v = 0;
};

// Hue comes back in 0…1 rather than degrees. A grey has no hue and gets 0, and near black the
// saturation is 0, which also avoids dividing by zero.
Hsv to_hsv(const Rgb& c) {
  const float v = std::max({c[0], c[1], c[2]});
  const float chroma = v - std::min({c[0], c[1], c[2]});
  float h = 0;
  if (!(chroma < 0.000001f)) {
    // The exact comparison works because v is a copy of one of the channels.
    if (v == c[0]) {
      h = std::fmod((c[1] - c[2]) / chroma, 6.0f);
      // fmod keeps the sign, so hues between magenta and red come out negative: (1, 0, 0.5) gives
      // -0.5, moved to 5.5 and then to about 0.917.
      if (h < 0) h += 6;
    } else if (v == c[1]) {
      h = (c[2] - c[0]) / chroma + 2;
    } else {
      h = (c[0] - c[1]) / chroma + 4;
    }
    h /= 6;
  }
  const float s = v < 0.000001f ? 0.0f : chroma / v;
  return {h, s, v};
}

float wrap01(float h) {
  h -= std::floor(h);
  // A tiny negative hue can round to exactly 1 after the subtraction; it must become 0 to stay
  // below 1.
  return h >= 1 ? 0 : h;
}

Rgb from_hsv(const Hsv& c) {
  const float h6 = wrap01(c.h) * 6;
  const float fl = std::floor(h6);
  // The sector of the colour circle, 0 to 5; f is the position inside it, which q and t use to
  // fade one channel down or up.
  const int i = int(fl) % 6;
  const float f = h6 - fl, v = c.v, s = c.s;
  const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
  switch (i) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

// The band values at a hue, blended between the two nearest band centres.
Rgb hsl_at(const HslNumbers& bands, float hue_degrees) {
  // The last centre, 360, is the first band again, which closes the circle. A hue of 45 gives half
  // of bands 1 and 2, and 337.5 gives half of bands 7 and 0.
  constexpr float centre[] = {0, 30, 60, 120, 180, 225, 270, 315, 360};
  std::size_t j = 0;
  while (j < 7 && hue_degrees > centre[j + 1]) ++j;
  const float w = clamp01((hue_degrees - centre[j]) / (centre[j + 1] - centre[j]));
  const Rgb& lo = bands[j];
  const Rgb& hi = bands[(j + 1) % 8];
  return {(1 - w) * lo[0] + w * hi[0], (1 - w) * lo[1] + w * hi[1], (1 - w) * lo[2] + w * hi[2]};
}

// The order matters: the band is picked by the incoming hue, while the hue curve reads the hue
// after the band has shifted it. Expects rgb already clamped to 0…1.
Rgb hsv_stage(const PreparedGrade& g, const Rgb& rgb) {
  Hsv c = to_hsv(rgb);
  // The factor shrinks as saturation grows, so pale colours gain most: at full vibrance 0.2
  // becomes 0.392, but 0.8 only 0.992.
  if (g.vibrance != 0) c.s = clamp01((g.vibrance * (1 - c.s) * 1.2f + 1) * c.s);
  if (g.hsl) {
    const Rgb band = hsl_at(*g.hsl, c.h * 360);
    c.h += 30 * band[0] / 360;
    c.s = clamp01(c.s * (1 + band[1]));
    // Scaled by saturation so that a band's luminance leaves greys alone.
    c.v = clamp01((0.5f * band[2] * c.s + 1) * c.v);
  }
  // The curve's 0.5 is neutral because of the factor 2, so 0 removes the colour and 1 doubles the
  // saturation.
  if (g.hue_sat) c.s = clamp01(2 * c.s * table_lookup(*g.hue_sat, wrap01(c.h)));
  // Reads the luma of the colour as it entered this stage, not after the changes above.
  if (g.luma_sat) c.s = clamp01(2 * c.s * table_lookup(*g.luma_sat, clamp01(luma(rgb))));
  return from_hsv(c);
}

// Undoes the camera or broadcast curve of one channel and gives linear light, which can go well
// above 1. x must be in 0…1; footage_to_display clamps it first. A kind without a case returns x
// as it is.
float decode_channel(mc::FootageKind kind, float x) {
  switch (kind) {
    case mc::FootageKind::apple_log:
      return x >= 0.20855531f ? std::exp2((x - 0.69336945f) / 0.08550479f) - 0.00964052f
                              : std::sqrt(x / 47.287113f) - 0.05641088f;
    case mc::FootageKind::slog3:
      return x >= 0.16736099f ? std::pow(10.0f, (1023 * x - 420) / 261.5f) * 0.19f - 0.01f
                              : (1023 * x - 95) * 0.01125f / 76.2103f;
    case mc::FootageKind::vlog:
      return x < 0.181f ? (x - 0.125f) / 5.6f
                        : std::pow(10.0f, (x - 0.598206f) / 0.241514f) - 0.00873f;
    case mc::FootageKind::hlg: {
      const float lin =
          x <= 0.5f ? x * x / 3 : (std::exp((x - 0.5599107f) / 0.17883277f) + 0.28466892f) / 12;
      // A signal of 0.75 decodes to about 0.265, which this factor brings to about 1.
      return lin * 3.77f;
    }
    case mc::FootageKind::pq: {
      constexpr float m1 = 0.1593017578125f, m2 = 78.84375f, c1 = 0.8359375f, c2 = 18.8515625f,
                      c3 = 18.6875f;
      const float p = std::pow(x, 1 / m2);
      // The max keeps the base of the power from going negative for the darkest signals.
      const float nits = 10000 * std::pow(std::max(p - c1, 0.0f) / (c2 - c3 * p), 1 / m1);
      // Puts 203 nits at 1. The full signal of 10000 nits gives about 49, which the shoulder in
      // footage_to_display brings back into range.
      return nits / 203;
    }
  }
  return x;
}

// Each row sums to 1 up to rounding, as in the matrices of gamut, so greys stay grey. Saturated
// colours can come out negative.
constexpr std::array<Rgb, 3> kRec2020To709{
    {{1.6605f, -0.5876f, -0.0728f}, {-0.1246f, 1.1329f, -0.0083f}, {-0.0182f, -0.1006f, 1.1187f}}};

const std::array<Rgb, 3>& gamut(mc::FootageKind kind) {
  static constexpr std::array<Rgb, 3> slog3{
      {{1.8066f, -0.6953f, -0.1113f}, {-0.17f, 1.3059f, -0.1359f}, {-0.0252f, -0.1544f, 1.1796f}}};
  static constexpr std::array<Rgb, 3> vlog{{{1.6269f, -0.5401f, -0.0868f},
                                            {-0.1785f, 1.4179f, -0.2394f},
                                            {-0.0444f, -0.1959f, 1.2403f}}};
  if (kind == mc::FootageKind::slog3) return slog3;
  if (kind == mc::FootageKind::vlog) return vlog;
  return kRec2020To709;
}

}  // namespace

// Lift fades out towards white: with the other values at 0, a lift of 0.2 moves 0.5 to 0.6 and
// leaves 1 in place. Both max calls on the value keep the base of the power at 0 or above, and the
// floor of 0.2 holds the exponent to at most 5. The offset comes last and can leave 0…1.
float wheel_channel(float v, float lift, float gamma, float gain, float offset) {
  const float u = std::max(v, 0.0f);
  const float w = std::max((gain + 1) * ((1 - std::min(u, 1.0f)) * lift + u), 0.0f);
  return std::pow(w, 1 / std::max(gamma + 1, 0.2f)) + offset;
}

// Luma weighs the two tints, so black takes only teal and white only orange. The result isn't
// clamped; apply_full does that later.
Rgb split_tone(Rgb rgb, float split) {
  const float y = luma(rgb);
  constexpr Rgb teal{-0.04f, 0.05f, 0.08f}, orange{0.09f, 0.03f, -0.05f};
  for (std::size_t i = 0; i < 3; ++i) rgb[i] += split * ((1 - y) * teal[i] + y * orange[i]);
  return rgb;
}

Rgb mat3_mul(const std::array<Rgb, 3>& m, Rgb rgb) {
  Rgb out{};
  for (std::size_t r = 0; r < 3; ++r)
    out[r] = m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2];
  return out;
}

// Adds slider and look, then clamps: a contrast of 80 with "noir" makes 1.2 and ends at 1. Faded
// blacks and split have no slider and come from the look alone.
GradeSliders look_for(const mc::ColorGrade& g) {
  static constexpr Look kNone{"", 0, 0, 0, 0, 0, 0, 0};
  const Look& l = find_look(g) ? *find_look(g) : kNone;
  auto add = [](float slider, float look) { return std::clamp(unit(slider) + look, -1.0f, 1.0f); };
  return {add(g.brightness, l.brightness),
          add(g.contrast, l.contrast),
          add(g.saturation, l.saturation),
          add(g.warmth, l.warmth),
          std::clamp(unit(g.vignette) + l.vignette, 0.0f, 1.0f),
          l.faded_blacks,
          l.split};
}

// Decides whether bake_lut uses apply_full or apply, and whether bake_key takes in the fields only
// apply_full reads. A new effect in apply_full that should force the full bake has to be tested
// here too.
bool needs_detail(const mc::ColorGrade& g) {
  return finite(g.protect_skin) >= 0.001f ||
         (g.gradient_map && finite(g.gradient_map->mix) >= 0.001f) ||
         (g.posterize && finite(g.posterize->mix) >= 0.001f && g.posterize->levels > 1);
}

// Every share goes through unit or finite here, so apply can use the numbers without checking them
// again.
PreparedGrade prepare(const mc::ColorGrade& g, std::optional<LutView> lut) {
  PreparedGrade p;
  if (g.wheels && finite(g.wheels->mix) >= 0.001f &&
      !(neutral_wheel(g.wheels->shadows) && neutral_wheel(g.wheels->midtones) &&
        neutral_wheel(g.wheels->highlights) && neutral_wheel(g.wheels->offset))) {
    // The pairs of factors set how far each wheel reaches: the first scales its colour, the second
    // its level.
    p.wheels = WheelNumbers{wheel_values(g.wheels->shadows, 0.25f, 0.2f),
                            wheel_values(g.wheels->midtones, 0.25f, 0.3f),
                            wheel_values(g.wheels->highlights, 0.3f, 0.4f),
                            wheel_values(g.wheels->offset, 0.12f, 0.12f)};
    p.wheel_mix = std::min(g.wheels->mix / 100, 1.0f);
  }
  if (g.curves) {
    p.master = curve_table(g.curves->master, false, 0, 1);
    p.red = curve_table(g.curves->red, false, 0, 1);
    p.green = curve_table(g.curves->green, false, 0, 1);
    p.blue = curve_table(g.curves->blue, false, 0, 1);
    // The hue curve is periodic because hue 0 and 1 are the same colour. Both saturation curves
    // rest at 0.5, the neutral value in hsv_stage.
    p.hue_sat = curve_table(g.curves->hue_sat, true, 0.5f, 0.5f);
    p.luma_sat = curve_table(g.curves->luma_sat, false, 0.5f, 0.5f);
  }
  if (g.hsl) {
    const mc::HslAdjust* bands[] = {&g.hsl->red,  &g.hsl->orange, &g.hsl->yellow, &g.hsl->green,
                                    &g.hsl->aqua, &g.hsl->blue,   &g.hsl->purple, &g.hsl->magenta};
    HslNumbers n{};
    bool any = false;
    for (std::size_t i = 0; i < 8; ++i) {
      n[i] = {unit(bands[i]->hue), unit(bands[i]->saturation), unit(bands[i]->luminance)};
      // Bands that all stay below 0.001 leave p.hsl empty, so apply can skip the trip through HSV.
      for (float v : n[i]) any = any || std::fabs(v) >= 0.001f;
    }
    if (any) p.hsl = n;
  }
  // Exposure spans two stops each way: 100 gives a gain of 4, -100 a gain of 0.25.
  p.exposure_gain = std::exp2(2 * unit(g.exposure));
  p.whites_gain = 1 + 0.25f * unit(g.whites);
  // One slider feeds two steps, and at most one is active: 50 gives a lift of 0.06, -50 a black
  // point of 0.05.
  const float b = unit(g.blacks);
  p.lift = 0.12f * std::max(b, 0.0f);
  p.black_point = 0.1f * std::max(-b, 0.0f);
  p.highlights = unit(g.highlights);
  p.shadows = unit(g.shadows);
  p.tint = unit(g.tint);
  p.vibrance = unit(g.vibrance);
  p.detail_ops.gradient_map = g.gradient_map;
  p.detail_ops.posterize = g.posterize;
  // Takes both the grade's LUT entry and the loaded samples; without either the step is skipped.
  if (g.lut && lut) {
    p.lut_amount = std::clamp(finite(g.lut->intensity) / 100, 0.0f, 1.0f);
    if (p.lut_amount > 0) p.lut = lut;
  }
  p.sliders = look_for(g);
  p.protect_skin = unit(g.protect_skin);
  p.footage = g.footage;
  return p;
}

// Values may leave 0…1 between the steps until the first clamped call, so a gain can push a
// channel over 1 and a later step bring it back. Changing the order changes the picture.
Rgb apply(const PreparedGrade& g, Rgb rgb) {
  if (g.footage) rgb = footage_to_display(*g.footage, rgb);
  if (g.lut) {
    const Rgb l = lut_sample(*g.lut, rgb);
    for (std::size_t i = 0; i < 3; ++i) rgb[i] += (l[i] - rgb[i]) * g.lut_amount;
  }
  for (float& v : rgb) v *= g.exposure_gain * g.whites_gain;
  // Moves the black point to 0 and keeps 1 at 1; the lift below does the reverse, raising 0 and
  // again keeping 1.
  if (g.black_point > 0)
    for (float& v : rgb) v = std::max((v - g.black_point) / (1 - g.black_point), 0.0f);
  if (g.lift > 0)
    for (float& v : rgb) v = g.lift + (1 - g.lift) * v;
  if (g.highlights != 0 || g.shadows != 0) {
    const float y = std::max(luma(rgb), 0.0f);
    // The highlight weight starts at a luma of 0.45 and is full at 1. The shadow weight is full at
    // 0 and gone at 0.55, so the two overlap a little.
    const float a = clamp01((y - 0.45f) / 0.55f);
    const float c = std::min(y / 0.55f, 1.0f);
    const float y2 = std::max(y + (1 - c * c * (3 - 2 * c)) * g.shadows * 0.3f +
                                  a * a * (3 - 2 * a) * g.highlights * 0.3f,
                              0.0f);
    // Scaling by y2 / y keeps the ratios between channels, and so the hue. With shadows at 1 a
    // luma of 0.275 becomes 0.425. Near black the ratio would blow up, so the new luma is added
    // instead.
    for (float& v : rgb) v = y <= 0.0001f ? v + y2 : v * (y2 / y);
  }
  if (g.tint != 0) {
    rgb[0] += 0.04f * g.tint;
    rgb[1] -= 0.06f * g.tint;
    rgb[2] += 0.04f * g.tint;
  }
  if (g.wheels) {
    const WheelNumbers& w = *g.wheels;
    for (std::size_t i = 0; i < 3; ++i) {
      const float graded = wheel_channel(rgb[i], w.lift[i], w.gamma[i], w.gain[i], w.offset[i]);
      rgb[i] += (graded - rgb[i]) * g.wheel_mix;
    }
  }
  if (g.master)
    for (float& v : rgb) v = table_lookup(*g.master, v);
  if (g.red) rgb[0] = table_lookup(*g.red, rgb[0]);
  if (g.green) rgb[1] = table_lookup(*g.green, rgb[1]);
  if (g.blue) rgb[2] = table_lookup(*g.blue, rgb[2]);
  // The HSV stage needs channels in 0…1, and tint, wheels and offsets may have left that range.
  rgb = clamped(rgb);
  if (g.hue_sat || g.luma_sat || g.hsl || g.vibrance != 0) rgb = hsv_stage(g, rgb);
  return clamped(rgb);
}

Rgb apply_full(const PreparedGrade& g, Rgb input) {
  Rgb rgb = apply(g, input);
  const GradeSliders& s = g.sliders;
  // Brightness goes in before contrast, so contrast scales it too: 0.5 with brightness 0.4 and
  // contrast 0.5 ends at 0.65.
  for (float& v : rgb) v = (v + 0.25f * s.brightness - 0.5f) * (1 + s.contrast) + 0.5f;
  const float y = luma(rgb);
  for (float& v : rgb) v = (v - y) * (1 + s.saturation) + y;
  rgb[0] += 0.08f * s.warmth;
  rgb[1] += 0.02f * s.warmth;
  rgb[2] -= 0.08f * s.warmth;
  rgb = split_tone(rgb, s.split);
  for (float& v : rgb) v = s.faded_blacks + (1 - s.faded_blacks) * v;
  rgb = clamped(rgb);
  rgb = g.detail_ops.apply_tint_and_posterize(rgb);
  if (g.protect_skin > 0) {
    // The reference is the ungraded input, brought to display form so that it compares with the
    // graded colour.
    const Rgb o = clamped(g.footage ? footage_to_display(*g.footage, input) : input);
    const float k = g.protect_skin * skin_weight(o);
    if (k > 0) {
      const float yg = luma(rgb), yo = std::max(luma(o), 0.0001f);
      for (std::size_t i = 0; i < 3; ++i) {
        // Keeps the original colour at the graded brightness: a red of 0.7 at luma 0.5, graded to
        // luma 0.4, gives 0.56.
        const float kept = clamp01(o[i] * yg / yo);
        rgb[i] += k * (kept - rgb[i]);
      }
    }
  }
  return rgb;
}

// A product of soft ramps, so any one of them at 0 rules the colour out. The weight is full for a
// value from 0.3, a saturation of 0.2 to 0.6 and a hue of 4 to 40 degrees.
float skin_weight(Rgb rgb) {
  const Hsv c = to_hsv(rgb);
  float h = c.h * 360;
  // Brings hues just below red next to 0, so 350 becomes -10 and falls on the lower ramp.
  if (h > 180) h -= 360;
  return smooth((c.v - 0.15f) / 0.15f) * smooth((c.s - 0.08f) / 0.12f) * smooth((h + 12) / 16) *
         (1 - smooth((c.s - 0.6f) / 0.2f)) * (1 - smooth((h - 40) / 16));
}

Rgb footage_to_display(mc::FootageKind kind, Rgb rgb) {
  for (float& v : rgb) v = decode_channel(kind, clamp01(v));
  // The matrix holds only for linear light, so it has to come after decoding and before the
  // display power.
  rgb = mat3_mul(gamut(kind), rgb);
  for (float& v : rgb) {
    float y = std::max(v, 0.0f);
    // A shoulder that leaves values up to 0.6 alone and bends the rest towards 1 without a kink: 1
    // becomes about 0.853.
    if (y > 0.6f) y = 0.6f + 0.4f * (1 - std::exp(-(y - 0.6f) / 0.4f));
    v = std::pow(y, 1 / 2.2f);
  }
  return rgb;
}

// Blends the eight lattice points around the colour. Input outside 0…1 takes the value at the
// edge.
Rgb lut_sample(const LutView& lut, Rgb rgb) {
  const std::size_t n = lut.size;
  // Dividing instead of multiplying n three times can't overflow. A lattice with too few samples
  // returns the colour unchanged.
  if (n < 2 || lut.values.size() / 3 / n / n < n) return rgb;
  std::size_t lo[3];
  float f[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const float p = clamp01(std::isnan(rgb[i]) ? 0.0f : rgb[i]) * float(n - 1);
    // Stops at n - 2 so that the upper neighbour exists: with 33 points an input of 1 gives cell
    // 31 and fraction 1.
    lo[i] = std::min(std::size_t(p), n - 2);
    f[i] = p - float(lo[i]);
  }
  auto at = [&](std::size_t r, std::size_t g, std::size_t b, std::size_t ch) {
    // Red runs fastest and blue slowest, the same layout bake_lut writes.
    return lut.values[3 * (r + n * (g + n * b)) + ch];
  };
  Rgb out{};
  for (std::size_t ch = 0; ch < 3; ++ch) {
    float acc = 0;
    for (std::size_t corner = 0; corner < 8; ++corner) {
      // The three bits of corner choose the lower or upper neighbour per axis; the eight weights
      // sum to 1.
      const std::size_t dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
      const float w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
      acc += w * at(lo[0] + dr, lo[1] + dg, lo[2] + db, ch);
    }
    out[ch] = acc;
  }
  return out;
}

}  // namespace qm_core::logic::grade_bake
