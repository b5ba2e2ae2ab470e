/*
 * Adds one source's samples to the mix at the right level. source_gains turns a moment into a left
 * and a right gain from volume, ducking, fades, crossfades, balance and the lane's settings.
 * add_source_levels first asks gains_vary whether those can change over the covered frames: if
 * not, it works them out once, otherwise for each frame. When lane peaks are wanted, it also keeps
 * the loudest scaled sample per bucket of frames, lane and track.
 */
#include "audio/source_levels.hpp"

#include <algorithm>
#include <cmath>

#include "audio/frame_math.hpp"
#include "qm/core/model/clip/clip_eval.hpp"

namespace qm_engine::audio {

namespace {

constexpr float kHalfPi = 1.5707964f;

// How strongly the spans act at t, from 0 to 1: full inside a span, rising in a straight line
// before it and falling after it. Overlapping spans give the larger value, not the sum. With an
// attack of 200 ms, 50 ms before a span gives 1 - 50/200 = 0.75. An attack or release of zero
// fails its comparison and so is never a divisor.
float span_envelope(std::span<const std::pair<Time, Time>> spans, Time t, const MixSource& s) {
  float env = 0.0f;
  for (const auto& [a, b] : spans) {
    float v = 0.0f;
    if (a <= t && t < b) {
      v = 1.0f;
    } else if (t < a && a.us - t.us < s.duck_attack.us) {
      v = 1.0f - static_cast<float>(a.us - t.us) / static_cast<float>(s.duck_attack.us);
    } else if (t >= b && t.us - b.us < s.duck_release.us) {
      v = 1.0f - static_cast<float>(t.us - b.us) / static_cast<float>(s.duck_release.us);
    }
    if (!std::isnan(v)) env = std::max(env, v);
  }
  return env;
}

// Bends a linear fade position: 0.5 gives 0.5 for Even, 0.75 for Fast and about 0.71 for Smooth.
float shaped(float r, sound::FadeShape shape) {
  switch (shape) {
    case sound::FadeShape::Even:
      return r;
    case sound::FadeShape::Fast:
      return 1.0f - (1.0f - r) * (1.0f - r);
    case sound::FadeShape::Smooth:
    default:
      return std::sin(r * kHalfPi);
  }
}

float keyed(const std::vector<qm_core::model::animation::Keyframe>& keys,
            qm_core::model::animation::AnimProp prop, Time local, float fallback) {
  if (keys.empty()) return fallback;
  const float v = qm_core::model::clip::keyed_value_at(keys, prop, local, fallback).value;
  // A broken key reads as the clip's own value.
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

std::pair<float, float> source_gains(const MixSource& s, Time t, const LevelContext& context) {
  using qm_core::model::animation::AnimProp;
  // Keys are looked up by time since the clip's start, so they move with the clip.
  const Time local{t.us - s.start.us};

  const float g_v =
      s.volume_keys.empty()
          ? s.volume
          : std::clamp(keyed(s.volume_keys, AnimProp::Volume, local, s.volume), 0.0f, 2.0f);

  float g_d = 1.0f;
  if (s.duck > 0) {
    // duck_under picks the voice spans (0), the effect spans (1) or both (2). With both, the
    // stronger envelope counts and they do not add up. An envelope of 0.75 with a duck of 0.8
    // leaves a gain of 0.4.
    float env = 0.0f;
    if (s.duck_under == 0 || s.duck_under == 2)
      env = std::max(env, span_envelope(context.voice_spans, t, s));
    if (s.duck_under == 1 || s.duck_under == 2)
      env = std::max(env, span_envelope(context.effect_spans, t, s));
    g_d = 1.0f - env * s.duck;
  }

  // A crossfade replaces the fade on its edge: the overlap is carried by the crossfade's sine
  // pair alone (constant power with the partner), so the clip's own fade there is not applied.
  float r = 1.0f;
  if (s.crossfade_in.us <= 0 && s.fade_in.us > 0 && t.us < s.start.us + s.fade_in.us)
    r = std::clamp(static_cast<float>(t.us - s.start.us) / static_cast<float>(s.fade_in.us), 0.0f,
                   1.0f);
  // Where the two fades of a short clip overlap, the lower position wins; the curve is applied
  // once, afterwards.
  if (s.crossfade_out.us <= 0 && s.fade_out.us > 0 && t.us > s.end.us - s.fade_out.us)
    r = std::min(
        r, std::clamp(static_cast<float>(s.end.us - t.us) / static_cast<float>(s.fade_out.us), 0.0f,
                      1.0f));
  float g_f = r < 1.0f ? shaped(r, s.fade_shape) : 1.0f;
  if (s.crossfade_in.us > 0 && t.us < s.start.us + s.crossfade_in.us)
    g_f *= std::sin(std::clamp(static_cast<float>(local.us) / static_cast<float>(s.crossfade_in.us),
                               0.0f, 1.0f) *
                    kHalfPi);
  if (s.crossfade_out.us > 0 && t.us > s.end.us - s.crossfade_out.us)
    g_f *= std::sin(
        std::clamp(static_cast<float>(s.end.us - t.us) / static_cast<float>(s.crossfade_out.us),
                   0.0f, 1.0f) *
        kHalfPi);

  const float b = s.balance_keys.empty()
                      ? s.balance
                      : keyed(s.balance_keys, AnimProp::Balance, local, s.balance);
  float left = 1.0f, right = 1.0f;
  if (b != 0.0f || s.lane_balance != 0.0f) {
    // Balance only lowers the far side: 0.5 leaves the right at 1 and takes the left to about
    // 0.71, so a centred source keeps its full level on both.
    const float q = std::clamp(b + s.lane_balance, -1.0f, 1.0f);
    if (q > 0) left = std::cos(q * kHalfPi);
    if (q < 0) right = std::cos(-q * kHalfPi);
  }
  const float g = (g_d * g_f) * (g_v * s.lane_level);
  return {g * left, g * right};
}

namespace {

// Whether the gains may change over [from, to]: keys, ducking, or a fade or crossfade inside.
bool gains_vary(const MixSource& s, Time from, Time to) {
  if (!s.volume_keys.empty() || !s.balance_keys.empty() || s.duck > 0) return true;
  // Takes the longer of fade and crossfade though only one applies; at worst, steady gains are
  // worked out frame by frame with the same result.
  const std::int64_t head = std::max(s.fade_in.us, s.crossfade_in.us);
  const std::int64_t tail = std::max(s.fade_out.us, s.crossfade_out.us);
  return (head > 0 && from.us <= s.start.us + head) || (tail > 0 && to.us >= s.end.us - tail);
}

}  // namespace

void add_source_levels(const MixSource& s, std::span<const float> samples, std::uint64_t first,
                       std::uint64_t last, const LevelContext& context, std::span<float> out) {
  // Also keeps last - 1 below from wrapping round when last is 0.
  if (first >= last) return;
  const auto time_at = [&](std::uint64_t k) {
    return Time{context.position.us + frames::time_of(static_cast<std::int64_t>(k))};
  };
  const bool varying = gains_vary(s, time_at(first), time_at(last - 1));
  const auto steady = source_gains(s, time_at(first), context);
  if (!varying && !context.lane_peaks && s.channels == sound::ChannelMode::Stereo) {
    // Steady gains, nothing metered: a plain scaled sum.
    const auto [gl, gr] = steady;
    for (std::uint64_t k = first; k < last; ++k) {
      out[2 * k] += samples[2 * k] * gl;
      out[2 * k + 1] += samples[2 * k + 1] * gr;
    }
    return;
  }
  constexpr std::uint64_t kBucket = 1200;
  float bucket_peak = 0.0f;
  std::uint64_t bucket = first / kBucket;
  const auto record = [&] {
    if (!context.lane_peaks) return;
    auto& peaks = *context.lane_peaks;
    const auto track = static_cast<std::uint8_t>(s.track);
    // Sources on the same lane and track share an entry, which holds the largest peak of any one
    // of them, not the peak of their sum.
    auto it = std::ranges::find_if(peaks, [&](const LanePeak& p) {
      return p.bucket == bucket && p.lane_index == s.lane_index && p.track == track;
    });
    if (it != peaks.end()) {
      it->peak = std::max(it->peak, bucket_peak);
    } else {
      peaks.push_back({bucket, s.lane_index, track, bucket_peak});
    }
  };
  for (std::uint64_t k = first; k < last; ++k) {
    // Buckets count from frame 0 of the block, not from first: frames 1000 to 2499 fill the end of
    // bucket 0, all of 1 and the start of 2. Each is recorded as the loop leaves it.
    if (k / kBucket != bucket) {
      record();
      bucket = k / kBucket;
      bucket_peak = 0.0f;
    }
    const float l_in = samples[2 * k];
    const float r_in = samples[2 * k + 1];
    float l = l_in, r = r_in;
    switch (s.channels) {
      case sound::ChannelMode::Left:
        r = l_in;
        break;
      case sound::ChannelMode::Right:
        l = r_in;
        break;
      case sound::ChannelMode::Mono:
        l = r = (l_in + r_in) * 0.5f;
        break;
      case sound::ChannelMode::Swap:
        l = r_in;
        r = l_in;
        break;
      case sound::ChannelMode::Stereo:
      default:
        break;
    }
    const auto [gl, gr] = varying ? source_gains(s, time_at(k), context) : steady;
    const float add_l = l * gl;
    const float add_r = r * gr;
    out[2 * k] += add_l;
    out[2 * k + 1] += add_r;
    // Measured after the gains, so fades, ducking and the lane's level show in the peaks.
    if (context.lane_peaks) {
      if (!std::isnan(add_l)) bucket_peak = std::max(bucket_peak, std::abs(add_l));
      if (!std::isnan(add_r)) bucket_peak = std::max(bucket_peak, std::abs(add_r));
    }
  }
  // The loop records a bucket only on reaching the next, so the last one is still open here.
  if (last > first) record();
}

}  // namespace qm_engine::audio
