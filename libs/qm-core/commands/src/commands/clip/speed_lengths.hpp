// Clip lengths at a playback speed: shared by the speed and speed-curve commands.
#pragma once

#include <optional>

#include "qm/core/model/clip/clip.hpp"

namespace qm_core::commands::clip {

// The footage the clip plays now, in source µs.
double source_span(const model::clip::Clip& clip);

// The timeline length that plays `source` µs at `rate` source µs per timeline µs: at least
// 1 µs, held at the 64-bit limit.
Time length_for(double source, double rate);

// How much footage the curve plays per timeline µs at speed 1: its mean multiplier; 1 without
// a usable curve.
double curve_mean(const std::optional<model::speed_curve::SpeedCurve>& curve);

}  // namespace qm_core::commands::clip
