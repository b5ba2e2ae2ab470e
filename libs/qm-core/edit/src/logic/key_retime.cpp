/*
 * Checks keyframe values against limits per property, and shifts and scales the times of keys that
 * pass a filter. Key times count from the layer's start, while the anchor and the earliest
 * matching time are timeline times, so the layer start is added or taken away between them. A
 * retime works on the caller's list, holds moved keys inside the layer and leaves the list sorted.
 */
#include "logic/key_retime.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

using edit::CoreError;
using model::animation::AnimProp;
using model::animation::Keyframe;

namespace {

// Both ends belong to the range.
struct Range {
  float min;
  float max;  // infinity: no upper bound
};

// No range means that any finite value is accepted.
std::optional<Range> range_of(AnimProp p) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  switch (p) {
    case AnimProp::Opacity:
    case AnimProp::Progress:
    case AnimProp::TrimStart:
    case AnimProp::TrimEnd:
    case AnimProp::FocusSharp:
    case AnimProp::FocusSoftness:
      return Range{0, 1};
    case AnimProp::Width:
    case AnimProp::Height:
    case AnimProp::Scale:
    case AnimProp::Blur:
    case AnimProp::FrameCorners:
      return Range{0, inf};
    case AnimProp::Exposure:
    case AnimProp::Contrast:
    case AnimProp::Saturation:
    case AnimProp::Temperature:
      return Range{-100, 100};
    case AnimProp::CropLeft:
    case AnimProp::CropTop:
    case AnimProp::CropRight:
    case AnimProp::CropBottom:
      return Range{0, 0.95f};
    case AnimProp::FramePadding:
      return Range{0, 0.4f};
    case AnimProp::BlurRampStart:
    case AnimProp::BlurRampEnd:
      return Range{-1, 2};
    case AnimProp::Tracking:
      return Range{-0.5f, 2};
    case AnimProp::Weight:
      return Range{100, 900};
    case AnimProp::DeviceOpen:
      return Range{0, 180};
    case AnimProp::Focus:
      return Range{0, 200};
    case AnimProp::BlurRampAmount:
      return Range{0, 120};
    case AnimProp::GradientShift:
      return Range{-2, 2};
    case AnimProp::Balance:
      return Range{-1, 1};
    case AnimProp::Volume:
      return Range{0, 2};
    case AnimProp::LookBlur:
      return Range{0, 40};
    case AnimProp::Vignette:
      return Range{0, 100};
    default:
      return std::nullopt;
  }
}

// round(v) half away from zero, saturating; NaN as 0.
std::int64_t to_us(long double v) {
  // NaN would slip past both limit tests below and reach a cast that is undefined for it.
  if (std::isnan(v)) return 0;
  const long double r = std::round(v);
  // The limits are tested with equality because a `long double` no wider than `double` rounds the
  // upper one to 2^63, which doesn't fit the result.
  if (r >= 9223372036854775807.0L) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0L) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Keys equal in time and property keep their order, as the sort is stable.
void sort_by_time_then_property(std::vector<Keyframe>& keys) {
  std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) {
    if (a.time != b.time) return a.time < b.time;
    return static_cast<int>(a.property) < static_cast<int>(b.property);
  });
}

}  // namespace

std::expected<void, CoreError> check_keyframe_value(AnimProp property, float value) {
  // Infinity has to be refused first, since it would pass a range without an upper bound.
  if (!std::isfinite(value))
    return std::unexpected(CoreError::invalid("keyframe values must be numbers"));
  const auto range = range_of(property);
  if (!range || (value >= range->min && value <= range->max)) return {};
  if (std::isinf(range->max))
    return std::unexpected(CoreError{edit::error::OutOfRange{"value", edit::number_text(range->min),
                                                             "∞", edit::number_text(value)}});
  return std::unexpected(CoreError::out_of_range("value", range->min, range->max, value));
}

// An unset part of the filter matches every key. Both time bounds are inclusive and count from the
// layer's start.
bool key_matches(const KeyRetime& filter, const Keyframe& key) {
  return (!filter.property || *filter.property == key.property) &&
         (!filter.from || *filter.from <= key.time) && (!filter.to || *filter.to >= key.time);
}

std::optional<Time> earliest_matching_key_time(const KeyRetime& filter,
                                               const std::vector<Keyframe>& keys,
                                               Time layer_start) {
  // Stays empty when no key matches, which differs from a match at time 0.
  std::optional<Time> best;
  for (const Keyframe& k : keys) {
    if (!key_matches(filter, k)) continue;
    const Time at = Time::from_us(time::saturating_add(layer_start.us, k.time.us));
    if (!best || at < *best) best = at;
  }
  return best;
}

// A key at t goes to (t - a) * scale + a + shift, with `a` the anchor in layer time. For a layer
// at 10 s, anchor 12 s, scale 2 and shift 1 s, a key at 3 s goes to 1 * 2 + 3 = 5 s.
bool retime_keyframes(const KeyRetime& filter, std::vector<Keyframe>& keys, Time layer_start,
                      Time layer_duration, Time anchor) {
  const long double s = filter.scale ? static_cast<long double>(*filter.scale) : 1.0L;
  const std::int64_t a = time::saturating_sub(anchor.us, layer_start.us);
  const std::int64_t base = time::saturating_add(a, filter.shift ? filter.shift->us : 0);
  // A negative duration would put the upper bound below 0, and `clamp` is undefined for reversed
  // bounds.
  const std::int64_t upper = std::max<std::int64_t>(layer_duration.us, 0);
  bool changed = false;
  for (Keyframe& k : keys) {
    if (!key_matches(filter, k)) continue;
    // The difference is taken in long double so that far-apart times don't wrap.
    const long double diff = static_cast<long double>(k.time.us) - static_cast<long double>(a);
    // Keys pushed past an edge gather on it, so several may end up at one time.
    const std::int64_t moved =
        std::clamp<std::int64_t>(time::saturating_add(to_us(diff * s), base), 0, upper);
    // Compared after the clamp, so a key held at its old place doesn't count as changed.
    if (moved != k.time.us) changed = true;
    k.time = Time::from_us(moved);
  }
  // Moved keys may have passed ones the filter left alone, so the whole list is sorted. Reordering
  // alone doesn't set `changed`.
  sort_by_time_then_property(keys);
  return changed;
}

}  // namespace qm_core::logic
