/*
 * Integer and Time arithmetic, and double conversion, that stop at the 64-bit limits instead of
 * overflowing.
 */
#include "qm/core/time/saturating.hpp"

#include <cmath>
#include <limits>

namespace qm_core::time {

namespace {
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t clamp_to_i64(double v) {
  // NaN fails both comparisons below and would reach a cast with undefined behaviour.
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (v >= 9223372036854775808.0) return kMax;
  if (v <= -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(v);
}
}  // namespace

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // A sum overflows only when both operands share a sign, so b's sign gives the direction.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
  return r;
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // Subtracting a negative b can only overflow upwards, hence the reversed test.
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
  return r;
}

Time saturating_add(Time a, Time b) { return Time{saturating_add(a.us, b.us)}; }
Time saturating_sub(Time a, Time b) { return Time{saturating_sub(a.us, b.us)}; }

std::int64_t round_saturating(double v) { return clamp_to_i64(std::round(v)); }
std::int64_t trunc_saturating(double v) { return clamp_to_i64(std::trunc(v)); }

}  // namespace qm_core::time
