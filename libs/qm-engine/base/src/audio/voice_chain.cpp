/*
 * Cleans and shapes a voice in place: click repair, hum notches, low cut, plosive softening,
 * equaliser, high cut, de-esser and compressor with makeup gain. Settings come from a preset
 * scaled by an amount or from custom values, and are sanitised before they reach the filters.
 * Samples go through in short runs: they are taken in and checked for equal channels, the stages
 * run over the stretch, and the gains are applied on the way out. While both channels are equal
 * only the left is computed. Two chains with equal settings can share one pass, each in its own
 * lane.
 */
#include "qm/engine/audio/voice_chain.hpp"

#include "qm/engine/audio/dsp_lanes.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <cmath>
#include <numbers>

namespace qm_engine::audio {

namespace {

namespace f = dsp::filters;
using qm_core::model::sound::VoicePreset;

float finite_or(float v, float neutral) { return std::isfinite(v) ? v : neutral; }
// A corner of 0 means the filter is off, so anything not finite or not positive switches it off
// instead of being raised to the lowest corner: with limits 20..400, 10 gives 20 but −5 gives 0.
float corner(float v, float lo, float hi) {
  return std::isfinite(v) && v > 0 ? std::clamp(v, lo, hi) : 0.0f;
}

// The ready-made voice sounds at full amount.
VoiceValues preset_values(VoicePreset preset) {
  // The numbers are given by position, so their order must follow the fields of VoiceValues.
  switch (preset) {
    case VoicePreset::ClearVoice:
      return {80, 0, 1.5f, 2, 0, -20, 2.5f, 3, 0.4f, false, false, true};
    case VoicePreset::Podcast:
      return {70, 2.5f, 1, 1.5f, 0, -24, 4, 6, 0.5f, false, false, true};
    case VoicePreset::Warm:
      return {60, 3, -1, -2.5f, 0, -18, 2, 2, 0.3f, false, false, true};
    case VoicePreset::Bright:
      return {90, -1, 1, 4, 0, -20, 2, 2, 0.5f, false, false, false};
    case VoicePreset::Radio:
      return {200, -3, 4, 0, 5000, -26, 6, 8, 0, false, false, false};
    case VoicePreset::Telephone:
      return {300, 0, 6, 0, 3400, -20, 4, 4, 0, false, false, false};
    case VoicePreset::Custom:
      break;
  }
  return {};
}

// 20·log10(x) for a positive normal x, to within 10⁻⁵ dB, without a library call: the
// exponent from the bits, the mantissa folded into √½..√2, where log(m) = 2·atanh((m−1)/(m+1))
// is an odd series of five terms.
[[gnu::always_inline]] inline float decibels_of(float x) noexcept {
  const auto bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t mantissa = (bits & 0x7fffffu) | 0x3f800000u;
  // Positive floats order as their bits do; halving m above √2 takes one from its exponent.
  constexpr auto kSqrt2 = std::bit_cast<std::uint32_t>(std::numbers::sqrt2_v<float>);
  // A mantissa of 1.5 lies above √2, so it becomes 0.75 and the exponent goes up by one; the
  // series then works on values close to 1, where it converges fast.
  const std::uint32_t above = mantissa > kSqrt2 ? 1u : 0u;
  const float e = static_cast<float>(static_cast<std::int32_t>((bits >> 23 & 0xff) + above) - 127);
  const float m = std::bit_cast<float>(mantissa - (above << 23));
  const float t = (m - 1.0f) / (m + 1.0f);
  const float t2 = t * t;
  const float ln_m =
      2.0f * t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7 + t2 * (1.0f / 9)))));
  constexpr float kDbPerOctave = 6.0205999f, kDbPerNeper = 8.6858896f;
  return e * kDbPerOctave + ln_m * kDbPerNeper;
}

// The gain of a reduction in dB, 10^(−r/20), to within a few parts in 10⁷ for
// 0 ≤ r ≤ kMostReduction, without a library call (1 exactly at 0): a power of two from the
// bits times e^(f·ln 2) for |f| ≤ ½, a series of seven terms. No branch, so the compiler
// takes several at a time.
constexpr float kMostReduction = 700;
[[gnu::always_inline]] inline float gain_of_reduction(float r) noexcept {
  const float y = r * -0.16609640f;  // log2 of the gain, −116..0
  // y is never positive, so taking off a half and truncating toward zero rounds to the nearest:
  // −3.3 gives −3.8 and then −3.
  const auto n = static_cast<std::int32_t>(y - 0.5f);  // the nearest whole number
  const float f = (y - static_cast<float>(n)) * std::numbers::ln2_v<float>;
  const float p =
      1.0f + f * (1.0f + f * (0.5f + f * (1.0f / 6 +
                                          f * (1.0f / 24 + f * (1.0f / 120 + f * (1.0f / 720))))));
  // Builds 2ⁿ from its exponent field. For r = 6.0206, n is −1 and the gain about 0.5. At the
  // limit of 700, n is −116 and the field still 11; a much larger reduction would run out of
  // exponent.
  return p * std::bit_cast<float>((n + 127) << 23);
}

}  // namespace

// Numbers that are not finite take the neutral value before clamping, because a NaN would pass
// through the clamp and stay in the filters' memory. The three switches are copied as they are.
VoiceValues sanitize(const VoiceValues& v) noexcept {
  VoiceValues s = v;
  s.low_cut = corner(v.low_cut, 20, 400);
  s.low = std::clamp(finite_or(v.low, 0), -12.0f, 12.0f);
  s.mid = std::clamp(finite_or(v.mid, 0), -12.0f, 12.0f);
  s.high = std::clamp(finite_or(v.high, 0), -12.0f, 12.0f);
  s.high_cut = corner(v.high_cut, 1000, 20000);
  s.threshold = std::clamp(finite_or(v.threshold, 0), -60.0f, 0.0f);
  s.ratio = std::clamp(finite_or(v.ratio, 1), 1.0f, 20.0f);
  s.makeup = std::clamp(finite_or(v.makeup, 0), 0.0f, 24.0f);
  s.deess = std::clamp(finite_or(v.deess, 0), 0.0f, 1.0f);
  return s;
}

// Expects sanitised values. The threshold is left out, since at a ratio of 1 it changes nothing.
bool bypassed(const VoiceValues& s) noexcept {
  return s.low_cut == 0 && s.low == 0 && s.mid == 0 && s.high == 0 && s.high_cut == 0 &&
         s.ratio <= 1 && s.makeup == 0 && s.deess == 0 && !s.hum && !s.clicks && !s.pops;
}

VoiceValues voice_values_of(const qm_core::model::sound::VoiceFx& voice) noexcept {
  // Custom values are used as they are; the amount applies to presets only.
  if (voice.preset == VoicePreset::Custom) return voice.custom.value_or(VoiceValues{});
  // A NaN amount counts as 0 and gives the default values.
  const float a = std::isnan(voice.amount) ? 0.0f : std::clamp(voice.amount, 0.0f, 1.0f);
  if (a <= 0) return {};
  const VoiceValues full = preset_values(voice.preset);
  VoiceValues v;
  // Corners move from off toward the preset's: a low cut rises from 0 Hz, a high cut comes
  // down from the top of hearing.
  v.low_cut = full.low_cut * a;
  // Moves by equal musical intervals, not equal steps in Hz: 3400 Hz at an amount of 0.5 gives
  // √(3400 · 20000), about 8246 Hz.
  v.high_cut = full.high_cut > 0 ? full.high_cut * std::pow(20000.0f / full.high_cut, 1 - a) : 0;
  v.low = full.low * a;
  v.mid = full.mid * a;
  v.high = full.high * a;
  // The threshold stays put and the ratio carries the amount: a ratio of 4 at half amount becomes
  // 2.5, and at a small amount it nears 1, which is no compression.
  v.threshold = full.threshold;
  v.ratio = 1 + (full.ratio - 1) * a;
  v.makeup = full.makeup * a;
  v.deess = full.deess * a;
  v.hum = full.hum;
  v.clicks = full.clicks;
  v.pops = full.pops;
  return v;
}

VoiceChain::VoiceChain(const VoiceValues& values) noexcept
    : k_1ms_(dsp::smoothing_coefficient(0.001)),
      k_15ms_(dsp::smoothing_coefficient(0.015)),
      k_300ms_(dsp::smoothing_coefficient(0.3)),
      k_2ms_(dsp::smoothing_coefficient(0.002)),
      k_25ms_(dsp::smoothing_coefficient(0.025)),
      k_half_ms_(dsp::smoothing_coefficient(0.0005)),
      k_30ms_(dsp::smoothing_coefficient(0.03)),
      k_40ms_(dsp::smoothing_coefficient(0.04)),
      k_5ms_(dsp::smoothing_coefficient(0.005)),
      lp100_(dsp::lowpass_coefficient(100)) {
  // The first update works from the differences to these values, so they start at the neutral
  // ratio that sanitising also uses.
  values_.ratio = 1;
  // The notches, the plosive high pass and the de-esser band have fixed frequencies. They are
  // designed once here, and later updates just clear their memory.
  for (std::size_t i = 0; i < hum_.size(); ++i)
    hum_[i].section.set(dsp::design_notch(f::kHumNotchHz[i], f::kHumNotchQ));
  pops_.high_pass.set(dsp::design_highpass(f::kPlosiveHighPassHz, dsp::kButterworthQ));
  deess_.band_pass.set(dsp::design_bandpass(f::kDeEssHz, f::kDeEssQ));
  update(values);
}

// Can be called between blocks: a stage that stays on keeps its memory, so a changed setting
// doesn't restart it. Values are compared after sanitising, so two inputs that clamp to the same
// settings change nothing.
void VoiceChain::update(const VoiceValues& raw) noexcept {
  const VoiceValues v = sanitize(raw);
  if (v == values_) return;
  // The comparisons below need the previous settings after the member has been overwritten.
  const VoiceValues old = values_;
  values_ = v;
  bypass_ = bypassed(v);

  for (auto& notch : hum_) {
    if (v.hum && !notch.active) notch.section.reset();
    notch.active = v.hum;
  }
  const auto stage = [](Stage& s, bool on, bool redesign, const dsp::BiquadCoefficients& c) {
    if (redesign) s.section.set(c);
    // Memory from the last time the stage ran belongs to older sound, so it is cleared when the
    // stage comes back on.
    if (on && !s.active) s.section.reset();
    s.active = on;
  };
  // The coefficients are computed even for a corner of 0; the redesign flag keeps those out of the
  // section.
  stage(low_cut_, v.low_cut > 0, v.low_cut > 0 && v.low_cut != old.low_cut,
        dsp::design_highpass(v.low_cut, dsp::kButterworthQ));
  stage(low_, v.low != 0, v.low != old.low, dsp::design_low_shelf(f::kLowShelfHz, v.low));
  stage(mid_, v.mid != 0, v.mid != old.mid,
        dsp::design_peaking(f::kMidPeakHz, f::kMidPeakQ, v.mid));
  stage(high_, v.high != 0, v.high != old.high, dsp::design_high_shelf(f::kHighShelfHz, v.high));
  stage(high_cut_, v.high_cut > 0, v.high_cut > 0 && v.high_cut != old.high_cut,
        dsp::design_lowpass(v.high_cut, dsp::kButterworthQ));

  if (v.clicks && !old.clicks) {
    clicks_ = ClickRepair{};
    // 960 frames, or 20 ms, pass without detection so the background level can settle first.
    clicks_.hold_off = 960;
  }
  if (v.pops && !old.pops) {
    pops_.high_pass.reset();
    pops_.low1 = pops_.low2 = pops_.band = pops_.full = pops_.slow = pops_.blend = 0;
    pops_.hold = 0;
  }
  if (old.deess == 0 && v.deess > 0) {
    deess_.band_pass.reset();
    deess_.band = deess_.full = deess_.amount = 0;
  }
  // Full strength takes the band down by 12 dB: a setting of 1 gives 1 − 0.251 = 0.749, and 0.5
  // gives about 0.499.
  deess_.depth = 1 - std::pow(10.0, -12.0 * v.deess / 20.0);

  compressor_.active = v.ratio > 1;
  // Cleared while off, so that switching the compressor on later starts from no reduction.
  if (!compressor_.active) {
    compressor_.held = 0;
    compressor_.reduction = 0;
  }
  compressor_.threshold = v.threshold;
  // The share of each dB over the threshold that is taken away: a ratio of 4 gives 0.75, so 10 dB
  // over is reduced by 7.5 dB.
  compressor_.slope = 1 - 1 / static_cast<double>(v.ratio);
  // The level 3 dB under the threshold as a linear value, so the start of the knee can be tested
  // on the peak itself.
  compressor_.knee_floor = std::pow(10.0, (v.threshold - 3.0) / 20.0);
  compressor_.makeup = std::pow(10.0, v.makeup / 20.0);
}

// Replaces the frames from start − 2 to last with a cubic curve that joins the sound on both sides
// in value and slope. A click with start equal to last gives n = 4 and three new frames. It reads
// from start − 5 to last + 3, so it may run only once those later frames are in the ring.
void VoiceChain::ClickRepair::repair() noexcept {
  const std::uint64_t n = last - start + 4;
  // The slopes are stretched to at most 8 frames, so a long gap doesn't make the curve swing far
  // out.
  const double e = static_cast<double>(std::min<std::uint64_t>(8, n));
  for (std::size_t ch = 0; ch < 2; ++ch) {
    const double p0 = at(start - 3, ch), p1 = at(last + 1, ch);
    const double m0 = (at(start - 3, ch) - at(start - 5, ch)) * 0.5 * e;
    const double m1 = (at(last + 3, ch) - at(last + 1, ch)) * 0.5 * e;
    for (std::uint64_t i = 1; i < n; ++i) {
      const double s = static_cast<double>(i) / static_cast<double>(n);
      const double s2 = s * s, s3 = s2 * s;
      at(start - 3 + i, ch) =
          static_cast<float>((2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * m0 +
                             (-2 * s3 + 3 * s2) * p1 + (s3 - s2) * m1);
    }
  }
}

// Takes one frame in and gives back the one from 96 frames, or 2 ms, earlier. An event spans at
// most 26 frames after its start and closes 16 frames after its last loud one, so every frame a
// repair rewrites is still waiting in the ring.
std::array<float, 2> VoiceChain::ClickRepair::step(float left, float right) noexcept {
  ring[position % 128] = {left, right};
  // The second difference is small for smooth sound and large at a sudden jump; the louder channel
  // decides for both.
  const float d = std::max(std::abs(left - 2 * x1[0] + x2[0]), std::abs(right - 2 * x1[1] + x2[1]));
  x2 = x1;
  x1 = {left, right};
  // Runs only outside events, so a click doesn't raise the levels it is measured against. The
  // background averages over 960 frames; the peak falls by half in about 333 frames.
  const auto follow = [&] {
    background = static_cast<float>(dsp::flush(background + (d - background) / 960.0f));
    peak = static_cast<float>(
        dsp::flush(std::max(std::max(std::abs(left), std::abs(right)), peak * 0.99792f)));
  };
  if (in_event) {
    if (d > threshold) {
      last = position;
      largest = std::max(largest, d);
    }
    // The event ends once more than 15 frames have passed since the last one above the threshold.
    // It is repaired only if its largest jump stands out against the peak level from before it.
    if (position > last + 15) {
      in_event = false;
      if (largest > 0.3f * peak) repair();
    } else if (last > start + 26) {
      // Too long for a click, so the sound is left as it is. Detection pauses for 960 frames while
      // the levels adapt to it.
      in_event = false;
      hold_off = 960;
    }
  } else if (hold_off > 0) {
    --hold_off;
    follow();
  } else {
    const float floor = 14 * background + 0.004f;
    if (d > floor) {
      in_event = true;
      start = last = position;
      largest = d;
      // A quarter of the level that opened the event, so the weaker end of the click still belongs
      // to it.
      threshold = floor * 0.25f;
    } else {
      follow();
    }
  }
  // 32 places ahead in a ring of 128 is the frame written 96 steps ago.
  const auto out = ring[(position + 32) % 128];
  ++position;
  return out;
}

// Has to run before the first stretch handled as stereo: until then only the left states were
// advanced, and the right ones would start from stale memory. Sections that are off are copied
// too. Afterwards runs are no longer shared between the channels.
void VoiceChain::part_channels() noexcept {
  for (auto& notch : hum_) notch.section.mirror_left();
  for (Stage* s : {&low_cut_, &low_, &mid_, &high_, &high_cut_}) s->section.mirror_left();
  pops_.high_pass.mirror_left();
  deess_.band_pass.mirror_left();
  mirrored_ = false;
}

// Runs the stages over frames [from, to) and leaves the signal in l and r and each frame's gain in
// `gains`, not yet applied. V is one double for a single chain or a pair for two, with chain k in
// lane k. With `mono`, only the left is computed and copied to the right at the end.
template <class V, std::size_t L>
void VoiceChain::run_stages(const std::array<VoiceChain*, L>& chains, std::array<V, kRun>& l,
                            std::array<V, kRun>& r, std::array<V, kRun>& gains, std::size_t from,
                            std::size_t to, bool mono) noexcept {
  namespace ln = dsp::lanes;
  // The chains share their values and time constants: the first one's stand for all of them.
  const VoiceChain& first = *chains[0];
  const VoiceValues& v = first.values_;
  // A state of every chain as one value of V, and back.
  const auto load = [&](auto&& get) {
    if constexpr (L == 1)
      return static_cast<V>(get(*chains[0]));
    else
      return V{static_cast<double>(get(*chains[0])), static_cast<double>(get(*chains[1]))};
  };
  const auto store = [&](auto&& get, const V& value) {
    for (std::size_t k = 0; k < L; ++k) {
      auto& field = get(*chains[k]);
      field = static_cast<std::remove_reference_t<decltype(field)>>(ln::lane(value, k));
    }
  };
  // Each stage runs over the whole stretch before the next, so the work of neighbouring frames
  // overlaps instead of every frame waiting for the one before it through the whole chain. The
  // stages' states are copied into locals for the stretch and back after it.
  const std::size_t n = to - from;
  using Sections = std::array<std::span<dsp::Biquad* const>, L>;
  // Room for the longest list, six notches and the low cut. Both uses of `active` fill these same
  // arrays, so the first set of sections must be finished with before the second is collected.
  std::array<std::array<dsp::Biquad*, 7>, L> lists;
  const auto active = [&](auto&& stages_of) {
    Sections out;
    for (std::size_t k = 0; k < L; ++k) {
      std::size_t count = 0;
      for (Stage* s : stages_of(*chains[k]))
        if (s->active) lists[k][count++] = &s->section;
      out[k] = std::span<dsp::Biquad* const>(lists[k].data(), count);
    }
    return out;
  };
  const auto filters = [&](const Sections& sections) {
    dsp::BiquadLanes::cascade(sections, l.data() + from, n, 0);
    if (!mono) dsp::BiquadLanes::cascade(sections, r.data() + from, n, 1);
  };
  // A section whose output a later stage blends in runs in the same pass as the sections
  // before it: `tail` takes its output, the signal the value before it.
  const auto filters_and = [&](const Sections& front, auto&& after_of, std::array<V, kRun>& tail_l,
                               std::array<V, kRun>& tail_r) {
    std::array<dsp::Biquad*, L> after;
    for (std::size_t k = 0; k < L; ++k) after[k] = &after_of(*chains[k]);
    dsp::BiquadLanes::cascade_tapped(front, after, l.data() + from, tail_l.data() + from, n, 0);
    if (!mono)
      dsp::BiquadLanes::cascade_tapped(front, after, r.data() + from, tail_r.data() + from, n, 1);
  };
  // In mono, w stays unset and r unfiltered, so the code below reads the right side through
  // `right` or tests `mono` first.
  std::array<V, kRun> u, w;
  const Sections low = active([](VoiceChain& c) {
    return std::array<Stage*, 7>{&c.hum_[0], &c.hum_[1], &c.hum_[2], &c.hum_[3],
                                 &c.hum_[4], &c.hum_[5], &c.low_cut_};
  });
  if (v.pops)
    filters_and(low, [](VoiceChain& c) -> dsp::Biquad& { return c.pops_.high_pass; }, u, w);
  else
    filters(low);
  const auto right = [&](std::size_t i) { return mono ? l[i] : r[i]; };
  // Follows a level with one coefficient while it rises and another while it falls.
  const auto follow = [](V& level, V x, double attack, double release) {
    level =
        ln::flush(level + (x - level) * (x > level ? ln::splat<V>(attack) : ln::splat<V>(release)));
  };
  if (v.pops) {
    V low1 = load([](VoiceChain& c) -> auto& { return c.pops_.low1; });
    V low2 = load([](VoiceChain& c) -> auto& { return c.pops_.low2; });
    V band = load([](VoiceChain& c) -> auto& { return c.pops_.band; });
    V full = load([](VoiceChain& c) -> auto& { return c.pops_.full; });
    V slow = load([](VoiceChain& c) -> auto& { return c.pops_.slow; });
    V blend = load([](VoiceChain& c) -> auto& { return c.pops_.blend; });
    // The hold counts frames; a double holds every count exactly.
    V hold = load([](VoiceChain& c) -> auto& { return c.pops_.hold; });
    const V zero{}, one = ln::splat<V>(1.0);
    for (std::size_t i = from; i < to; ++i) {
      const V li = l[i], ri = right(i);
      const V m = (li + ri) / 2 + dsp::kDenormalBias;
      // Two one-pole low passes in a row leave what lies below about 100 Hz, where a plosive has
      // its thump.
      low1 += (m - low1) * first.lp100_;
      low2 += (low1 - low2) * first.lp100_;
      follow(band, ln::abs(low2), first.k_1ms_, first.k_15ms_);
      follow(full, ln::max(ln::abs(li), ln::abs(ri)), first.k_1ms_, first.k_15ms_);
      // A plosive is low sound well above its own slow average and more than 0.4 of the full
      // level; it holds the softening for 2880 frames, or 60 ms. The average is updated after the
      // test, so the burst isn't compared with itself. Comparisons are joined with & because on
      // lanes they give masks.
      hold = (slow * 4 + 0.01 < band) & (band > 0.4 * full) ? ln::splat<V>(2880) : hold;
      slow = ln::flush(slow + (band - slow) * first.k_300ms_);
      const V target = hold > 0 ? one : zero;
      hold = hold > 0 ? hold - 1 : hold;
      // Fades in within a few milliseconds and out more slowly.
      blend += (target - blend) *
               (target > blend ? ln::splat<V>(first.k_2ms_) : ln::splat<V>(first.k_25ms_));
      // The fade approaches zero without reaching it, so it is set to zero once small; the signal
      // then passes unchanged.
      blend = (hold == 0) & (blend < 1e-5) ? zero : blend;
      // Blends from the plain signal toward the high-passed one.
      l[i] = blend > 0 ? li + (u[i] - li) * blend : li;
      if (!mono) r[i] = blend > 0 ? ri + (w[i] - ri) * blend : ri;
    }
    store([](VoiceChain& c) -> auto& { return c.pops_.low1; }, low1);
    store([](VoiceChain& c) -> auto& { return c.pops_.low2; }, low2);
    store([](VoiceChain& c) -> auto& { return c.pops_.band; }, band);
    store([](VoiceChain& c) -> auto& { return c.pops_.full; }, full);
    store([](VoiceChain& c) -> auto& { return c.pops_.slow; }, slow);
    store([](VoiceChain& c) -> auto& { return c.pops_.blend; }, blend);
    store([](VoiceChain& c) -> auto& { return c.pops_.hold; }, hold);
  }
  const Sections shape = active([](VoiceChain& c) {
    return std::array<Stage*, 4>{&c.low_, &c.mid_, &c.high_, &c.high_cut_};
  });
  if (v.deess == 0) filters(shape);
  if (v.deess > 0) {
    // The equaliser's sections and the de-esser's band in one pass: the band (u, w) is the
    // signal after both.
    filters_and(shape, [](VoiceChain& c) -> dsp::Biquad& { return c.deess_.band_pass; }, u, w);
    V band = load([](VoiceChain& c) -> auto& { return c.deess_.band; });
    V full = load([](VoiceChain& c) -> auto& { return c.deess_.full; });
    V amount = load([](VoiceChain& c) -> auto& { return c.deess_.amount; });
    const V depth = load([](VoiceChain& c) -> auto& { return c.deess_.depth; });
    for (std::size_t i = from; i < to; ++i) {
      const V ui = u[i], wi = mono ? ui : w[i];
      follow(band, ln::max(ln::abs(ui), ln::abs(wi)), first.k_half_ms_, first.k_30ms_);
      follow(full, ln::max(ln::abs(l[i]), ln::abs(right(i))), first.k_half_ms_, first.k_30ms_);
      // The band's share of the full level, from 0 at 0.35 to 1 at 0.65; a share of 0.5 gives 0.5.
      // Near silence the quotient is not used.
      const V ratio_term =
          full > 1e-9 ? ln::clamp((band / full - 0.35) * (1 / 0.3), 0.0, 1.0) : V{};
      // Rises from 0 at a band level of 0.001 to 1 at 0.004, so faint hiss is left alone.
      const V level_term = ln::clamp((band - 0.001) * (1 / 0.003), 0.0, 1.0);
      const V target = ratio_term * depth * level_term;
      follow(amount, target, first.k_1ms_, first.k_40ms_);
      // Taking away part of the band lowers it without touching the rest of the signal.
      l[i] -= ui * amount;
      if (!mono) r[i] -= wi * amount;
    }
    store([](VoiceChain& c) -> auto& { return c.deess_.band; }, band);
    store([](VoiceChain& c) -> auto& { return c.deess_.full; }, full);
    store([](VoiceChain& c) -> auto& { return c.deess_.amount; }, amount);
  }
  const V makeup = load([](VoiceChain& c) -> auto& { return c.compressor_.makeup; });
  if (!first.compressor_.active) {
    std::fill(gains.begin() + static_cast<std::ptrdiff_t>(from),
              gains.begin() + static_cast<std::ptrdiff_t>(to), makeup);
  } else {
    const V threshold = load([](VoiceChain& c) -> auto& { return c.compressor_.threshold; });
    const V slope = load([](VoiceChain& c) -> auto& { return c.compressor_.slope; });
    const V knee_floor = load([](VoiceChain& c) -> auto& { return c.compressor_.knee_floor; });
    const V release = load([](VoiceChain& c) -> auto& { return c.compressor_.held_release; });
    V held = load([](VoiceChain& c) -> auto& { return c.compressor_.held; });
    V smoothed = load([](VoiceChain& c) -> auto& { return c.compressor_.reduction; });
    // Lane k of frame i at i·L + k.
    std::array<double, kRun * L> peaks{};
    // Reductions and peaks start at zero because some passes below cover the whole run, including
    // frames that are not written here.
    std::array<float, kRun * L> levels, reductions{};
    // The held peak of each frame, its level and then the smoothed reduction the curve gives
    // for it, each in a pass of its own: only the first and last carry a state from frame to
    // frame. The level and the gain are in single precision: their errors stay far below what
    // is heard.
    for (std::size_t i = from; i < to; ++i) {
      const V x = ln::max(ln::abs(l[i]), ln::abs(right(i)));
      // Jumps up to a new peak at once and falls back toward the signal by the release factor.
      held = x > held ? x : x + (held - x) * release;
      held = held < dsp::kFlushBelow ? V{} : held;
      std::memcpy(&peaks[i * L], &held, sizeof held);
    }
    // Over the whole run, as the gains below.
    for (std::size_t j = 0; j < kRun * L; ++j)
      levels[j] = decibels_of(static_cast<float>(peaks[j]));
    for (std::size_t i = from; i < to; ++i) {
      V peak, level;
      std::memcpy(&peak, &peaks[i * L], sizeof peak);
      if constexpr (L == 1)
        level = levels[i];
      else
        level = V{levels[i * L], levels[i * L + 1]};
      const V over = level - threshold;
      // A soft knee from 3 dB below the threshold to 3 dB above. At 3 dB over, slope · 6 · 6 / 12
      // equals slope · 3, so it meets the straight line without a step.
      const V curve = over >= 3 ? over * slope : slope * (over + 3) * (over + 3) * (1.0 / 12);
      // Below the knee the square would grow again, so the linear peak decides whether the curve
      // counts. This also discards the meaningless level of a zero peak.
      const V reduction = peak > knee_floor ? curve : V{};
      smoothed += (reduction - smoothed) * first.k_5ms_;
      smoothed = smoothed < 1e-6 ? V{} : smoothed;
      // Keeps the value in the range gain_of_reduction can handle; the smoothed state itself is
      // not limited.
      const V limited = ln::min(smoothed, ln::splat<V>(kMostReduction));
      if constexpr (L == 1) {
        reductions[i] = static_cast<float>(limited);
      } else {
        reductions[i * L] = static_cast<float>(limited[0]);
        reductions[i * L + 1] = static_cast<float>(limited[1]);
      }
    }
    // Over the whole run (frames outside [from, to) give gains nobody reads): a fixed count is
    // what lets the compiler take several frames at a time.
    std::array<float, kRun * L> gain;
    for (std::size_t i = 0; i < kRun * L; ++i) gain[i] = gain_of_reduction(reductions[i]);
    for (std::size_t i = from; i < to; ++i) {
      if constexpr (L == 1)
        gains[i] = makeup * gain[i];
      else
        gains[i] = makeup * V{gain[i * L], gain[i * L + 1]};
    }
    store([](VoiceChain& c) -> auto& { return c.compressor_.held; }, held);
    store([](VoiceChain& c) -> auto& { return c.compressor_.reduction; }, smoothed);
  }
  // The caller reads both channels, so the right gets the finished left.
  if (mono)
    std::copy(l.begin() + static_cast<std::ptrdiff_t>(from),
              l.begin() + static_cast<std::ptrdiff_t>(to),
              r.begin() + static_cast<std::ptrdiff_t>(from));
}

// Moves n frames into l and r and returns how many from the start can run as one channel. It
// advances the click repair, so each frame must pass through it exactly once.
std::size_t VoiceChain::take_run(const float* f, std::size_t n, std::array<double, kRun>& l,
                                 std::array<double, kRun>& r) noexcept {
  // While mirrored, the frames up to the first whose channels differ run as one channel.
  std::size_t same = 0;
  for (std::size_t i = 0; i < n; ++i) {
    float fl = dsp::sanitize(f[2 * i]), fr = dsp::sanitize(f[2 * i + 1]);
    if (values_.clicks) {
      const auto [a, b] = clicks_.step(fl, fr);
      fl = a;
      fr = b;
    }
    // Counts only while no earlier frame differed. The check comes after click repair, on the
    // values the filters will see, and compares bits, so +0 and −0 count as different.
    if (same == i && std::bit_cast<std::uint32_t>(fl) == std::bit_cast<std::uint32_t>(fr)) ++same;
    l[i] = fl;
    r[i] = fr;
  }
  // Once the channels have parted their states may differ, so even equal frames run as stereo.
  return mirrored_ ? same : 0;
}

namespace {

// The run's frames out: each channel times its frame's gain.
template <class V, std::size_t N>
void write_run(float* f, std::size_t n, const std::array<V, N>& l, const std::array<V, N>& r,
               const std::array<V, N>& gains, std::size_t lane) noexcept {
  namespace ln = dsp::lanes;
  for (std::size_t i = 0; i < n; ++i) {
    f[2 * i] = static_cast<float>(dsp::flush(ln::lane(l[i], lane) * ln::lane(gains[i], lane)));
    f[2 * i + 1] = static_cast<float>(dsp::flush(ln::lane(r[i], lane) * ln::lane(gains[i], lane)));
  }
}

}  // namespace

void VoiceChain::process(std::span<float> samples) noexcept {
  // When bypassed, the samples and all states are left as they are.
  if (bypass_ || samples.empty()) return;
  const std::size_t frames = samples.size() / 2;
  std::array<double, kRun> l, r, gains;
  const std::array<VoiceChain*, 1> self{this};
  for (std::size_t at = 0; at < frames; at += kRun) {
    const std::size_t n = std::min(kRun, frames - at);
    float* f = samples.data() + 2 * at;
    const std::size_t same = take_run(f, n, l, r);
    // A run can split in two: the equal frames first as mono, then the rest as stereo, with the
    // states parted in between.
    if (same > 0) run_stages(self, l, r, gains, 0, same, true);
    if (same < n) {
      if (mirrored_) part_channels();
      run_stages(self, l, r, gains, same, n, false);
    }
    write_run(f, n, l, r, gains, 0);
  }
}

// Gives each chain the work of its own `process`, but runs both through the stages at once where
// they can share a pass.
void VoiceChain::process_together(VoiceChain& a, std::span<float> x, VoiceChain& b,
                                  std::span<float> y) noexcept {
  // One chain given twice must take its blocks one after the other, since both would use the same
  // memory. Different settings or lengths can't share a pass. Checking one bypass flag is enough,
  // as equal values are required too.
  if (&a == &b || a.bypass_ || a.values_ != b.values_ || x.size() / 2 != y.size() / 2) {
    a.process(x);
    b.process(y);
    return;
  }
  const std::size_t frames = x.size() / 2;
  std::array<double, kRun> la, ra, lb, rb, gains;
  std::array<dsp::Lanes2, kRun> l, r, g;
  const std::array<VoiceChain*, 2> both{&a, &b};
  for (std::size_t at = 0; at < frames; at += kRun) {
    const std::size_t n = std::min(kRun, frames - at);
    float* fa = x.data() + 2 * at;
    float* fb = y.data() + 2 * at;
    const std::size_t same_a = a.take_run(fa, n, la, ra);
    const std::size_t same_b = b.take_run(fb, n, lb, rb);
    // Both runs have already gone through take_run, so the stages are called directly; going back
    // to `process` would feed the click repair the same frames twice.
    if (same_a != same_b) {
      // The two would part at different frames: each runs alone.
      for (auto [chain, f, same, cl, cr] :
           {std::tuple{&a, fa, same_a, &la, &ra}, std::tuple{&b, fb, same_b, &lb, &rb}}) {
        const std::array<VoiceChain*, 1> self{chain};
        if (same > 0) run_stages(self, *cl, *cr, gains, 0, same, true);
        if (same < n) {
          if (chain->mirrored_) chain->part_channels();
          run_stages(self, *cl, *cr, gains, same, n, false);
        }
        write_run(f, n, *cl, *cr, gains, 0);
      }
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) {
      l[i] = dsp::Lanes2{la[i], lb[i]};
      r[i] = dsp::Lanes2{ra[i], rb[i]};
    }
    if (same_a > 0) run_stages(both, l, r, g, 0, same_a, true);
    if (same_a < n) {
      // Each chain is tested by itself: when both counts are 0, one may have parted earlier and
      // the other not yet.
      for (VoiceChain* c : both)
        if (c->mirrored_) c->part_channels();
      run_stages(both, l, r, g, same_a, n, false);
    }
    // Lane 0 holds the first chain's frames and lane 1 the second's, in the order they were packed
    // above.
    write_run(fa, n, l, r, g, 0);
    write_run(fb, n, l, r, g, 1);
  }
}

}  // namespace qm_engine::audio
