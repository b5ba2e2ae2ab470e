/*
 * Blends two SVG path strings at a progress between 0 and 1. It first tries to blend number by
 * number, which works when both paths hold the same commands in the same order and keeps their
 * curves. Otherwise both paths are flattened to contours, each contour is resampled to kRingPoints
 * points, closed pairs are turned to line up, and the points are blended. Nothing is kept between
 * calls, so a result depends on its arguments alone.
 */
#include "qm/core/model/path_morph.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "qm/core/model/geometry_lists.hpp"

namespace qm_core::model::path_morph {

namespace {

using path_geom::FlatPath;
using path_geom::Point;

// Commas count as blanks, so "1,2" and "1 2" give the same tokens.
bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ',';
}
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Rounded to three decimals, in the shortest form that reads back as the same float.
void put_number(std::string& out, float v) {
  float r = std::round(v * 1000.0f) / 1000.0f;
  if (r == 0) r = 0;  // no "-0"
  // A float in fixed form has at most a sign and 39 digits before the point, and rounding leaves
  // few after it, so 64 bytes are enough.
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed).ptr;
  out += ' ';
  out.append(buf, end);
}

// Blends the numbers of two paths with matching commands: "M 0 0 L 10 0" and "M 0 0 L 20 10" at
// 0.5 give "M 0 0 L 15 5". Returns none when either path fails to parse or their structures
// differ, which sends morph to the outline blend.
std::optional<std::string> token_morph(std::string_view from, std::string_view to, float t) {
  const auto a = tokens(from), b = tokens(to);
  if (!a || !b || a->size() != b->size()) return std::nullopt;
  std::string out;
  bool arc = false;
  std::size_t count = 0;
  for (std::size_t i = 0; i < a->size(); ++i) {
    const Token& p = (*a)[i];
    const Token& q = (*b)[i];
    // A number token has command 0, so a command opposite a number also counts as a mismatch.
    if (p.command || q.command) {
      if (p.command != q.command) return std::nullopt;
      if (!out.empty()) out += ' ';
      out += p.command;
      // One arc letter may be followed by several arcs of seven numbers each. The flags are at
      // positions 3 and 4 of the first, 10 and 11 of the second, hence the remainder by 7 below.
      arc = p.command == 'A' || p.command == 'a';
      count = 0;
      continue;
    }
    // The large-arc and sweep flags of an arc cannot be in between.
    if (arc && (count % 7 == 3 || count % 7 == 4)) {
      if (p.number != q.number) return std::nullopt;
      put_number(out, p.number);
    } else {
      put_number(out, p.number + (q.number - p.number) * t);
    }
    ++count;
  }
  return out;
}

// How to walk the second ring so that it lies closest to the first: the index to start from, and
// whether to go backwards.
struct Fit {
  std::size_t offset = 0;
  bool reverse = false;
};

// Tries every start point in both directions and keeps the smallest sum of squared distances.
// Without this a closed shape would twist while it blends. Both rings must hold kRingPoints
// points. On a tie the earlier start wins, and forward wins over reversed.
Fit best_fit(const std::vector<Point>& ra, const std::vector<Point>& rb) {
  const std::size_t n = kRingPoints;
  float best = std::numeric_limits<float>::max();
  Fit fit;
  for (std::size_t s = 0; s < n; ++s) {
    float forward = 0, reversed = 0;
    for (std::size_t u = 0; u < n; ++u) {
      const Point& f = rb[(s + u) % n];
      // Adding n before subtracting u keeps the unsigned index from wrapping below zero.
      const Point& r = rb[(s + n - u) % n];
      forward += (ra[u].x - f.x) * (ra[u].x - f.x) + (ra[u].y - f.y) * (ra[u].y - f.y);
      reversed += (ra[u].x - r.x) * (ra[u].x - r.x) + (ra[u].y - r.y) * (ra[u].y - r.y);
    }
    if (forward < best) {
      best = forward;
      fit = {s, false};
    }
    if (reversed < best) {
      best = reversed;
      fit = {s, true};
    }
  }
  return fit;
}

}  // namespace

// Splits path data into command letters and numbers without checking how many numbers a command
// takes. A number ends where the next character can't continue it, so "10-5" reads as 10 and -5,
// and "1.5.5" as 1.5 and .5.
std::optional<std::vector<Token>> tokens(std::string_view data) {
  std::vector<Token> out;
  std::size_t i = 0;
  const std::size_t n = data.size();
  while (i < n) {
    const char c = data[i];
    if (is_separator(c)) {
      ++i;
      continue;
    }
    if (is_letter(c) && c != 'e' && c != 'E') {
      out.push_back({c, 0});
      ++i;
      continue;
    }
    const std::size_t start = i;
    if (data[i] == '+' || data[i] == '-') ++i;
    bool dot = false;
    while (i < n) {
      const char d = data[i];
      if (is_digit(d)) {
        ++i;
      } else if (d == '.' && !dot) {
        dot = true;
        ++i;
      } else if ((d == 'e' || d == 'E') && i + 1 < n) {
        ++i;
        if (data[i] == '+' || data[i] == '-') ++i;
        while (i < n && is_digit(data[i])) ++i;
        break;
      } else {
        break;
      }
    }
    std::string_view text = data.substr(start, i - start);
    // std::from_chars doesn't accept a leading plus.
    if (text.starts_with('+')) text.remove_prefix(1);
    float v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // A character that starts neither a command nor a number leaves the text empty. Returning here
    // also keeps the loop from standing still on it.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    out.push_back({0, v});
  }
  return out;
}

// Places kRingPoints points at equal steps of length along the contour. An empty contour gives
// default points and a single point is repeated, so callers get a full ring either way.
std::vector<Point> resample(const FlatPath& contour) {
  if (contour.points.empty()) return std::vector<Point>(kRingPoints, Point{});
  if (contour.points.size() == 1) return std::vector<Point>(kRingPoints, contour.points[0]);
  std::vector<Point> pts = contour.points;
  // The closing edge must be a segment of its own to count towards the length.
  if (contour.closed && !(pts.back() == pts.front())) pts.push_back(pts.front());
  const std::vector<float> lengths = geometry::segment_lengths(pts);
  float total = 0;
  for (float l : lengths) total += l;
  total = std::max(total, 0.000001f);

  std::vector<Point> out;
  out.reserve(kRingPoints);
  std::size_t seg = 0;
  float seg_start = 0;
  // With 64 points, a closed contour steps by 1/64 so the last point stops short of the first, and
  // an open one by 1/63 so the last lands on the end. Change these together with kRingPoints.
  const float divisor = contour.closed ? 64.0f : 63.0f;
  for (std::size_t k = 0; k < kRingPoints; ++k) {
    const float target = static_cast<float>(k) * total / divisor;
    // Targets only grow, so one pass over the segments serves all points. The size check holds seg
    // on the last segment when rounding pushes a target past the end.
    while (seg + 1 < lengths.size() && target > seg_start + lengths[seg]) {
      seg_start += lengths[seg];
      ++seg;
    }
    // Repeated points make segments of zero length, which must not be divided by.
    const float len = std::max(lengths[seg], 0.000001f);
    const float u = std::clamp((target - seg_start) / len, 0.0f, 1.0f);
    const Point& a = pts[seg];
    const Point& b = pts[seg + 1];
    out.push_back({a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u});
  }
  return out;
}

// At either end the given text is returned unchanged, without rounding or flattening.
std::string morph(std::string_view from, std::string_view to, float t) {
  // A NaN progress reads as the start.
  t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
  if (t <= 0 || from == to) return std::string(from);
  if (t >= 1) return std::string(to);
  if (auto same = token_morph(from, to, t)) return *same;

  const std::vector<FlatPath> a = path_geom::parse_svg_path(from, 1, 1, 0.25f);
  const std::vector<FlatPath> b = path_geom::parse_svg_path(to, 1, 1, 0.25f);
  // With no outline on one side there is nothing to blend, so the result switches at the halfway
  // point.
  if (a.empty() || b.empty()) return std::string(t < 0.5f ? from : to);

  std::vector<FlatPath> result;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    // The side with fewer contours repeats its last one: one contour against three is paired with
    // each of the three.
    const FlatPath& ca = a[std::min(k, a.size() - 1)];
    const FlatPath& cb = b[std::min(k, b.size() - 1)];
    const std::vector<Point> ra = resample(ca);
    std::vector<Point> fitted = resample(cb);
    // Only a closed ring can start anywhere. An open contour keeps its ends, so start goes to
    // start and end to end.
    if (ca.closed && cb.closed) {
      const Fit fit = best_fit(ra, fitted);
      fitted = geometry::ring_points(fitted, fit.offset, fit.reverse, 0, kRingPoints);
    }
    FlatPath out;
    out.closed = t < 0.5f ? ca.closed : cb.closed;
    for (std::size_t j = 0; j < std::min(ra.size(), fitted.size()); ++j)
      out.points.push_back(
          {ra[j].x + (fitted[j].x - ra[j].x) * t, ra[j].y + (fitted[j].y - ra[j].y) * t});
    result.push_back(std::move(out));
  }
  return path_geom::to_svg_path(result, 1, 1);
}

}  // namespace qm_core::model::path_morph
