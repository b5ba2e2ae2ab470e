#pragma once

// Exact conversions between microseconds and 48 kHz frames (1 frame = 125/6 µs), done in
// integers so a block's frame times never depend on floating-point rounding. Saturating.

#include <cmath>
#include <cstdint>
#include <limits>

namespace qm_engine::audio::frames {

inline std::int64_t saturate(__int128 v) {
  if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// trunc(k / 48000 × 10⁶) µs.
// Plain 64-bit arithmetic is exact while |v| stays below this; wider values take 128 bits.
inline constexpr std::int64_t kNarrow = std::int64_t{1} << 55;

inline std::int64_t time_of(std::int64_t k) {
  if (k > -kNarrow && k < kNarrow) return k * 125 / 6;
  return saturate(static_cast<__int128>(k) * 125 / 6);
}

// trunc(d / 10⁶ × 48000) frames, signed.
inline std::int64_t truncated(std::int64_t us) {
  if (us > -kNarrow && us < kNarrow) return us * 6 / 125;
  return saturate(static_cast<__int128>(us) * 6 / 125);
}

// round(d / 10⁶ × 48000), halves away from zero; negative gives 0.
inline std::uint64_t rounded(std::int64_t us) {
  if (us <= 0) return 0;
  const __int128 twice = static_cast<__int128>(us) * 12;  // 2 × 6 × us
  return static_cast<std::uint64_t>(saturate((twice + 125) / 250));
}

// trunc of a double, NaN as 0, saturating.
inline std::int64_t trunc_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

inline std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  return saturate(static_cast<__int128>(a) + b);
}

}  // namespace qm_engine::audio::frames
