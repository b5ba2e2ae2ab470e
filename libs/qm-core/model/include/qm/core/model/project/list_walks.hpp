// Single list walks that markers, timed samples and contours need: markers of a kind, the
// samples that fall on a clip, times inside a span, samples near a time, and the neighbour a
// contour turns to most at a vertex. Each returns a new list in input order.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <span>
#include <utility>
#include <vector>

#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/marker.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model {

// Every marker when `kind` is none.
std::vector<const marker::Marker*> markers_of_kind(std::span<const marker::Marker> markers,
                                                   std::optional<marker::MarkerKind> kind);
std::vector<const marker::Marker*> chapter_markers(std::span<const marker::Marker* const> markers);

// A sample at a time of the clip's source, with two values.
struct TimedSample {
  Time at{};
  std::array<std::int64_t, 2> payload{};
};
// Each sample as (offset into the clip on the timeline, payload): the source offset from
// `source_in` carried through the clip's time map, rounded to whole microseconds; samples
// outside 0 ..= `length` fall out.
std::vector<std::pair<std::int64_t, std::array<std::int64_t, 2>>> samples_on_clip(
    std::span<const TimedSample> samples, const timing::TimeMap& map, Time source_in, Time length);

// The times t with lo < t < hi.
std::vector<Time> times_strictly_between(std::span<const Time> times, Time lo, Time hi);

// The samples whose time (`time_of(sample)`) lies within 0.5 of `t`.
template <class Sample, class TimeOf>
std::vector<const Sample*> samples_near_time(std::span<const Sample> samples, double t,
                                             TimeOf time_of) {
  std::vector<const Sample*> out;
  for (const Sample& s : samples)
    if (std::abs(static_cast<double>(time_of(s)) - t) <= 0.5) out.push_back(&s);
  return out;
}

// The segment from `p` to the neighbour of `p` on the closed contour that turns most (of the
// next and previous points at each place `p` occurs, a later one replacing the best so far
// when it lies clockwise of it); (p, p) when `p` isn't on the contour.
using ContourPoint = std::array<std::int32_t, 2>;
std::pair<ContourPoint, ContourPoint> extreme_neighbour_at_vertex(
    std::span<const ContourPoint> contour, ContourPoint p);

// ---- Lists the edit commands build from other lists --------------------------------------

// The curve's value at x = i / (n - 1) for each table index i in `first` .. `last` (exclusive):
// the cubic Hermite piece through the points (`xy`, sorted by x, at least two) and their
// tangents `m`, points before the first and past the last holding their y.
std::vector<float> grade_curve_table(std::span<const std::array<float, 2>> xy,
                                     std::span<const float> m, std::size_t n, std::size_t first,
                                     std::size_t last);

// For counts k in `first` .. `last` (exclusive): t = k + offset seconds as "M:SS", and with
// `with_total` " / " and the larger of t and `total` in the same form.
std::vector<std::string> time_labels(std::int64_t first, std::int64_t last, std::int64_t offset,
                                     bool with_total, std::int64_t total);

// The text split at every character other than an ASCII letter, digit or "_", every piece (the
// empty ones too) put in `set`.
void identifier_words(std::string_view text, std::unordered_set<std::string>& set);

// The pieces between separators, trimmed of white space, empty ones left out.
std::vector<std::string> split_trimmed_nonempty(std::string_view text, std::string_view separator);

// Each point as (ox + s x, oy + s y).
std::vector<std::vector<std::array<double, 2>>> contours_to_float(
    std::span<const std::vector<ContourPoint>> contours, double ox, double oy, double s);

// For each position in `first` .. `last` (exclusive): `replaced_text` at `replaced`, elsewhere
// texts[position mod size] (an empty text when there are none).
std::vector<std::string> cycled_slot_texts(std::size_t first, std::size_t last,
                                           std::size_t replaced, std::string_view replaced_text,
                                           std::span<const std::string> texts);

// A time with two coordinates.
struct SamplePoint {
  double time = 0;
  float x = 0;
  float y = 0;
};
// For each point, its time and the medians of the coordinates of the samples within 0.5 of it
// (the upper middle of an even count; 0.5 with no sample near).
std::vector<SamplePoint> median_sample_points(std::span<const SamplePoint> points,
                                              std::span<const SamplePoint> samples);

}  // namespace qm_core::model
