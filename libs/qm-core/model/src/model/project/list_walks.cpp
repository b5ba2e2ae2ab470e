/*
 * Selects, converts and samples lists for the project model: markers, timed samples, contours,
 * curve points and text. The functions keep no state and return their results by value, except the
 * identifier walk, which adds to the caller's set. The two marker walks return pointers to the
 * caller's own markers, so those must outlive the result.
 */
#include "qm/core/model/project/list_walks.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::model {

std::vector<const marker::Marker*> markers_of_kind(std::span<const marker::Marker> markers,
                                                   std::optional<marker::MarkerKind> kind) {
  std::vector<const marker::Marker*> out;
  // An empty `kind` lets every marker through. The loop binds by reference so that the stored
  // address is the caller's element, not a copy.
  for (const marker::Marker& m : markers)
    if (!kind || m.kind == *kind) out.push_back(&m);
  return out;
}

std::vector<const marker::Marker*> chapter_markers(std::span<const marker::Marker* const> markers) {
  std::vector<const marker::Marker*> out;
  for (const marker::Marker* m : markers)
    if (m->kind == marker::MarkerKind::chapter) out.push_back(m);
  return out;
}

std::vector<std::pair<std::int64_t, std::array<std::int64_t, 2>>> samples_on_clip(
    std::span<const TimedSample> samples, const timing::TimeMap& map, Time source_in, Time length) {
  std::vector<std::pair<std::int64_t, std::array<std::int64_t, 2>>> out;
  for (const TimedSample& s : samples) {
    // The sample's time is first made relative to the clip's in-point, and the map then turns it
    // into a timeline offset. Saturating steps keep extreme values from overflowing.
    const double d = static_cast<double>(time::saturating_sub(s.at.us, source_in.us));
    const std::int64_t offset = time::round_saturating(timing::timeline_offset(map, d));
    // Both ends count: a sample at exactly 0 or `length` is kept.
    if (offset >= 0 && offset <= length.us) out.emplace_back(offset, s.payload);
  }
  return out;
}

std::vector<Time> times_strictly_between(std::span<const Time> times, Time lo, Time hi) {
  std::vector<Time> out;
  for (Time t : times)
    if (lo < t && t < hi) out.push_back(t);
  return out;
}

std::pair<ContourPoint, ContourPoint> extreme_neighbour_at_vertex(
    std::span<const ContourPoint> contour, ContourPoint p) {
  const std::size_t n = contour.size();
  std::optional<ContourPoint> best;
  const auto cross = [&](const ContourPoint& a, const ContourPoint& b) {
    // Sides reach 2^32, so the products are worked wider than 64 bits.
    const __int128 ax = std::int64_t{a[0]} - p[0], ay = std::int64_t{a[1]} - p[1];
    const __int128 bx = std::int64_t{b[0]} - p[0], by = std::int64_t{b[1]} - p[1];
    return ax * by - ay * bx;
  };
  // The first neighbour is taken as it is; a later one wins only with a negative cross product.
  // With `p` at (0,0) and best (1,0), the point (0,-1) gives -1 and replaces it, while (0,1) gives
  // 1 and does not.
  const auto consider = [&](const ContourPoint& x) {
    if (!best || cross(*best, x) < 0) best = x;
  };
  // The contour is closed, so neighbours wrap round its ends, and a vertex visited twice offers
  // the neighbours of both visits. If `p` is not on the contour, the pair is `p` twice.
  for (std::size_t k = 0; k < n; ++k) {
    if (contour[k] != p) continue;
    consider(contour[(k + 1) % n]);
    consider(contour[(k + n - 1) % n]);
  }
  return {p, best.value_or(p)};
}

// Evaluates a cubic Hermite curve through `xy` with slopes `m` for part of an `n`-entry table over
// 0 to 1. With points (0,0) and (1,1), slopes of 1 and n = 5, entry 2 has x = 0.5 and sums 0.125 +
// 0.5 - 0.125 = 0.5.
std::vector<float> grade_curve_table(std::span<const std::array<float, 2>> xy,
                                     std::span<const float> m, std::size_t n, std::size_t first,
                                     std::size_t last) {
  std::vector<float> out;
  if (xy.size() < 2 || m.size() < xy.size() || n < 2) return out;
  const std::size_t segments = xy.size() - 1;
  // x only grows, so `k` carries over from entry to entry; this needs points sorted by x.
  std::size_t k = 0;
  for (std::size_t i = first; i < last; ++i) {
    const float x = float(i) / float(n - 1);
    while (k + 1 < segments && xy[k + 1][0] < x) ++k;
    // The floor avoids dividing by zero when two points share an x; clamping `t` holds the end
    // values outside the curve's range.
    const float h = std::max(xy[k + 1][0] - xy[k][0], 0.000001f);
    const float t = std::clamp((x - xy[k][0]) / h, 0.0f, 1.0f);
    const float t2 = t * t, t3 = t2 * t;
    out.push_back((2 * t3 - 3 * t2 + 1) * xy[k][1] + (t3 - 2 * t2 + t) * h * m[k] +
                  (3 * t2 - 2 * t3) * xy[k + 1][1] + (t3 - t2) * h * m[k + 1]);
  }
  return out;
}

std::vector<std::string> time_labels(std::int64_t first, std::int64_t last, std::int64_t offset,
                                     bool with_total, std::int64_t total) {
  const auto label = [](std::int64_t seconds) {
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
  };
  std::vector<std::string> out;
  for (std::int64_t k = first; k < last; ++k) {
    const std::int64_t t = time::saturating_add(k, offset);
    // The total is never shown below the current time: t = 5 with a total of 4 reads "0:05 /
    // 0:05".
    out.push_back(with_total ? label(t) + " / " + label(std::max(t, total)) : label(t));
  }
  return out;
}

void identifier_words(std::string_view text, std::unordered_set<std::string>& set) {
  const auto word_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  std::size_t from = 0;
  // Going one past the end flushes the last word. Separators side by side also add an empty
  // string.
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || !word_char(text[i])) {
      set.emplace(text.substr(from, i - from));
      from = i + 1;
    }
}

std::vector<std::string> split_trimmed_nonempty(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  // An empty separator would match without moving `from` on, so the loop below would never end;
  // the whole text counts as one piece.
  if (separator.empty()) {
    const std::string_view whole = qm_core::text::utf8::trim_white_space(text);
    if (!whole.empty()) out.emplace_back(whole);
    return out;
  }
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(separator, from);
    const std::string_view piece = qm_core::text::utf8::trim_white_space(
        text.substr(from, at == std::string_view::npos ? text.npos : at - from));
    if (!piece.empty()) out.emplace_back(piece);
    if (at == std::string_view::npos) break;
    from = at + separator.size();
  }
  return out;
}

std::vector<std::vector<std::array<double, 2>>> contours_to_float(
    std::span<const std::vector<ContourPoint>> contours, double ox, double oy, double s) {
  std::vector<std::vector<std::array<double, 2>>> out;
  out.reserve(contours.size());
  for (const std::vector<ContourPoint>& c : contours) {
    auto& points = out.emplace_back();
    points.reserve(c.size());
    for (const ContourPoint& p : c) points.push_back({ox + s * p[0], oy + s * p[1]});
  }
  return out;
}

std::vector<std::string> cycled_slot_texts(std::size_t first, std::size_t last,
                                           std::size_t replaced, std::string_view replaced_text,
                                           std::span<const std::string> texts) {
  std::vector<std::string> out;
  for (std::size_t i = first; i < last; ++i) {
    // Texts go by absolute slot number, and the replaced slot still uses up its turn: with two
    // texts and slot 3 replaced, slots 2 and 4 both get text 0.
    if (i == replaced)
      out.emplace_back(replaced_text);
    else
      out.push_back(texts.empty() ? std::string() : texts[i % texts.size()]);
  }
  return out;
}

std::vector<SamplePoint> median_sample_points(std::span<const SamplePoint> points,
                                              std::span<const SamplePoint> samples) {
  const auto median = [](std::vector<float> v) {
    if (v.empty()) return 0.5f;
    std::sort(v.begin(), v.end());
    // An even count takes the upper middle: four values give the third. x and y are sorted apart,
    // so the resulting point need not be a real sample.
    return v[v.size() / 2];
  };
  std::vector<SamplePoint> out;
  out.reserve(points.size());
  for (const SamplePoint& p : points) {
    std::vector<float> xs, ys;
    for (const SamplePoint* s :
         samples_near_time(samples, p.time, [](const SamplePoint& q) { return q.time; })) {
      xs.push_back(s->x);
      ys.push_back(s->y);
    }
    out.push_back({p.time, median(std::move(xs)), median(std::move(ys))});
  }
  return out;
}

}  // namespace qm_core::model
