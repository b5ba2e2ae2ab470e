// Small routines shared by the clip, effect, group and code-layer commands and the render
// scene. The checks on clip effects and picture times are members of those records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/core/rec/uuid.hpp"
#include "qm/core/time.hpp"

namespace qm_core::ids {
// A fresh random version-4 UUID, the value of every typed id of something new.
rec::Uuid new_random_id();
}  // namespace qm_core::ids

namespace qm_core::logic {

using commands::clip::clip_add_content::CanvasRect;

// Invalid "rect width and height must be positive" unless both are above 0.
std::expected<CanvasRect, edit::CoreError> check_rect_size(const CanvasRect& rect);

// Track kinds by display name, byte by byte (a prefix first).
bool display_name_less(model::clip::TrackKind a, model::clip::TrackKind b);

// Group A before group B: A reaches higher in `stack` (its members' top stacked lane), or A
// has stacked members and B none.
bool groups_by_top_lane(std::span<const model::timeline::LaneKey> stack,
                        std::span<const model::clip::Clip* const> a,
                        std::span<const model::clip::Clip* const> b);

// Code-layer input event i before j: by `at` (more than 0.001 apart), then a `value` of false
// first, then list order.
bool code_input_order(std::span<const nlohmann::json> events, std::size_t i, std::size_t j);

// One layer's box now and before, for `detect_uniform_rescale`.
struct LayerBox {
  float x = 0, y = 0, width = 0, height = 0;
  bool skip_estimate = false;  // left out of the scale estimate
  float prev_x = 0, prev_y = 0, prev_width = 0, prev_height = 0;
};

struct UniformRescale {
  float scale_x = 1, offset_x = 0, scale_y = 1, offset_y = 0, smaller = 1;
  bool operator==(const UniformRescale&) const = default;
};

// The one scale-and-offset that took every usable box from its previous box to its current
// one; none when nothing was scaled or the boxes don't agree.
std::optional<UniformRescale> detect_uniform_rescale(std::span<const LayerBox> boxes);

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
              static_cast<std::int32_t>(std::min<std::int64_t>(end, hi)), value, value, interval,
              payload};
      buckets[b].push_back(std::move(e));
    }
  }
};

// The times strictly between low and high, ascending, without repeats.
std::vector<Time> cut_times_inside(const std::array<Time, 3>& times, Time low, Time high);

}  // namespace qm_core::logic
