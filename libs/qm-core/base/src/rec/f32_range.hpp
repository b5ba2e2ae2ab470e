// The one rule by which every reading source stores a JSON number in a float field, narrowing
// it for a 32-bit one.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace qm_core::rec {

// The nearest float to `d`, or none when `d` lies beyond the float range. Numbers within half a
// unit in the last place above the largest float still round down to it; anything further
// would become an infinity, which the writers can only write as null, so the value would be
// lost on the next save. The readers refuse those with their invalid-value message.
inline std::optional<float> narrow_f32(double d) {
  constexpr double limit = 0x1.ffffffp127;  // largest float + half an ulp
  if (!std::isfinite(d) || std::fabs(d) >= limit) return std::nullopt;
  if (std::fabs(d) > std::numeric_limits<float>::max())
    return d < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
  return static_cast<float>(d);
}

// A JSON number as the readers hold it: an unsigned or a negative integer, or any other number.
struct JsonNumber {
  enum class Kind : std::uint8_t { u64, i64, f64 };
  Kind kind = Kind::f64;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// `n` into a float (`f32`) or double field. Integers go straight to the target width: going
// through double could round twice. False, with nothing stored, for a non-integer beyond the
// float range (`narrow_f32`); the reader refuses it with its invalid-value message.
inline bool store_float(const JsonNumber& n, bool f32, void* out) {
  if (!f32) {
    *static_cast<double*>(out) = n.kind == JsonNumber::Kind::u64   ? static_cast<double>(n.u)
                                 : n.kind == JsonNumber::Kind::i64 ? static_cast<double>(n.i)
                                                                   : n.f;
    return true;
  }
  float& f = *static_cast<float*>(out);
  if (n.kind == JsonNumber::Kind::u64) {
    f = static_cast<float>(n.u);
  } else if (n.kind == JsonNumber::Kind::i64) {
    f = static_cast<float>(n.i);
  } else {
    const std::optional<float> narrowed = narrow_f32(n.f);
    if (!narrowed) return false;
    f = *narrowed;
  }
  return true;
}

}  // namespace qm_core::rec
