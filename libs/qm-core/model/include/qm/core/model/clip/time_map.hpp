// The map between offsets into a clip on the timeline and offsets into its source: the clip's
// speed, reverse and freeze flags and the lookup table of its speed curve.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/model/clip/speed.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::timing {

// A speed curve ready for lookups, over the clip's length taken as 1: the points' times,
// speeds (at least 0.001) and slopes (filled where unset), and the integral of the speed from
// 0 up to each point. Between points the speed is the cubic Hermite curve through them; before
// the first and after the last it holds.
struct SpeedTable {
  std::vector<double> at;
  std::vector<double> speed;
  std::vector<double> slope;
  std::vector<double> integral;

  // The speed multiplier, its slope and its integral from 0, at `u` (a share of the clip).
  double speed_at(double u) const;
  double slope_at(double u) const;
  double integral_at(double u) const;
  // The `u` whose integral is `v`.
  double inverse_integral(double v) const;

  bool operator==(const SpeedTable&) const = default;
};

// A speed ramp at one edge of a clip, which the timing module adds where a transition ramps the
// speed. A map made from a clip alone has none.
struct EdgeRamp {
  double start = 0;    // timeline offset where the ramp begins
  double length = 1;   // µs, at least 1
  double amount = 0;   // peak − 1, at least 0
  bool cubic = false;  // w³; else the smoothstep w²(3 − 2w)
  bool rising = false;  // at the clip's end (speed grows to the cut); else at its start
  bool operator==(const EdgeRamp&) const = default;
};

struct TimeMap {
  std::optional<SpeedTable> table;
  Time start{};
  Time duration{};
  Time source_in{};
  double speed = 1;
  bool reverse = false;
  bool frozen = false;  // a held frame
  std::optional<EdgeRamp> ramp_in;
  std::optional<EdgeRamp> ramp_out;

  bool operator==(const TimeMap&) const = default;
};

// Every unset slope of the curve given the monotone cubic slope of its speeds: 0 at the ends
// and where the neighbouring secants differ in sign, else their weighted harmonic mean.
void fill_slopes(speed_curve::SpeedCurve& curve);

// The curve's table; none unless it has 2 to 32 points.
std::optional<SpeedTable> speed_table(const speed_curve::SpeedCurve& curve);

// The extra timeline time the edge ramps add at offset `offset_us` (0 without ramps); the
// source offset is taken at the offset plus this (model/clip/timing.hpp has the rest).
double ramp_offset(const TimeMap& map, double offset_us);

// The offset into the source (µs, before reversal) for an offset into the clip on the timeline:
// the offset times the speed, or through the curve's integral over the clip's length. Any
// offset maps; beyond the clip the end speeds hold.
double source_offset(const TimeMap& map, double offset_us);

// The inverse: the offset into the clip at which it reaches a source offset.
double timeline_offset(const TimeMap& map, double source_us);

// The curve over the span `a`..`b` (shares of the old length) as a curve of its own: the speed
// and slope at both ends, the points strictly inside, slopes scaled to the new length, points
// closer than 1e-7 merged; a preset becomes custom.
speed_curve::SpeedCurve cut_speed_curve(const speed_curve::SpeedCurve& curve, double a, double b);

}  // namespace qm_core::model::timing
