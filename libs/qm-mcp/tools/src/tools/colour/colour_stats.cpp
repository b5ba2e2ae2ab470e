/*
 * Turns pixel colours into histograms and derives slider values, matching curves, scope numbers
 * and warnings from them. add_sample fills the 256-bin counts and the near-neutral sums of a
 * ColorStats; auto_grade and match_curves read the counts back as tone levels, so sampling has to
 * be finished first. scope_frame works apart from that, on 8-bit pixels with its own luma and
 * saturation counts, but shares level_of for its percentiles. scope_issues reads only finished
 * ScopeStats values and compares them across frames.
 */
#include "tools/colour/colour_stats.hpp"
#include "qm/core/model/luma.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace qm_mcp::color {

namespace {

// Rounds to the nearest of 256 levels: 0.5 gives 127.5 and lands in bin 128. The range tests come
// before the cast because converting an out-of-range float to an integer is undefined.
std::size_t bin_of(float v) {
  if (!(v > 0)) return 0;  // negatives and not-a-number
  const float scaled = std::round(v * 255.0f);
  return scaled >= 255.0f ? 255 : static_cast<std::size_t>(scaled);
}

// The first bin at which the running count of `hist` reaches max(1, ceil(q × n)), over 255.
template <std::size_t N>
float level_of(const std::array<std::uint32_t, N>& hist, std::uint64_t n, double q) {
  // With q = 0.5 and n = 10 the fifth-lowest sample decides. The minimum of 1 keeps q = 0 from
  // stopping at an empty bin 0.
  const auto wanted =
      std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(n))));
  std::uint64_t running = 0;
  for (std::size_t i = 0; i < N; ++i) {
    running += hist[i];
    if (running >= wanted) return static_cast<float>(i) / 255.0f;
  }
  return 1.0f;
}

// A smoothstep falling from 0.3 at m = 0 to 0 at m = 0.55 and beyond.
float smooth_floor_weight_low(float m) {
  const float t = std::clamp(m / 0.55f, 0.0f, 1.0f);
  return (1 - (3 - 2 * t) * t * t) * 0.3f;
}

// The counterpart for bright tones: 0 up to m = 0.45, then rising to 0.3 at m = 1.
float smooth_weight_high(float m) {
  const float t = std::clamp((m - 0.45f) / 0.55f, 0.0f, 1.0f);
  return (3 - 2 * t) * t * t * 0.3f;
}

// Hexcone hue in degrees, 0 to 360.
double hue_degrees(double r, double g, double b) {
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const double d = hi - lo;
  // Greys have no hue, and leaving here avoids a division by zero below.
  if (d <= 0) return 0;
  double h = 0;
  if (hi == r)
    h = std::fmod((g - b) / d, 6.0);
  else if (hi == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  h *= 60;
  // Red with more blue than green gives a negative angle: (1, 0, 0.5) yields -30, which becomes
  // 330.
  if (h < 0) h += 360;
  return h;
}

float tenth(double v) { return static_cast<float>(std::round(v * 10.0) / 10.0); }

}  // namespace

void ColorStats::add_sample(Rgb rgb) {
  const float y = qm_core::model::luma709(rgb[0], rgb[1], rgb[2]);
  for (std::size_t c = 0; c < 3; ++c) ++hist[c][bin_of(rgb[c])];
  ++hist[3][bin_of(y)];
  ++samples;
  const float spread = std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]});
  // Strong colours stay out of the sums so that a subject's own hue isn't taken for a cast: a
  // spread of 0.15 counts, 0.4 doesn't.
  if (y >= 0.2f && y <= 0.8f && spread < 0.25f) {
    for (std::size_t c = 0; c < 3; ++c) neutral_sum[c] += rgb[c];
    ++neutral;
  }
}

// One total serves all four histograms because add_sample adds exactly one count to each.
float ColorStats::level(std::size_t c, float q) const { return level_of(hist[c], samples, q); }

// Works in sequence: exposure from the bright end, blacks from the dark end after that gain, then
// shadows or highlights from the median after both. Warmth and tint come last, from neutrals put
// through the same gain and black shift.
std::array<float, 6> ColorStats::auto_grade() const {
  std::array<float, 6> out{};
  if (samples == 0) return out;
  const float lo = level(3, 0.005f), mid = level(3, 0.5f), hi = level(3, 0.995f);
  // Aims the 99.5% level at 0.94: hi = 0.47 gives a gain of 2, which is an exposure of 50.
  float g = std::clamp(0.94f / hi, 0.7f, 2.5f);
  // A nearly black picture, including hi = 0 where the division gives infinity, and a gain within
  // 0.04 of 1 are left alone.
  if (hi <= 0.05f || std::fabs(g - 1) < 0.04f) g = 1;
  const float exposure = std::clamp(std::log2(g) * 50.0f, -100.0f, 100.0f);
  // Leaves 0.02 of the lifted floor in place: lo * g = 0.10 gives e = 0.08 and blacks of -80. The
  // cap of 0.1 also keeps 1 - e at 0.9 or more for the divisions below.
  const float e = lo * g > 0.05f ? std::min(lo * g - 0.02f, 0.1f) : 0.0f;
  const float blacks = -1000.0f * e;
  const float m = std::clamp((mid * g - e) / (1 - e), 0.0f, 1.0f);
  float shadows = 0, highlights = 0;
  if (m < 0.36f) {
    const float s = smooth_floor_weight_low(m);
    // Closes 60% of the gap to 0.42, divided by the slider's weight at that tone: m = 0.3 has a
    // weight of about 0.13, so shadows come to about 56.
    if (s > 0.02f) shadows = std::clamp((0.42f - m) * 0.6f / s * 100.0f, 0.0f, 70.0f);
  }
  if (m > 0.62f) {
    const float s = smooth_weight_high(m);
    if (s > 0.02f) highlights = -std::min(std::max((m - 0.55f) * 0.6f / s * 100.0f, 0.0f), 60.0f);
  }
  float warmth = 0, tint = 0;
  // Needs at least 5% near-neutral samples, 50 of 1000, before it trusts their mean to show a
  // cast.
  if (20 * neutral >= samples && neutral > 0) {
    const auto corrected = [&](std::size_t c) {
      const float mean = static_cast<float>(neutral_sum[c] / static_cast<double>(neutral));
      return std::clamp((g * mean - e) / (1 - e), 0.0f, 1.0f);
    };
    const float r = corrected(0), gg = corrected(1), b = corrected(2);
    // Blue above red asks for more warmth: b - r = 0.04 gives w = 25, and 70% of that, 17.5, is
    // used. Values under 3 count as no cast.
    const float w = 625.0f * (b - r);
    const float t = 375.0f * (gg - b) + 625.0f * (gg - r);
    warmth = std::fabs(w) < 3 ? 0.0f : std::clamp(0.7f * w, -60.0f, 60.0f);
    tint = std::fabs(t) < 3 ? 0.0f : std::clamp(0.7f * t, -60.0f, 60.0f);
  }
  out = {exposure, blacks, shadows, highlights, warmth, tint};
  return out;
}

// Solves for equal channels, with the tone values scaling the effect of a slider change. With all
// tone values 0, (0.5, 0.5, 0.4) gives -62.5 warmth and 37.5 tint. When contrast, saturation or
// faded blacks cancel that effect there is no solution, so the shift is zero.
std::array<float, 2> white_balance_shift(Rgb c,
                                         const qm_core::logic::grade_bake::GradeSliders& tone) {
  const float k1 = 1 + tone.contrast, k2 = 1 + tone.saturation, f = 1 - tone.faded_blacks;
  if (std::fabs(0.016f * k1 * k2 * f * f) < 0.000001f) return {0, 0};
  const float dw = 625.0f * (c[2] - c[0]) / f;
  const float dt = (625.0f * (c[1] - c[0]) + 375.0f * (c[1] - c[2])) / (k1 * k2 * f);
  return {dw, dt};
}

// Pairs the same percentile of both clips: a target level of 0.4 against a reference of 0.6 at
// amount 0.85 becomes the point (0.4, 0.57).
std::array<std::vector<qm_core::model::clip::CurvePoint>, 3> match_curves(
    const ColorStats& target, const ColorStats& reference, float amount) {
  amount = std::clamp(amount, 0.0f, 1.0f);
  static constexpr std::array<float, 7> kTones{0.02f, 0.10f, 0.25f, 0.50f, 0.75f, 0.90f, 0.98f};
  std::array<std::vector<qm_core::model::clip::CurvePoint>, 3> out;
  for (std::size_t c = 0; c < 3; ++c) {
    std::vector<qm_core::model::clip::CurvePoint> kept;
    for (float q : kTones) {
      const float x = target.level(c, q);
      const float r = reference.level(c, q);
      float y = std::clamp(x + (r - x) * amount, 0.0f, 1.0f);
      if (!kept.empty()) {
        // Tones that fall closer than 0.03 to the last kept point are dropped, so x strictly
        // rises; raising y to the previous one keeps the curve from turning downward.
        if (x - kept.back().x < 0.03f) continue;
        y = std::max(y, kept.back().y);
      }
      kept.push_back({x, y});
    }
    const bool identity =
        std::ranges::all_of(kept, [](const auto& p) { return std::fabs(p.x - p.y) < 0.01f; });
    if (!identity) out[c] = std::move(kept);
  }
  return out;
}

findings::ScopeStats scope_frame(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                 std::uint32_t height) {
  findings::ScopeStats out;
  out.histogram.assign(16, 0.0f);
  // The smaller count keeps reads inside the buffer when it is shorter than width × height; a
  // trailing partial pixel is ignored.
  const std::size_t pixels = std::min<std::size_t>(std::size_t{width} * height, rgb.size() / 3);
  if (pixels == 0) return out;
  std::array<std::uint32_t, 256> luma{}, sat{};
  std::uint64_t high = 0, low = 0;
  std::array<std::uint64_t, 3> channel_high{};
  struct ZoneSums {
    std::uint64_t n = 0;
    double y = 0, s = 0;
    std::array<double, 3> rgb{};
  };
  std::array<ZoneSums, 3> zones{};
  double sum_y = 0, sum_s = 0, sum_cb = 0, sum_cr = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    if (y >= 252) ++high;
    if (y <= 3) ++low;
    if (r >= 252) ++channel_high[0];
    if (g >= 252) ++channel_high[1];
    if (b >= 252) ++channel_high[2];
    ++luma[std::min<std::size_t>(255, static_cast<std::size_t>(std::round(y)))];
    const double cb = (b - y) / 255.0 / 1.8556, cr = (r - y) / 255.0 / 1.5748;
    // Chroma distance doubled to span 0 to 1. Pure red comes to about 1.03, hence the cap.
    const double s = std::min(2 * std::sqrt(cb * cb + cr * cr), 1.0);
    ++sat[std::min<std::size_t>(255, static_cast<std::size_t>(std::round(s * 255)))];
    // Splits luma into thirds, at about 85 and 170 of 255.
    ZoneSums& z = zones[y / 255 < 1.0 / 3 ? 0 : y / 255 < 2.0 / 3 ? 1 : 2];
    ++z.n;
    z.y += y;
    z.s += s;
    z.rgb[0] += r;
    z.rgb[1] += g;
    z.rgb[2] += b;
    sum_y += y;
    sum_s += s;
    sum_cb += cb;
    sum_cr += cr;
  }
  const double n = static_cast<double>(pixels);
  out.clipped_high = tenth(high / n * 100);
  out.clipped_low = tenth(low / n * 100);
  for (std::size_t c = 0; c < 3; ++c)
    out.channel_clipped_high[c] = tenth(channel_high[c] / n * 100);
  out.black_point = tenth(level_of(luma, pixels, 0.01) * 100.0);
  out.median = tenth(level_of(luma, pixels, 0.5) * 100.0);
  out.white_point = tenth(level_of(luma, pixels, 0.99) * 100.0);
  out.mean = tenth(sum_y / n / 255 * 100);
  out.contrast = tenth(out.white_point - out.black_point);
  const auto zone = [&](const ZoneSums& z) {
    findings::Zone out_zone;
    // An empty zone keeps its default values instead of dividing by zero.
    if (z.n == 0) return out_zone;
    const double k = static_cast<double>(z.n);
    out_zone.share = tenth(k / n * 100);
    out_zone.level = tenth(z.y / k / 255 * 100);
    for (std::size_t c = 0; c < 3; ++c) out_zone.rgb[c] = tenth(z.rgb[c] / k * 100 / 255);
    out_zone.saturation = tenth(z.s / k * 100);
    return out_zone;
  };
  out.shadows = zone(zones[0]);
  out.midtones = zone(zones[1]);
  out.highlights = zone(zones[2]);
  for (std::size_t col = 0; col < 16; ++col) {
    std::uint64_t count = 0;
    // Each column gathers 16 neighbouring levels: column 3 covers 48 to 63.
    for (std::size_t i = 0; i < 16; ++i) count += luma[col * 16 + i];
    out.histogram[col] = tenth(count / n * 100);
  }
  out.saturation = tenth(sum_s / n * 100);
  out.saturation_peak = tenth(level_of(sat, pixels, 0.95) * 100.0);
  // Signed averages let opposite colours cancel, so a colourful but balanced frame shows little
  // cast.
  const double mcb = sum_cb / n, mcr = sum_cr / n;
  const double strength = 2 * std::sqrt(mcb * mcb + mcr * mcr) * 100;
  out.cast_strength = tenth(strength);
  if (strength >= 2) {
    // Rebuilds a mid-grey of luma 0.5 carrying the mean chroma, solving green from the luma
    // equation, to get a colour whose hue can be read.
    const double r = 0.5 + 1.5748 * mcr, b = 0.5 + 1.8556 * mcb;
    const double g = (0.5 - 0.2126 * r - 0.0722 * b) / 0.7152;
    out.cast_hue = tenth(hue_degrees(r, g, b));
  }
  return out;
}

// Each check names the worst frame, so a problem is reported once however many frames show it.
std::vector<std::string> scope_issues(std::span<const TimedScope> frames) {
  std::vector<std::string> out;
  if (frames.empty()) return out;
  const auto at = [](const TimedScope& f) { return fmt::format("{:.2f} s", f.seconds); };
  // The frame with the largest value; the earliest among equals.
  const auto largest = [&](auto value) {
    const TimedScope* best = &frames[0];
    for (const TimedScope& f : frames)
      if (value(f) > value(*best)) best = &f;
    return best;
  };
  const TimedScope* hi = largest([](const TimedScope& f) { return f.scope.clipped_high; });
  if (hi->scope.clipped_high >= 1)
    out.push_back(
        fmt::format("Highlights are burnt out: {:.1f}% of the frame at {}. Lower "
                    "Highlights, Whites or Exposure.",
                    hi->scope.clipped_high, at(*hi)));
  const TimedScope* lo = largest([](const TimedScope& f) { return f.scope.clipped_low; });
  if (lo->scope.clipped_low >= 2)
    out.push_back(
        fmt::format("Shadows are crushed: {:.1f}% of the frame at {}. Raise Shadows "
                    "or Blacks.",
                    lo->scope.clipped_low, at(*lo)));
  // How far the worst channel exceeds the luma clipping: 6% in red with 1% overall gives 5.
  // Starting at 0 keeps it from going negative.
  const auto excess = [](const TimedScope& f) {
    float e = 0;
    for (float c : f.scope.channel_clipped_high) e = std::max(e, c - f.scope.clipped_high);
    return e;
  };
  const TimedScope* ch = largest(excess);
  if (excess(*ch) >= 2)
    out.push_back(
        fmt::format("One colour channel clips on its own: {:.1f}% of the frame at {}. "
                    "Lower Saturation or that colour.",
                    excess(*ch), at(*ch)));
  // Stays null unless a frame spans less than 45; the strict comparison keeps the earliest among
  // equals.
  const TimedScope* flat = nullptr;
  for (const TimedScope& f : frames)
    if (f.scope.contrast < 45 && (!flat || f.scope.contrast < flat->scope.contrast)) flat = &f;
  if (flat)
    out.push_back(fmt::format(
        "The picture is flat at {}: its tones only span {:.0f} of 100 "
        "(black point {:.0f}, white point {:.0f}). Add Contrast, or lower "
        "Blacks and raise Whites.",
        at(*flat), flat->scope.contrast, flat->scope.black_point, flat->scope.white_point));
  const TimedScope* peak = largest([](const TimedScope& f) { return f.scope.saturation_peak; });
  if (peak->scope.saturation_peak >= 85)
    out.push_back(
        fmt::format("Colours are very strong at {} (peak {:.0f} of 100): they may look "
                    "harsh or clip.",
                    at(*peak), peak->scope.saturation_peak));
  if (frames.size() > 1) {
    float smallest = frames[0].scope.median, biggest = frames[0].scope.median;
    for (const TimedScope& f : frames) {
      smallest = std::min(smallest, f.scope.median);
      biggest = std::max(biggest, f.scope.median);
    }
    if (biggest - smallest >= 20)
      out.push_back(
          fmt::format("Brightness is uneven across these frames: the median goes from "
                      "{:.0f} to {:.0f}. Shots meant to match need their Exposure "
                      "evened out.",
                      smallest, biggest));
  }
  return out;
}

}  // namespace qm_mcp::color
