/*
 * Checks colour grades and colour keys, works out which parts of a grade do anything, and does the
 * maths for tints, posterizing and key parameters. The validate() methods stop at the first
 * problem and return its message, or nullopt when there is none. is_neutral() builds on
 * uses_table(), and both ignore amounts too small to matter. A colour key can start from a picked
 * colour in from_color(), be checked by validate(), and then be turned into shader numbers by
 * pass_params(), which leaves several ranges unclamped and so relies on that check. The describe()
 * tables at the end carry the keys, defaults and help text.
 */
#include "qm/core/model/clip/grade.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "qm/core/model/clip/privacy.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/model/hex_colour.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/model/luma.hpp"

namespace qm_core::model::clip {

namespace {

using edit::number_text;

// Both ends count as inside, while NaN and the infinities are outside. The validate() methods lean
// on this, so a bad number is refused by the same test as one out of range.
bool within(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Adds the "grade." prefix itself, so callers pass the rest of the path: "wheels.shadows.level"
// gives a message starting "grade.wheels.shadows.level must be".
std::string slider_message(std::string_view name, float v) {
  std::string m = "grade.";
  m += name;
  m += " must be −100…100, got ";
  m += number_text(v);
  return m;
}

// The counterpart of slider_message() for amounts that can't be negative, such as a mix. It only
// words the message; the caller has already done the test.
std::string share_message(std::string_view name, float v) {
  std::string m = "grade.";
  m += name;
  m += " must be 0–100, got ";
  m += number_text(v);
  return m;
}

// A NaN stays NaN: bad numbers flow through the calculations rather than turning into a bound.
float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Onto 0 up to 360 degrees.
float wrap_degrees(float v) {
  // fmod keeps the sign of its first argument, so negatives need one more turn: 725 gives 5 at
  // once, while −30 stays −30 and becomes 330 on the next line.
  const float r = std::fmod(v, 360.0f);
  return r < 0 ? r + 360.0f : r;
}

}  // namespace

// Reports the first failure only, in the order path, intensity, size. The name isn't tested, since
// it is just for show.
std::expected<void, edit::CoreError> LutRef::check() const {
  // Trimming is for the test alone: a path of nothing but white space counts as missing, but the
  // stored path keeps whatever spaces it has.
  if (text::utf8::trim_white_space(path).empty())
    return std::unexpected(
        edit::CoreError::invalid("give the path lut_import returned for this LUT"));
  // Written as "not inside" so that NaN fails: every comparison with NaN is false, and the
  // negation turns that into an error. Testing for below 0 or above 100 would let it through.
  if (!(intensity >= 0 && intensity <= 100))
    return std::unexpected(edit::CoreError::out_of_range("intensity", 0, 100, intensity));
  // A cube needs at least two points per side to have anything to interpolate between. Both limits
  // are allowed.
  if (size < 2 || size > 129)
    return std::unexpected(edit::CoreError::out_of_range("size", 2, 129, size));
  return {};
}

// A band counts as untouched when each of its values is within 0.001 of zero. The negated test
// makes a NaN count as a change, so a bad number isn't passed off as neutral. An added band must
// join this list, or its edits would go unnoticed.
bool HslBands::is_neutral() const {
  for (const HslAdjust* b : {&red, &orange, &yellow, &green, &aqua, &blue, &purple, &magenta})
    if (!(std::fabs(b->hue) < 0.001f && std::fabs(b->saturation) < 0.001f &&
          std::fabs(b->luminance) < 0.001f))
      return false;
  return true;
}

// Brings sliders of −100…100 to −1…1, slot by slot, so the output keeps the caller's order. For
// example 40 becomes 0.4 and −150 becomes −1.
std::array<float, 24> ColorGrade::hsl_to_unit(const std::array<float, 24>& sliders) {
  std::array<float, 24> out{};
  for (std::size_t i = 0; i < sliders.size(); ++i) {
    const float v = sliders[i] / 100.0f;
    // std::clamp isn't meant for NaN, so a NaN goes around it and stays visible in the result
    // instead of turning into a limit.
    out[i] = std::isnan(v) ? v : std::clamp(v, -1.0f, 1.0f);
  }
  return out;
}

// Tells whether the grade holds a setting that goes through the colour table. Brightness,
// contrast, saturation, warmth, the look and the LUT are left out on purpose of this test, so
// false doesn't mean the grade is empty; is_neutral() answers that. Grain isn't counted either, as
// it is drawn in the shader.
bool ColorGrade::uses_table() const {
  if (std::fabs(exposure) >= 0.001f) return true;
  for (float v : {highlights, shadows, whites, blacks, tint, vibrance})
    if (std::fabs(v) >= 0.001f) return true;
  // With the mix at zero the wheels have no effect, so their positions aren't looked at.
  if (wheels && wheels->mix >= 0.001f) {
    // The limit for x and y is ten times finer than for the level, because they run −1…1 while the
    // level runs −100…100.
    for (const ColorWheel* w :
         {&wheels->shadows, &wheels->midtones, &wheels->highlights, &wheels->offset})
      if (std::fabs(w->x) >= 0.0001f || std::fabs(w->y) >= 0.0001f || std::fabs(w->level) >= 0.001f)
        return true;
  }
  // Any point at all counts, even if the points lie on the straight line; only an empty list means
  // the curve is unused.
  if (curves && (!curves->master.empty() || !curves->red.empty() || !curves->green.empty() ||
                 !curves->blue.empty() || !curves->hue_sat.empty() || !curves->luma_sat.empty()))
    return true;
  if (hsl && !hsl->is_neutral()) return true;
  // Converting log or HDR footage is work in itself, so naming a footage type needs the table even
  // when every slider is at zero.
  if (footage) return true;
  if (protect_skin >= 0.001f) return true;
  if (gradient_map && gradient_map->mix >= 0.001f) return true;
  // The same two conditions guard the posterize step in apply_tint_and_posterize(). Keep them
  // alike, or the table could be skipped for a posterize that would have changed the picture.
  if (posterize && posterize->mix >= 0.001f && posterize->levels >= 2) return true;
  return false;
}

// True when the grade can be treated as unset. A look called "none" counts as no look, but a LUT
// counts as set whatever its intensity.
bool ColorGrade::is_neutral() const {
  if (look && *look != "none") return false;
  if (lut) return false;
  // These are the plain sliders that uses_table() doesn't cover, so they have to be tested here.
  // NaN fails the inner comparison and makes the grade not neutral.
  for (float v : {brightness, contrast, saturation, warmth, vignette, blur, fisheye})
    if (!(std::fabs(v) < 0.001f)) return false;
  if (uses_table()) return false;
  if (grain && !(grain->amount < 0.001f)) return false;
  // uses_table() has already caught a mix of 0.001 or more, so what this line adds is a NaN mix,
  // which must not pass as neutral.
  if (gradient_map && !(gradient_map->mix < 0.001f)) return false;
  // Even a posterize that does nothing marks the grade as set.
  return !posterize;
}

// Works on one colour, passed by value and returned changed. The gradient tint comes first and the
// posterize works on its result, so tinted colours end up in steps too; swapping them would blend
// the steps back into new in-between tones.
std::array<float, 3> ColorGrade::apply_tint_and_posterize(std::array<float, 3> rgb) const {
  if (gradient_map && gradient_map->mix >= 0.001f) {
    std::vector<std::array<float, 3>> stops;
    stops.reserve(gradient_map->stops.size());
    // Stops that don't parse are dropped rather than reported, since validate() is where they get
    // refused. The count is therefore tested again below, because fewer than two colours leave
    // nothing to blend between.
    for (const std::string& s : gradient_map->stops)
      if (auto c = parse_hex_rgb8(s)) stops.push_back(*c);
    if (stops.size() >= 2) {
      const std::size_t n = stops.size();
      const float d = clamp(luma709(rgb), 0, 1);
      // Spreads brightness over the gaps between stops. With three stops and a brightness of 0.75,
      // e is 1.5, so i is 1 and t is 0.5: halfway between the second and third colours. At full
      // brightness e is 2, and the n − 2 limit keeps i at 1 with t at 1, so stops[i + 1] is still
      // the last stop and not one past it.
      const float e = static_cast<float>(n - 1) * d;
      // A NaN brightness must not become an index.
      const std::size_t i = e >= 0 ? std::min(static_cast<std::size_t>(e), n - 2) : std::size_t{0};
      const float t = e - static_cast<float>(i);
      std::array<float, 3> c{};
      for (std::size_t ch = 0; ch < 3; ++ch)
        c[ch] = stops[i][ch] + (stops[i + 1][ch] - stops[i][ch]) * t;
      if (gradient_map->keep_luma) {
        // The floor avoids dividing by zero when the picked colour is black.
        const float w = std::fmax(luma709(c), 0.0001f);
        // Scales the three channels by the same factor, which keeps their proportions while moving
        // the colour towards the pixel's own brightness. With d at 0.5 and w at 0.25, each channel
        // doubles. The clamp stops a strong colour from going above 1.
        for (float& v : c) v = clamp(v * d / w, 0, 1);
      }
      // Capped at 1 so a mix above 100 can't push past the tint. No lower limit is needed, as the
      // outer test has already ruled out zero and below.
      const float m = std::fmin(gradient_map->mix / 100, 1.0f);
      for (std::size_t ch = 0; ch < 3; ++ch) rgb[ch] = rgb[ch] + (c[ch] - rgb[ch]) * m;
    }
  }

  // At least two levels are needed because the tones are spaced by dividing by levels − 1, which
  // would be zero for a single level.
  if (posterize && posterize->mix >= 0.001f && posterize->levels >= 2) {
    const float levels = posterize->levels;
    // Smoothing takes up at most the upper half of each step: at 100, f is 0.5, and at 0 the edges
    // are hard.
    const float f = clamp(posterize->smooth / 100, 0, 1) * 0.5f;
    const float m = std::fmin(posterize->mix / 100, 1.0f);
    for (float& v : rgb) {
      const float g = clamp(v, 0, 1) * levels;
      // An input of exactly 1 lands on floor(g) equal to levels, one step too many, so it is held
      // to the last step.
      const float k = std::fmin(std::floor(g), levels - 1);
      const float fr = g - k;
      float step;
      if (f > 0) {
        // A smoothstep over the last f of the step. With 4 levels, smooth at 100 and an input of
        // 0.7, g is 2.8, k is 2 and fr is 0.8, so u is 0.6 and step is 0.648. The tone becomes
        // 2.648 / 3, about 0.883, on its way from 0.667 to 1.
        const float u = clamp((fr - (1 - f)) / f, 0, 1);
        step = u * u * (3 - 2 * u);
      } else {
        // Only the top of a step that float rounding left just short of the next tone.
        step = (k < levels - 1 && fr >= 0.999999f) ? 1.0f : 0.0f;
      }
      // Steps are cut from levels equal parts, but the tones are spread over levels − 1 gaps so
      // that they reach both 0 and 1. With 4 levels, 0.6 falls in step 2 and gives 2/3. The clamp
      // matters in the top step, where smoothing would otherwise lead past 1.
      const float q = clamp((k + step) / (levels - 1), 0, 1);
      v = v + (q - v) * m;
    }
  }
  return rgb;
}

// A key that lets through every hue, saturation and brightness, for narrowing down from there. A
// hue width of 360 is over the limit at which pass_params() stops telling hues apart.
ClipColorKey ClipColorKey::full_range() {
  ClipColorKey key;
  key.hue = 0;
  key.hue_width = 360;
  key.sat_min = 0;
  key.sat_max = 100;
  key.luma_min = 0;
  key.luma_max = 100;
  key.softness = 0;
  key.invert = false;
  return key;
}

ClipColorKey ClipColorKey::from_color(float r, float g, float b) {
  const float hi = std::max({r, g, b});
  const float lo = std::min({r, g, b});
  const float delta = hi - lo;
  float h = 0;
  // For a grey the spread is near zero and dividing by it would give a meaningless hue or NaN, so
  // h stays 0.
  if (delta >= 0.00001f) {
    if (hi == r) {
      h = std::fmod((g - b) / delta, 6.0f);
      // Reds leaning to blue come out negative: (1, 0, 0.2) gives −0.2, which becomes 5.8, or 348
      // degrees.
      if (h < 0) h += 6;
    } else if (hi == g) {
      h = (b - r) / delta + 2;
    } else {
      h = (r - g) / delta + 4;
    }
  }
  const float hue = 60 * h;
  // The floor under hi keeps black from dividing zero by zero; its saturation comes out as 0.
  const float sat = std::round(100 * delta / std::fmax(hi, 0.00001f));
  const float luma = std::round(100 * luma709({r, g, b}));

  ClipColorKey key;
  // Rounding can reach a full turn: 359.7 rounds to 360, which has to become 0.
  key.hue = wrap_degrees(std::round(hue));
  key.hue_width = sat < 8 ? 360 : 40;  // a grey has no useful hue
  // Saturation and brightness each get 25 either side, cut off at 0 and 100 so that the key stays
  // within what validate() accepts. A saturation of 10 gives 0 to 35.
  key.sat_min = std::fmax(sat - 25, 0.0f);
  key.sat_max = std::fmin(sat + 25, 100.0f);
  key.luma_min = std::fmax(luma - 25, 0.0f);
  key.luma_max = std::fmin(luma + 25, 100.0f);
  key.softness = 20;
  key.invert = false;
  key.show_selection = false;
  return key;
}

// Packs the key into twelve floats whose positions are the contract with whoever reads them, so
// new values can't be slipped in between. Saturation and brightness are only divided by 100, not
// clamped, so run validate() first. With softness 20 and a hue width of 40, the half width is 20
// degrees, the hue's soft band 12 degrees and the band for the other two 0.05.
std::array<float, 12> ClipColorKey::pass_params() const {
  const float s = clamp(softness, 0, 100) / 100;
  // Just under 360, so that a rounded or nearly full slider still takes every hue. The half width
  // is then given as 360 instead of 180, well past the largest distance two hues can have.
  const bool every_hue = hue_width >= 359.5f;
  // The fmax floors keep the soft bands slightly above zero even with softness at 0. The hue is
  // wrapped because validate() accepts 360, which is the same red as 0.
  return {
      wrap_degrees(hue),
      every_hue ? 360.0f : std::fmax(hue_width, 0.0f) / 2,
      std::fmax(60 * s, 0.01f),
      hue_width < 359.5f ? 0.04f : 0.0f,
      sat_min / 100,
      sat_max / 100,
      luma_min / 100,
      luma_max / 100,
      std::fmax(0.25f * s, 0.0001f),
      invert ? 1.0f : 0.0f,
      show_selection ? 1.0f : 0.0f,
      1.0f,
  };
}

// Checks sliders first, then each optional part that is present, and returns at the first fault,
// so a caller sees one message at a time. Absent parts are valid.
std::optional<std::string> ColorGrade::validate() const {
  const std::pair<std::string_view, float> sliders[] = {
      {"brightness", brightness}, {"contrast", contrast},
      {"saturation", saturation}, {"warmth", warmth},
      {"exposure", exposure},     {"highlights", highlights},
      {"shadows", shadows},       {"whites", whites},
      {"blacks", blacks},         {"tint", tint},
      {"vibrance", vibrance},
  };
  for (const auto& [name, v] : sliders)
    if (!within(v, -100, 100)) return slider_message(name, v);
  if (!within(protect_skin, 0, 100)) return std::string("grade.protect_skin must be 0–100");

  if (wheels) {
    const std::pair<std::string_view, const ColorWheel*> ws[] = {
        {"shadows", &wheels->shadows},
        {"midtones", &wheels->midtones},
        {"highlights", &wheels->highlights},
        {"offset", &wheels->offset},
    };
    // A point on the wheel is limited by its distance from the centre, not by x and y apart: (0.6,
    // 0.8) is exactly on the rim and passes, while (0.8, 0.8) is about 1.13 out and fails. The
    // 1.001 leaves room for rounding at the rim.
    for (const auto& [name, w] : ws) {
      // The finite tests must stay, because a NaN distance compared with 1.001 gives false and
      // would slip through.
      if (!std::isfinite(w->x) || !std::isfinite(w->y) ||
          std::sqrt(w->x * w->x + w->y * w->y) > 1.001f)
        return "grade.wheels." + std::string(name) +
               ": x and y must stay inside the wheel (x² + y² ≤ 1)";
      if (!within(w->level, -100, 100))
        return slider_message("wheels." + std::string(name) + ".level", w->level);
    }
    // Negated so that a NaN mix is refused as well.
    if (!(wheels->mix >= 0 && wheels->mix <= 100))
      return std::string("grade.wheels.mix must be 0–100");
  }

  if (curves) {
    const std::pair<std::string_view, const std::vector<CurvePoint>*> cs[] = {
        {"master", &curves->master}, {"red", &curves->red},         {"green", &curves->green},
        {"blue", &curves->blue},     {"hue_sat", &curves->hue_sat}, {"luma_sat", &curves->luma_sat},
    };
    // An empty list passes, as it means the curve isn't used. The size limit matches the one
    // stated in the ColorCurves help text.
    for (const auto& [name, points] : cs) {
      if (points->size() > 16) return "grade.curves." + std::string(name) + ": at most 16 points";
      for (const CurvePoint& p : *points)
        if (!(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1))
          return "grade.curves." + std::string(name) + ": points are 0–1";
    }
  }

  if (hsl) {
    for (const HslAdjust* b : {&hsl->red, &hsl->orange, &hsl->yellow, &hsl->green, &hsl->aqua,
                               &hsl->blue, &hsl->purple, &hsl->magenta}) {
      if (!within(b->hue, -100, 100)) return slider_message("hsl.hue", b->hue);
      if (!within(b->saturation, -100, 100)) return slider_message("hsl.saturation", b->saturation);
      if (!within(b->luminance, -100, 100)) return slider_message("hsl.luminance", b->luminance);
    }
  }

  if (gradient_map) {
    bool stops_ok = gradient_map->stops.size() >= 2 && gradient_map->stops.size() <= 5;
    // Once a stop has failed, or the count was wrong, the && skips parsing the rest. Every colour
    // has to parse here, as apply_tint_and_posterize() would silently leave out a bad one.
    for (const std::string& s : gradient_map->stops) stops_ok = stops_ok && parse_hex_rgb8(s);
    if (!stops_ok) return std::string("grade.gradient_map.stops: 2–5 colours as #RRGGBB");
    if (!within(gradient_map->mix, 0, 100))
      return share_message("gradient_map.mix", gradient_map->mix);
  }

  if (posterize) {
    // The lower limit protects the division by levels − 1 when the tones are worked out.
    if (posterize->levels < 2 || posterize->levels > 16)
      return std::string("grade.posterize.levels must be 2–16");
    if (!within(posterize->smooth, 0, 100))
      return share_message("posterize.smooth", posterize->smooth);
    if (!within(posterize->mix, 0, 100)) return share_message("posterize.mix", posterize->mix);
  }

  if (grain) {
    if (!within(grain->amount, 0, 100)) return share_message("grain.amount", grain->amount);
    if (!within(grain->size, 0.5f, 4)) return std::string("grade.grain.size must be 0.5–4 px");
  }

  // Not range-checked, but a number that is not finite is saved as null, which makes the
  // project unreadable.
  const std::pair<std::string_view, float> unranged[] = {
      {"vignette", vignette}, {"blur", blur}, {"fisheye", fisheye}};
  for (const auto& [name, v] : unranged)
    if (!std::isfinite(v)) return "grade." + std::string(name) + " must be a number";
  // Only finiteness is asked for here; the 0–100 range belongs to LutRef::check(), which this
  // method doesn't call.
  if (lut && !std::isfinite(lut->intensity))
    return std::string("grade.lut.intensity must be a number");
  return std::nullopt;
}

// Tests each number against its own range before comparing the pairs, so by the time minimum and
// maximum are compared neither can be NaN.
std::optional<std::string> ClipColorKey::validate() const {
  // The lower limit is 0 for every entry, so only the upper one is stored: 360 for the two in
  // degrees and 100 for the rest.
  struct Bound {
    std::string_view key;
    float value;
    float limit;
  };
  const Bound bounds[] = {
      {"hue", hue, 360},           {"hue_width", hue_width, 360}, {"sat_min", sat_min, 100},
      {"sat_max", sat_max, 100},   {"luma_min", luma_min, 100},   {"luma_max", luma_max, 100},
      {"softness", softness, 100},
  };
  for (const Bound& b : bounds)
    if (!within(b.value, 0, b.limit))
      return std::string(b.key) + " must be between 0 and " + number_text(b.limit) + ", not " +
             number_text(b.value);
  // Equal ends are allowed and select a single value. Hue has no such test, because it is kept as
  // a middle and a width, which lets a range run across red, from 350 to 10 for instance.
  if (sat_min > sat_max) return std::string("sat_min is above sat_max");
  if (luma_min > luma_max) return std::string("luma_min is above luma_max");
  return std::nullopt;
}

// Returns a tidied copy and leaves this object alone. A colour that can't be read is an error,
// while amounts out of range are pulled to the nearest limit: 1.4 becomes 1 and −0.2 becomes 0.
// Infinities end up at a limit too.
std::expected<BackdropKey, edit::CoreError> BackdropKey::normalize() const {
  const auto hex = hex_colour_digits(color, {.hash = HashRule::any});
  if (!hex) return std::unexpected(edit::CoreError::invalid("backdrop colour is #RRGGBB"));

  BackdropKey out = *this;
  out.color = upper_hex_colour(*hex);
  // The pointers refer to the copy, so the clamping below changes what is returned and not the
  // original.
  const std::pair<std::string_view, float*> amounts[] = {
      {"similarity", &out.similarity}, {"softness", &out.softness}, {"spill", &out.spill}};
  for (const auto& [name, v] : amounts) {
    // NaN would pass the clamp and be saved as null, which no reader takes back.
    if (std::isnan(*v))
      return std::unexpected(
          edit::CoreError::invalid("backdrop " + std::string(name) + " must be 0–1"));
    if (*v < 0) *v = 0;
    if (*v > 1) *v = 1;
  }
  return out;
}

// ---- descriptors ----

const rec::RecordDesc& describe(const LutRef*) {
  // A LUT without its path, name or size can't be used, so those are required; the intensity and
  // the log hint have defaults. The size and intensity limits themselves are held by
  // LutRef::check().
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&LutRef::path>("path", rec::required,
                                "The `.cube` file, inside the project package."),
      rec::field<&LutRef::name>("name", rec::required, "Its name, as shown."),
      rec::field<&LutRef::size>("size", rec::required, "Points per side of the cube."),
      rec::field<&LutRef::intensity>("intensity", rec::defaulted, "How much of it to use, 0–100."),
      rec::field<&LutRef::log>("log", rec::defaulted,
                               "Its name suggests it expects log camera footage.", rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "LutRef", fields, "A LUT saved with the project (importing a LUT makes these).",
      "qm_core::model::clip::LutRef"};
  return desc;
}

// x and y belong together as one point, so validate() judges them as a pair, while the level has
// its own range. Negative y is up, which is the opposite of a usual graph.
const rec::RecordDesc& describe(const ColorWheel*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ColorWheel::x>(
          "x", rec::defaulted,
          "Towards red (+) or cyan (−), −1…1 (with `y`, a point on the wheel)."),
      rec::field<&ColorWheel::y>(
          "y", rec::defaulted,
          "Towards green-yellow (−, up on the wheel) or blue-magenta (+), −1…1."),
      rec::field<&ColorWheel::level>("level", rec::defaulted, "Darker or brighter, −100…100."),
  };
  static constexpr rec::RecordDesc desc{
      "ColorWheel", fields,
      "One colour wheel: a push towards a colour and a brighter or darker level.",
      "qm_core::model::clip::ColorWheel"};
  return desc;
}

// Each of the four is a full ColorWheel, and the mix applies to them as a group. A new wheel would
// also have to be added to the lists in uses_table() and validate().
const rec::RecordDesc& describe(const ColorWheels*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ColorWheels::shadows>("shadows", rec::defaulted, "Dark parts (lift)."),
      rec::field<&ColorWheels::midtones>("midtones", rec::defaulted, "Middle greys (gamma)."),
      rec::field<&ColorWheels::highlights>("highlights", rec::defaulted, "Bright parts (gain)."),
      rec::field<&ColorWheels::offset>("offset", rec::defaulted, "Everything at once."),
      rec::field<&ColorWheels::mix>("mix", rec::defaulted, "How much of the wheels to use, 0–100."),
  };
  static constexpr rec::RecordDesc desc{
      "ColorWheels", fields,
      "Lift / gamma / gain wheels (as in Resolve), plus Offset for the whole picture.",
      "qm_core::model::clip::ColorWheels"};
  return desc;
}

const rec::RecordDesc& describe(const CurvePoint*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&CurvePoint::x>("x", rec::required, "In (across)."),
      rec::field<&CurvePoint::y>(
          "y", rec::required,
          "Out (up). On the saturation curves 0.5 leaves it, 0 is grey, 1 is double."),
  };
  static constexpr rec::RecordDesc desc{"CurvePoint", fields, "A point on a curve, both 0–1.",
                                        "qm_core::model::clip::CurvePoint"};
  return desc;
}

// The empty-list skip rule fits uses_table(), where an empty list and an unused curve are the same
// thing. The saturation curves rest at 0.5 across instead of on the diagonal, so points can't be
// copied between the two sorts unchanged.
const rec::RecordDesc& describe(const ColorCurves*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ColorCurves::master>("master", rec::defaulted,
                                       "Brightness of all three channels.", rec::skip_empty),
      rec::field<&ColorCurves::red>("red", rec::defaulted, "The red channel.", rec::skip_empty),
      rec::field<&ColorCurves::green>("green", rec::defaulted, "The green channel.",
                                      rec::skip_empty),
      rec::field<&ColorCurves::blue>("blue", rec::defaulted, "The blue channel.", rec::skip_empty),
      rec::field<&ColorCurves::hue_sat>(
          "hue_sat", rec::defaulted,
          "Saturation by hue (x: 0 red → 1/3 green → 2/3 blue → 1 red again).", rec::skip_empty),
      rec::field<&ColorCurves::luma_sat>("luma_sat", rec::defaulted,
                                         "Saturation by brightness (x: 0 black → 1 white).",
                                         rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{
      "ColorCurves", fields,
      "Curves. An empty list leaves that curve straight; ends not given stay where they are\n"
      "(0,0 and 1,1, or 0.5 across for the saturation curves). Up to 16 points each.",
      "qm_core::model::clip::ColorCurves"};
  return desc;
}

// The hue is stored as a slider like the other two, not in degrees: the 30 degree shift is what
// −100 or 100 stands for.
const rec::RecordDesc& describe(const HslAdjust*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&HslAdjust::hue>("hue", rec::defaulted, "Shift the hue (±30°)."),
      rec::field<&HslAdjust::saturation>("saturation", rec::defaulted,
                                         "Less (−100 = grey) or more colour."),
      rec::field<&HslAdjust::luminance>("luminance", rec::defaulted, "Darker or lighter."),
  };
  static constexpr rec::RecordDesc desc{
      "HslAdjust", fields,
      "Hue, saturation and luminance changes for one colour range, each −100…100.",
      "qm_core::model::clip::HslAdjust"};
  return desc;
}

// The same band names are written out by hand in HslBands::is_neutral() and in
// ColorGrade::validate(), so adding a band here alone would leave it unchecked.
const rec::RecordDesc& describe(const HslBands*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&HslBands::red>("red", rec::defaulted, "Reds."),
      rec::field<&HslBands::orange>("orange", rec::defaulted, "Oranges (skin)."),
      rec::field<&HslBands::yellow>("yellow", rec::defaulted, "Yellows."),
      rec::field<&HslBands::green>("green", rec::defaulted, "Greens."),
      rec::field<&HslBands::aqua>("aqua", rec::defaulted, "Aquas."),
      rec::field<&HslBands::blue>("blue", rec::defaulted, "Blues (skies)."),
      rec::field<&HslBands::purple>("purple", rec::defaulted, "Purples."),
      rec::field<&HslBands::magenta>("magenta", rec::defaulted, "Magentas."),
  };
  static constexpr rec::RecordDesc desc{"HslBands", fields,
                                        "The eight colour ranges, as in Lightroom.",
                                        "qm_core::model::clip::HslBands"};
  return desc;
}

// There is no entry for ordinary footage; that case is expressed by leaving ColorGrade's optional
// footage unset, which also keeps uses_table() from counting it.
const rec::EnumDesc& describe(const FootageKind*) {
  static constexpr rec::EnumValue values[] = {
      {"apple_log", "Apple Log (iPhone ProRes Log), Rec. 2020 colours."},
      {"slog3", "Sony S-Log3 with S-Gamut3.Cine."},
      {"vlog", "Panasonic V-Log with V-Gamut."},
      {"hlg", "HLG HDR (iPhone and camera HDR video), Rec. 2020 colours."},
      {"pq", "HDR10 / Dolby Vision base layer (PQ), Rec. 2020 colours."},
  };
  static constexpr auto desc = rec::enum_desc<FootageKind>(
      "FootageKind", values,
      "How footage was recorded (GLOSSARY: Footage type). Log and HDR pictures look grey\n"
      "and flat, or washed out, until they are converted to a standard picture.",
      "qm_core::model::clip::FootageKind");
  return desc;
}

// Order matters in the stops: the first colours the darkest parts and the last the brightest,
// evenly spaced, as the stops carry no positions of their own.
const rec::RecordDesc& describe(const GradientMap*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&GradientMap::stops>(
          "stops", rec::required,
          "Colours `#RRGGBB` from the darkest to the brightest, 2–5 (2: a duotone)."),
      rec::field<&GradientMap::mix>("mix", rec::defaulted, "How much of it, 0–100."),
      rec::field<&GradientMap::keep_luma>(
          "keep_luma", rec::defaulted,
          "Keep each pixel's own brightness (the colours tint it rather than replace it).",
          rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "GradientMap", fields, "Gradient tint: the picture's brightness picks a colour along stops.",
      "qm_core::model::clip::GradientMap"};
  return desc;
}

// Levels are required because they define the effect. The smoothing and the mix are percentages
// that apply_tint_and_posterize() divides by 100.
const rec::RecordDesc& describe(const Posterize*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Posterize::levels>("levels", rec::required, "Tones per channel, 2–16."),
      rec::field<&Posterize::smooth>("smooth", rec::defaulted,
                                     "Softens the steps between tones, 0–100."),
      rec::field<&Posterize::mix>("mix", rec::defaulted, "How much of it, 0–100."),
  };
  static constexpr rec::RecordDesc desc{"Posterize", fields,
                                        "Posterize: the picture in a few tones per channel.",
                                        "qm_core::model::clip::Posterize"};
  return desc;
}

// The ranges in these texts repeat the limits in ColorGrade::validate(), so change them together.
const rec::RecordDesc& describe(const FilmGrain*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&FilmGrain::amount>("amount", rec::required, "How strong, 0–100."),
      rec::field<&FilmGrain::size>("size", rec::defaulted, "Grain size, px at 1080p (0.5–4)."),
      rec::field<&FilmGrain::color>("color", rec::defaulted,
                                    "Grain in colour (each channel its own) instead of grey.",
                                    rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{"FilmGrain", fields, "Film grain.",
                                        "qm_core::model::clip::FilmGrain"};
  return desc;
}

// Help texts also record the order of the work: footage conversion, then the LUT, the grade, the
// gradient tint, the posterize, and grain last. For vignette, blur and fisheye the ranges given
// are guidance, since validate() only asks that they be finite.
const rec::RecordDesc& describe(const ColorGrade*) {
  // Optional parts use skip_none and the sliders from exposure on use skip_zero, while brightness
  // to fisheye have no skip rule. Keep the keys equal to the names in validate()'s messages, so
  // that a message points at the right field.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ColorGrade::look>(
          "look", rec::optional_defaulted,
          "none | cinematic | vibrant | cool | fade | soft | night | warm | crisp | mono |\n"
          "teal-orange | bleach | golden | film | noir | vintage | punchy | moody | pastel |\n"
          "sunset | arctic | matte | neon | sepia.",
          rec::skip_none),
      rec::field<&ColorGrade::brightness>("brightness", rec::defaulted, "Lighter or darker."),
      rec::field<&ColorGrade::contrast>("contrast", rec::defaulted, "More or less contrast."),
      rec::field<&ColorGrade::saturation>("saturation", rec::defaulted,
                                          "More or less colour (−100 = black and white)."),
      rec::field<&ColorGrade::warmth>("warmth", rec::defaulted,
                                      "Warmer (orange) or cooler (blue)."),
      rec::field<&ColorGrade::vignette>("vignette", rec::defaulted, "Darkened corners, 0–100."),
      rec::field<&ColorGrade::blur>("blur", rec::defaulted, "Blur, px at 1080p (0–40)."),
      rec::field<&ColorGrade::fisheye>("fisheye", rec::defaulted, "Lens bulge, 0–100."),
      rec::field<&ColorGrade::lut>("lut", rec::optional_defaulted,
                                   "A `.cube` LUT, applied first (an imported one).",
                                   rec::skip_none),
      rec::field<&ColorGrade::exposure>("exposure", rec::defaulted,
                                        "Exposure, −100…100 (±2 stops).", rec::skip_zero),
      rec::field<&ColorGrade::highlights>("highlights", rec::defaulted,
                                          "Bright parts darker (−) or brighter (+), −100…100.",
                                          rec::skip_zero),
      rec::field<&ColorGrade::shadows>("shadows", rec::defaulted,
                                       "Dark parts darker (−) or lifted (+), −100…100.",
                                       rec::skip_zero),
      rec::field<&ColorGrade::whites>("whites", rec::defaulted, "The white point, −100…100.",
                                      rec::skip_zero),
      rec::field<&ColorGrade::blacks>("blacks", rec::defaulted,
                                      "The black point, −100…100 (+ lifts it, a faded look).",
                                      rec::skip_zero),
      rec::field<&ColorGrade::tint>("tint", rec::defaulted,
                                    "Green (−) or magenta (+), −100…100 (Temperature is `warmth`).",
                                    rec::skip_zero),
      rec::field<&ColorGrade::vibrance>(
          "vibrance", rec::defaulted,
          "More colour where there's little (skin stays natural), −100…100.", rec::skip_zero),
      rec::field<&ColorGrade::wheels>(
          "wheels", rec::optional_defaulted,
          "Colour wheels: tint and level for shadows, midtones, highlights and everything.",
          rec::skip_none),
      rec::field<&ColorGrade::curves>(
          "curves", rec::optional_defaulted,
          "Curves: tone per channel, and saturation by hue or brightness.", rec::skip_none),
      rec::field<&ColorGrade::hsl>("hsl", rec::optional_defaulted,
                                   "Hue, saturation and luminance for eight colour ranges.",
                                   rec::skip_none),
      rec::field<&ColorGrade::footage>(
          "footage", rec::optional_defaulted,
          "How the footage was recorded, when it isn't a standard picture: log or HDR\n"
          "footage is converted to a normal picture first, before the LUT and the grade.",
          rec::skip_none),
      rec::field<&ColorGrade::protect_skin>(
          "protect_skin", rec::defaulted,
          "Keeps skin tones natural under the grade, 0–100: skin keeps its own colour and\n"
          "only follows the grade's brightness.",
          rec::skip_zero),
      rec::field<&ColorGrade::gradient_map>(
          "gradient_map", rec::optional_defaulted,
          "Gradient tint: brightness mapped onto colours (duotone, tritone, a gradient map),\n"
          "after the rest of the grade. Baked into the grade's colour table.",
          rec::skip_none),
      rec::field<&ColorGrade::posterize>(
          "posterize", rec::optional_defaulted,
          "Posterize: few tones per channel, after the gradient tint. Baked into the table.",
          rec::skip_none),
      rec::field<&ColorGrade::grain>(
          "grain", rec::optional_defaulted,
          "Film grain over the graded picture, last (drawn in the shader; the same grain at\n"
          "the same frame in the preview and the export).",
          rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "ColorGrade", fields,
      "A colour grade: a look preset with adjustments on top. Sliders are −100…100 unless\n"
      "noted; 0 leaves the picture as it is.",
      "qm_core::model::clip::ColorGrade"};
  return desc;
}

// Only the hue is required. show_selection is marked as skipped and has no help text, though
// pass_params() still hands it on, so it acts as a display switch and not as part of the
// selection.
const rec::RecordDesc& describe(const ClipColorKey*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipColorKey::hue>(
          "hue", rec::required,
          "The hue at the middle of the selection, degrees (0 red, 120 green, 240 blue)."),
      rec::field<&ClipColorKey::hue_width>(
          "hue_width", rec::defaulted,
          "How wide the hue range is, degrees (0–360; 360 takes every hue)."),
      rec::field<&ClipColorKey::sat_min>("sat_min", rec::defaulted,
                                         "The least saturated colour selected, 0–100."),
      rec::field<&ClipColorKey::sat_max>("sat_max", rec::defaulted,
                                         "The most saturated colour selected, 0–100."),
      rec::field<&ClipColorKey::luma_min>("luma_min", rec::defaulted,
                                          "The darkest pixel selected, 0–100."),
      rec::field<&ClipColorKey::luma_max>("luma_max", rec::defaulted,
                                          "The brightest pixel selected, 0–100."),
      rec::field<&ClipColorKey::softness>("softness", rec::defaulted,
                                          "How gently the selection ends past its ranges, 0–100."),
      rec::field<&ClipColorKey::invert>("invert", rec::defaulted, "Select everything else instead.",
                                        rec::skip_false),
      rec::field<&ClipColorKey::show_selection>("show_selection", rec::skipped),
  };
  static constexpr rec::RecordDesc desc{
      "ClipColorKey", fields,
      "A colour key on a color layer (GLOSSARY: Selection): which colours of the picture\n"
      "under the layer it grades. A pixel is selected by its hue, its saturation and its\n"
      "brightness together; the layer's masks multiply the result. Worked out per pixel in\n"
      "the color layer's pass, the same in the preview and the export (`amount` here is the\n"
      "shader's maths, kept in step by a test).",
      "qm_core::model::clip::ClipColorKey"};
  return desc;
}

// Separates the two ways of cutting out: the matte follows the subject, while the backdrop goes by
// colour.
const rec::EnumDesc& describe(const RemoveKind*) {
  static constexpr rec::EnumValue values[] = {
      {"subject", "The subject matte (everyone, or the subjects you choose)."},
      {"backdrop", "A colour keyed out live (a backdrop of any colour)."},
  };
  static constexpr auto desc = rec::enum_desc<RemoveKind>(
      "RemoveKind", values, "How Remove background cuts the picture out.",
      "qm_core::model::clip::RemoveKind");
  return desc;
}

// All the members are required, so a key is given whole and never filled in from defaults. The 0–1
// ranges and the spelling of the colour are settled by BackdropKey::normalize(), not by this
// table.
const rec::RecordDesc& describe(const BackdropKey*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&BackdropKey::color>("color", rec::required, "`#RRGGBB`."),
      rec::field<&BackdropKey::similarity>(
          "similarity", rec::required, "How close a pixel must be to count as the backdrop, 0–1."),
      rec::field<&BackdropKey::softness>("softness", rec::required,
                                         "The soft band past similarity, 0–1."),
      rec::field<&BackdropKey::spill>("spill", rec::required,
                                      "How much of that colour to pull off what stays, 0–1."),
  };
  static constexpr rec::RecordDesc desc{"BackdropKey", fields,
                                        "A backdrop colour keyed out of the picture, live.",
                                        "qm_core::model::clip::BackdropKey"};
  return desc;
}

}  // namespace qm_core::model::clip
