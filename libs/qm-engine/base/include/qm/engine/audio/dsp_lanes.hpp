#pragma once

// Several independent sound streams worked side by side: two f64 streams in the two halves of a
// 128-bit vector. Each lane does the same operations in the same order as the one-stream code,
// so a lane's results are those of the one-stream code bit for bit. That holds as long as the
// compiler forms no fused multiply-add in either: on x86-64 it has none to form unless FMA is
// enabled (-mfma or a -march that has it), which this build never sets.
//
// The helpers below take either a plain double (one lane) or `Lanes2`, so one body of code
// serves both.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "qm/engine/audio/dsp.hpp"

namespace qm_engine::dsp {

using Lanes2 = double __attribute__((vector_size(16)));

namespace lanes {

using Mask2 = std::int64_t __attribute__((vector_size(16)));

// How many streams a value of V carries.
template <class V>
inline constexpr std::size_t kCount = std::is_same_v<V, Lanes2> ? 2 : 1;

template <class V>
inline double lane(const V& v, std::size_t k) noexcept {
  if constexpr (kCount<V> == 1) {
    (void)k;
    return v;
  } else {
    return v[k];
  }
}
// x in every lane.
template <class V>
inline V splat(double x) noexcept {
  if constexpr (kCount<V> == 1)
    return x;
  else
    return V{x, x};
}
// |x| by clearing the sign bit, as std::abs does.
template <class V>
inline V abs(V x) noexcept {
  if constexpr (kCount<V> == 1)
    return std::abs(x);
  else
    return reinterpret_cast<V>(reinterpret_cast<Mask2>(x) & 0x7fffffffffffffffLL);
}
// The same picks as std::max, std::min and std::clamp make.
template <class V>
inline V max(V a, V b) noexcept {
  return a < b ? b : a;
}
template <class V>
inline V min(V a, V b) noexcept {
  return b < a ? b : a;
}
template <class V>
inline V clamp(V v, double lo, double hi) noexcept {
  return v < lo ? splat<V>(lo) : (hi < v ? splat<V>(hi) : v);
}
// As dsp::flush: magnitudes below 1e-20 become exactly 0.
template <class V>
inline V flush(V x) noexcept {
  return abs(x) < kFlushBelow ? V{} : x;
}

}  // namespace lanes

// Filter sections over lanes: lane k of the values runs through sections[k], which hold their
// own coefficients and states (the one-stream code's per-channel states).
struct BiquadLanes {
  // The lanes' values through N sections each, with a tap after K as Biquad::cascade_tapped.
  template <std::size_t N, std::size_t K>
  static void cascade_tapped(const std::array<std::array<Biquad*, N>, 2>& sections, Lanes2* x,
                             Lanes2* tail, std::size_t n, int channel) noexcept {
    static_assert(K <= N);
    const std::size_t ch = static_cast<std::size_t>(channel & 1);
    std::array<Lanes2, N> b0, b1, b2, a1, a2, s0, s1;
    for (std::size_t k = 0; k < N; ++k) {
      const Biquad& p = *sections[0][k];
      const Biquad& q = *sections[1][k];
      b0[k] = Lanes2{p.c_.b0, q.c_.b0};
      b1[k] = Lanes2{p.c_.b1, q.c_.b1};
      b2[k] = Lanes2{p.c_.b2, q.c_.b2};
      a1[k] = Lanes2{p.c_.a1, q.c_.a1};
      a2[k] = Lanes2{p.c_.a2, q.c_.a2};
      s0[k] = Lanes2{p.state_[ch][0], q.state_[ch][0]};
      s1[k] = Lanes2{p.state_[ch][1], q.state_[ch][1]};
    }
    // Unrolled so that the states stay in registers.
    for (std::size_t i = 0; i < n; ++i) {
      Lanes2 v = x[i];
#pragma GCC unroll 8
      for (std::size_t k = 0; k < N; ++k) {
        const Lanes2 xb = v + kDenormalBias;
        const Lanes2 y = b0[k] * xb + s0[k];
        s0[k] = b1[k] * xb - a1[k] * y + s1[k];
        s1[k] = b2[k] * xb - a2[k] * y;
        v = y;
        if (k + 1 == K) x[i] = v;
      }
      if constexpr (K < N) tail[i] = v;
    }
    for (std::size_t k = 0; k < N; ++k) {
      for (std::size_t lane = 0; lane < 2; ++lane) {
        sections[lane][k]->state_[ch][0] = s0[k][lane];
        sections[lane][k]->state_[ch][1] = s1[k][lane];
      }
    }
  }

  // Any number of sections (the same count in every lane), in runs of at most four; one lane
  // is Biquad::cascade itself.
  static void cascade(const std::array<std::span<Biquad* const>, 1>& sections, double* x,
                      std::size_t n, int channel) noexcept {
    Biquad::cascade(sections[0], x, n, channel);
  }
  static void cascade(const std::array<std::span<Biquad* const>, 2>& sections, Lanes2* x,
                      std::size_t n, int channel) noexcept {
    for (std::size_t k = 0; k < sections[0].size(); k += 4) {
      const auto a = sections[0].subspan(k), b = sections[1].subspan(k);
      switch (std::min<std::size_t>(a.size(), 4)) {
        case 1:
          cascade_tapped<1, 1>({{{a[0]}, {b[0]}}}, x, nullptr, n, channel);
          break;
        case 2:
          cascade_tapped<2, 2>({{{a[0], a[1]}, {b[0], b[1]}}}, x, nullptr, n, channel);
          break;
        case 3:
          cascade_tapped<3, 3>({{{a[0], a[1], a[2]}, {b[0], b[1], b[2]}}}, x, nullptr, n, channel);
          break;
        default:
          cascade_tapped<4, 4>({{{a[0], a[1], a[2], a[3]}, {b[0], b[1], b[2], b[3]}}}, x, nullptr,
                               n, channel);
          break;
      }
    }
  }
  // The sections into x and then one more into `tail`, as Biquad::cascade_tapped.
  static void cascade_tapped(const std::array<std::span<Biquad* const>, 1>& sections,
                             const std::array<Biquad*, 1>& after, double* x, double* tail,
                             std::size_t n, int channel) noexcept {
    Biquad::cascade_tapped(sections[0], after[0], x, tail, n, channel);
  }
  static void cascade_tapped(const std::array<std::span<Biquad* const>, 2>& sections,
                             const std::array<Biquad*, 2>& after, Lanes2* x, Lanes2* tail,
                             std::size_t n, int channel) noexcept {
    const std::size_t m = std::min<std::size_t>(sections[0].size(), 3);
    const std::size_t front = sections[0].size() - m;
    cascade({sections[0].first(front), sections[1].first(front)}, x, n, channel);
    const auto a = sections[0].last(m), b = sections[1].last(m);
    switch (m) {
      case 0:
        cascade_tapped<1, 0>({{{after[0]}, {after[1]}}}, x, tail, n, channel);
        break;
      case 1:
        cascade_tapped<2, 1>({{{a[0], after[0]}, {b[0], after[1]}}}, x, tail, n, channel);
        break;
      case 2:
        cascade_tapped<3, 2>({{{a[0], a[1], after[0]}, {b[0], b[1], after[1]}}}, x, tail, n,
                             channel);
        break;
      default:
        cascade_tapped<4, 3>({{{a[0], a[1], a[2], after[0]}, {b[0], b[1], b[2], after[1]}}}, x,
                             tail, n, channel);
        break;
    }
  }
};

}  // namespace qm_engine::dsp
