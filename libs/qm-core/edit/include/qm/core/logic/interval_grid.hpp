// Intervals bucketed on a power-of-two grid.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qm_core::logic {

// Intervals [begin, end) bucketed by 2^shift units from `origin`; each covered bucket holds the
// part of the interval inside it.
template <class Interval, class Payload>
struct IntervalGrid {
  struct Entry {
    std::int32_t begin = 0, end = 0;
    std::int32_t value_a = 0, value_b = 0;
    Interval interval{};
    Payload payload{};
  };
  std::int32_t origin = 0;
  unsigned shift = 0;
  std::map<std::int64_t, std::vector<Entry>> buckets{};

  void insert(std::int32_t begin, std::int32_t end, std::int32_t value, const Interval& interval,
              const Payload& payload) {
    if (end <= begin) return;
    const std::int64_t first = (std::int64_t{begin} - origin) >> shift;
    const std::int64_t last = (std::int64_t{end} - 1 - origin) >> shift;
    for (std::int64_t b = first; b <= last; ++b) {
      const std::int64_t lo = (b << shift) + origin, hi = ((b + 1) << shift) + origin;
      Entry e{static_cast<std::int32_t>(std::max<std::int64_t>(begin, lo)),
              static_cast<std::int32_t>(std::min<std::int64_t>(end, hi)),
              value,
              value,
              interval,
              payload};
      buckets[b].push_back(std::move(e));
    }
  }
};

}  // namespace qm_core::logic
