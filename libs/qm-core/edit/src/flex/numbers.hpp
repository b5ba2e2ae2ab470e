// The number rules every step of the card solver shares: NaN counts as missing in every
// minimum and maximum, and a size that is not a number counts as none.
#pragma once

#include <cmath>
#include <optional>

#include "qm/core/flex/solve.hpp"

namespace qm_core::flex::numbers {

inline float lo(float a, float b) { return std::fmin(a, b); }
inline float hi(float a, float b) { return std::fmax(a, b); }
inline bool bounded(float w) { return w < unbounded_width; }
inline float real(float v) { return std::isfinite(v) ? v : 0.0f; }
inline std::optional<float> real(const std::optional<float>& v) {
  return v && std::isfinite(*v) ? v : std::nullopt;
}

// A leaf of the slot at (w, h) within the slot's min and max bounds.
inline MeasuredBox clamped_leaf(const SolveContext& ctx, MeasuredBox::Kind kind, std::uint32_t slot,
                                float w, float h) {
  const auto [cw, ch] = clamp_to_slot(ctx, slot, w, h);
  MeasuredBox b;
  b.kind = kind;
  b.slot = slot;
  b.w = cw;
  b.h = ch;
  return b;
}

}  // namespace qm_core::flex::numbers
