/*
 * Converts between timeline length and footage through a clip's time map and a playback rate.
 */
#include "commands/clip/speed_lengths.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

using model::clip::Clip;
using model::speed_curve::SpeedCurve;

double source_span(const Clip& clip) {
  return model::timing::source_offset(clip.time_map(), static_cast<double>(clip.duration.us));
}

Time length_for(double source, double rate) {
  // 4,000,000 source µs at rate 2 last 2,000,000 µs. Rates under 0.01 count as 0.01, which rules
  // out dividing by zero; NaN falls through to the next line.
  const double us = source / std::max(rate, 0.01);
  if (std::isnan(us)) return Time{1};
  return Time{std::max<std::int64_t>(time::round_saturating(us), 1)};
}

double curve_mean(const std::optional<SpeedCurve>& curve) {
  if (!curve) return 1;
  const auto table = model::timing::speed_table(*curve);
  if (!table || table->integral.empty()) return 1;
  return table->integral.back();
}

}  // namespace qm_core::commands::clip
