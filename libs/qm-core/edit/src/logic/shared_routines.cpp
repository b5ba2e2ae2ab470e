/*
 * Holds small stand-alone helpers for the editor: a size check, three orderings for sorting, the
 * detection of one common rescale behind many layer boxes, and a filter for cut times. The
 * functions share no state and do not call one another. The orderings answer whether the first
 * argument goes before the second, so they suit a sort.
 */
#include "qm/core/logic/shared_routines.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "qm/core/model/project/lanes.hpp"
#include "qm/core/logic/place.hpp"
#include "qm/core/logic/time_math.hpp"
#include "qm/core/model/clip_effect/clip_effect.hpp"
#include "qm/core/model/clip_effect/settings.hpp"

namespace qm_core::ids {
rec::Uuid new_random_id() { return rec::Uuid::random(); }
}  // namespace qm_core::ids

namespace qm_core::logic {

using model::clip::Clip;
using model::clip::TrackKind;
using model::timeline::LaneKey;

std::expected<CanvasRect, edit::CoreError> check_rect_size(const CanvasRect& rect) {
  if (rect.width > 0 && rect.height > 0) return rect;
  return std::unexpected(edit::CoreError::invalid("rect width and height must be positive"));
}

bool display_name_less(TrackKind a, TrackKind b) {
  return model::clip::display_name(a) < model::clip::display_name(b);
}

// Ranks each group by its highest position in `stack`, ignoring clips that have no position. The
// higher group goes first and a group without any position goes last; two such groups compare as
// equal.
bool groups_by_top_lane(std::span<const LaneKey> stack, std::span<const Clip* const> a,
                        std::span<const Clip* const> b) {
  auto top = [&](std::span<const Clip* const> members) {
    std::optional<std::size_t> best;
    for (const Clip* c : members)
      if (auto pos = lane_position(stack, *c); pos && (!best || *pos > *best)) best = pos;
    return best;
  };
  const std::optional<std::size_t> ta = top(a), tb = top(b);
  if (ta && !tb) return true;
  return ta && tb && *tb < *ta;
}

// A missing or non-numeric "at" counts as 0. Events at 1.0000 and 1.0005 tie on time, so one whose
// value is false goes first, and after that the index decides.
bool code_input_order(std::span<const nlohmann::json> events, std::size_t i, std::size_t j) {
  auto time_of = [](const nlohmann::json& e) {
    if (!e.is_object()) return 0.0;
    const auto it = e.find("at");
    return it != e.end() && it->is_number() ? it->get<double>() : 0.0;
  };
  auto is_false = [](const nlohmann::json& e) {
    if (!e.is_object()) return false;
    const auto it = e.find("value");
    return it != e.end() && it->is_boolean() && !it->get<bool>();
  };
  const double ti = time_of(events[i]), tj = time_of(events[j]);
  if (std::fabs(ti - tj) > 0.001) return ti < tj;
  const bool fi = is_false(events[i]), fj = is_false(events[j]);
  if (fi != fj) return fi;
  return i < j;
}

std::optional<UniformRescale> detect_uniform_rescale(std::span<const LayerBox> boxes) {
  std::vector<const LayerBox*> usable;
  for (const LayerBox& b : boxes)
    if (b.prev_width > 0.001f && b.prev_height > 0.001f) usable.push_back(&b);
  if (usable.size() < 2) return std::nullopt;
  std::vector<const LayerBox*> sample;
  for (const LayerBox* b : usable)
    if (!b->skip_estimate) sample.push_back(b);
  // Boxes marked `skip_estimate` do not shape the scale unless there are no others, but they must
  // still fit it below.
  if (sample.empty()) sample = usable;

  auto median = [](std::vector<float> v) {
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper middle: ratios 1.5 and 2 give 2. The input must not
    // be empty.
    return v[v.size() / 2];
  };
  std::vector<float> rx, ry;
  for (const LayerBox* b : sample) {
    rx.push_back(b->width / b->prev_width);
    ry.push_back(b->height / b->prev_height);
  }
  const float sx = median(rx), sy = median(ry);
  if (std::fabs(sx - 1) < 0.02f && std::fabs(sy - 1) < 0.02f) return std::nullopt;
  // Offsets are what remains after scaling: x going from 0.1 to 0.3 at scale 2 leaves 0.1.
  std::vector<float> ox, oy;
  for (const LayerBox* b : usable) {
    ox.push_back(b->x - b->prev_x * sx);
    oy.push_back(b->y - b->prev_y * sy);
  }
  const float tx = median(ox), ty = median(oy);
  for (const LayerBox* b : usable) {
    const bool fits = std::fabs((b->width / b->prev_width) / sx - 1) < 0.04f &&
                      std::fabs((b->height / b->prev_height) / sy - 1) < 0.04f &&
                      std::fabs(b->x - (b->prev_x * sx + tx)) < 0.01f &&
                      std::fabs(b->y - (b->prev_y * sy + ty)) < 0.01f;
    // One box out of line rejects the whole result.
    if (!fits) return std::nullopt;
  }
  return UniformRescale{sx, tx, sy, ty, std::min(sx, sy)};
}

std::vector<Time> cut_times_inside(const std::array<Time, 3>& times, Time low, Time high) {
  std::vector<Time> out;
  for (const Time& t : times)
    if (low < t && t < high) out.push_back(t);
  std::sort(out.begin(), out.end());
  // `unique` drops only neighbouring duplicates, so the sort must come first.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace qm_core::logic
