// The IEEE 754 total order of 32-bit floats as a signed integer key: NaNs of either sign rank
// beyond every number, and -0 before +0.
#pragma once

#include <bit>
#include <cstdint>

namespace qm_ai {

inline std::int32_t total_order_key(float f) {
  const auto bits = std::bit_cast<std::int32_t>(f);
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}

}  // namespace qm_ai
