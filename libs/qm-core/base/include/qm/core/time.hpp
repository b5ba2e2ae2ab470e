// Project time: signed microseconds, for points in time and lengths alike.
#pragma once

#include <compare>
#include <cstdint>

#include "qm/core/rec/forms.hpp"

namespace qm_core {

struct Time {
  std::int64_t us = 0;

  static constexpr Time from_us(std::int64_t v) { return Time{v}; }
  // The caller keeps `v` small enough for the product to fit 64 bits; `from_ms(1500)` holds
  // 1,500,000 microseconds.
  static constexpr Time from_ms(std::int64_t v) { return Time{v * 1000}; }
  static constexpr Time from_secs(std::int64_t v) { return Time{v * 1000000}; }
  constexpr double secs() const { return static_cast<double>(us) / 1e6; }

  friend constexpr auto operator<=>(const Time&, const Time&) = default;
};

}  // namespace qm_core

namespace qm_core::rec {
template <>
struct Form<qm_core::Time> {
  static constexpr TypeOps make() {
    // Starts from the plain 64-bit integer form, so a time is handled as its bare microsecond
    // count; the lines below change just the schema texts.
    TypeOps o = detail::scalar<qm_core::Time>(Kind::I64);
    o.name = "Time";
    o.identity = "qm_core::time::Time";
    o.description = "A point in time or a length of time, in microseconds.";
    return o;
  }
};
}  // namespace qm_core::rec
