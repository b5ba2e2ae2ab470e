/*
 * Works on vector outlines as lists of straight segments. SVG path data is parsed into such lists,
 * with Bézier curves split into short lines, and can be written back as text. Ellipses and ellipse
 * arcs are generated in the same form. A point list can be measured once and then asked for the
 * position and direction at a given length, and paths can be trimmed to a stretch given in
 * fractions of their length.
 */
#include "qm/core/model/path_geom.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>

namespace qm_core::model::path_geom {

namespace {

constexpr float min_tolerance = 0.05f;
constexpr int max_cubic_steps = 512;
constexpr float close_epsilon = 0.001f;
constexpr float min_segment = 1e-6f;

bool is_separator(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == ',';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(float k, Point a) { return {k * a.x, k * a.y}; }
float length(Point a) { return std::hypot(a.x, a.y); }

// A cursor over the path text, which must outlive it. peek reads without a bounds check, so at_end
// has to be tested first.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void skip_separators() {
    while (pos_ < text_.size() && is_separator(text_[pos_])) ++pos_;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void advance() { ++pos_; }

  // Sign, digits with at most one decimal point, and an exponent only when a digit follows it.
  std::optional<float> number() {
    skip_separators();
    // `p` looks ahead while pos_ stays put, so a failed read consumes nothing but separators.
    std::size_t p = pos_;
    const std::size_t n = text_.size();
    if (p < n && (text_[p] == '+' || text_[p] == '-')) ++p;
    const std::size_t mantissa = p;
    bool digits = false;
    bool point = false;
    // A second point or a sign ends the number without any separator: "1.5.5" reads as 1.5 and .5,
    // and "10-5" as 10 and -5.
    while (p < n && (is_digit(text_[p]) || (text_[p] == '.' && !point))) {
      if (text_[p] == '.')
        point = true;
      else
        digits = true;
      ++p;
    }
    if (!digits) return std::nullopt;
    if (p < n && (text_[p] == 'e' || text_[p] == 'E')) {
      std::size_t q = p + 1;
      if (q < n && (text_[q] == '+' || text_[q] == '-')) ++q;
      if (q < n && is_digit(text_[q])) {
        while (q < n && is_digit(text_[q])) ++q;
        p = q;
      }
    }
    // from_chars takes no leading '+'; a '-' it reads itself.
    const std::size_t first = text_[pos_] == '+' ? mantissa : pos_;
    float value = 0;
    const auto [end, ec] = std::from_chars(text_.data() + first, text_.data() + p, value);
    // A value that float can't represent is reported as an error by from_chars and counts as no
    // number, which ends the parse.
    if (ec != std::errc{} || end != text_.data() + p) return std::nullopt;
    pos_ = p;
    return value;
  }

  // Reads `count` numbers into `out`; false when any is missing.
  bool numbers(float* out, int count) {
    for (int i = 0; i < count; ++i) {
      auto v = number();
      if (!v) return false;
      out[i] = *v;
    }
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Tells how many numbers one use of a command takes. Z takes none and unknown letters also give 0,
// so is_command has to test for Z by itself.
int arity(char upper) {
  switch (upper) {
    case 'M':
    case 'L':
    case 'T':
      return 2;
    case 'H':
    case 'V':
      return 1;
    case 'C':
      return 6;
    case 'S':
    case 'Q':
      return 4;
    case 'A':
      return 7;
    default:
      return 0;
  }
}

bool is_command(char upper) { return upper == 'Z' || arity(upper) > 0; }

}  // namespace

// Appends the points after p0 up to and including p3; the caller must already have p0 in the list.
// The step count is the length of the control polygon divided by the tolerance, so a polygon of
// length 30 at tolerance 0.5 gives 60 steps. Tolerance must be positive.
void flatten_cubic(std::vector<Point>& out, Point p0, Point p1, Point p2, Point p3,
                   float tolerance) {
  const float steps = std::ceil((length(p1 - p0) + length(p2 - p1) + length(p3 - p2)) / tolerance);
  int n = 1;
  // The cap is compared as float before the cast, because converting a huge value to int is
  // undefined. A NaN count fails the first test and leaves a single step.
  if (steps > 0) n = steps >= float(max_cubic_steps) ? max_cubic_steps : std::max(1, int(steps));
  for (int j = 1; j <= n; ++j) {
    const float t = float(j) / float(n);
    const float u = 1 - t;
    const float b0 = u * u * u;
    const float b1 = 3 * u * u * t;
    const float b2 = 3 * u * t * t;
    const float b3 = t * t * t;
    out.push_back({b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                   b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y});
  }
}

// Parsing stops at the first thing it can't read, and what was read before that is still returned.
// `cur`, `start` and the handles stay in the path's own units; only points that are stored get
// scaled, so relative commands are unaffected by sx and sy.
std::vector<FlatPath> parse_svg_path(std::string_view data, float sx, float sy, float tolerance) {
  const float tol = std::max(tolerance, min_tolerance);
  const auto scaled = [&](Point p) { return Point{p.x * sx, p.y * sy}; };
  std::vector<FlatPath> result;
  FlatPath sub;
  Point cur{};
  Point start{};
  Point cubic_handle{};
  Point quad_handle{};
  bool after_cubic = false;
  bool after_quad = false;
  char repeat = 0;

  const auto finish = [&](bool closed) {
    // A subpath needs two points to be kept, so a lone M leaves no trace.
    if (sub.points.size() >= 2) {
      sub.closed = closed;
      result.push_back(std::move(sub));
    }
    sub = FlatPath{};
  };
  const auto line_to = [&](Point p) {
    sub.points.push_back(scaled(p));
    cur = p;
  };
  const auto cubic_to = [&](Point h1, Point h2, Point p) {
    // flatten_cubic leaves out its start point, so an empty subpath must get it here first.
    if (sub.points.empty()) sub.points.push_back(scaled(cur));
    flatten_cubic(sub.points, scaled(cur), scaled(h1), scaled(h2), scaled(p), tol);
    cur = p;
  };

  Reader in(data);
  for (;;) {
    in.skip_separators();
    if (in.at_end()) break;
    char cmd = 0;
    const char c = in.peek();
    if (is_letter(c) && c != 'e' && c != 'E') {
      // Clearing bit 0x20 makes an ASCII letter upper case. A lower-case command is the relative
      // form.
      const char upper = char(c & ~0x20);
      if (!is_command(upper)) break;
      cmd = c;
      in.advance();
    } else if (repeat) {
      cmd = repeat;
    } else {
      break;
    }
    const char upper = char(cmd & ~0x20);
    const bool relative = cmd != upper;
    float v[7] = {};
    if (!in.numbers(v, arity(upper))) break;
    // For a relative command both handles and end point count from the position before the
    // command, so the base is fixed before `cur` moves.
    const Point base = relative ? cur : Point{};
    const auto at = [&](int i) { return base + Point{v[i], v[i + 1]}; };
    bool cubic = false;
    bool quad = false;
    repeat = cmd;
    switch (upper) {
      case 'M':
        finish(false);
        cur = start = at(0);
        sub.points.push_back(scaled(cur));
        // Further pairs after a move are lines: "M0 0 10 0 10 10" gives one subpath of three
        // points.
        repeat = relative ? 'l' : 'L';
        break;
      case 'L':
        line_to(at(0));
        break;
      case 'H':
        line_to({base.x + v[0], cur.y});
        break;
      case 'V':
        line_to({cur.x, base.y + v[0]});
        break;
      case 'A':
        line_to(at(5));
        break;
      case 'C':
      case 'S': {
        // S mirrors the previous second handle through the current point: at (10, 0) with handle
        // (8, 3) the new handle is (12, -3). If the command before was not C or S, the current
        // point itself serves as handle.
        const Point h1 = upper == 'C' ? at(0) : after_cubic ? 2.0f * cur - cubic_handle : cur;
        const Point h2 = upper == 'C' ? at(2) : at(0);
        const Point p = upper == 'C' ? at(4) : at(2);
        cubic_to(h1, h2, p);
        cubic_handle = h2;
        cubic = true;
        break;
      }
      case 'Q':
      case 'T': {
        const Point q = upper == 'Q' ? at(0) : after_quad ? 2.0f * cur - quad_handle : cur;
        const Point p = upper == 'Q' ? at(2) : at(0);
        constexpr float two_thirds = 2.0f / 3.0f;
        const Point p0 = cur;
        // A quadratic curve equals a cubic whose handles lie two thirds of the way from each end
        // to q. With ends 0 and 6 and q = 3 they are 2 and 4.
        cubic_to(p0 + two_thirds * (q - p0), p + two_thirds * (q - p), p);
        // The handle is stored for T as well, so a chain of T commands keeps mirroring the handle
        // worked out last.
        quad_handle = q;
        quad = true;
        break;
      }
      case 'Z': {
        auto& pts = sub.points;
        // The closed flag already implies the last edge, so an end point on top of the first is
        // removed to avoid an edge of no length. The distance is measured after scaling.
        if (pts.size() > 2 && length(pts.back() - pts.front()) <= close_epsilon) pts.pop_back();
        finish(true);
        // Commands may follow Z without a new M and then continue from the start point. If nothing
        // follows, finish drops this single point.
        sub.points.push_back(scaled(start));
        cur = start;
        // Z reads no numbers, so repeating it on a following digit would never move the reader and
        // the loop would not end.
        repeat = 0;
        break;
      }
      default:
        break;
    }
    after_cubic = cubic;
    after_quad = quad;
  }
  finish(false);
  return result;
}

std::string to_svg_path(std::span<const FlatPath> paths, float sx, float sy) {
  // Undoes the scale applied by parse_svg_path. The lower bound keeps a zero scale from causing a
  // division by zero.
  const float kx = 1.0f / std::max(sx, 1e-6f);
  const float ky = 1.0f / std::max(sy, 1e-6f);
  std::string out;
  const auto put = [&](float v) {
    // The largest float has 39 digits before the point; with sign, point and three decimals it
    // still fits.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    out.append(buf, r.ptr);
  };
  for (const FlatPath& path : paths) {
    if (path.points.empty()) continue;
    bool first = true;
    for (const Point& p : path.points) {
      out += first ? 'M' : 'L';
      first = false;
      put(p.x * kx);
      out += ' ';
      put(p.y * ky);
      out += ' ';
    }
    if (path.closed) out += "Z ";
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\t'))
    out.pop_back();
  return out;
}

FlatPath ellipse(EllipseKind kind, float cx, float cy, float rx, float ry, float opening_degrees) {
  // The step count grows with size, from 48 up to 720: radii of 100 and 100 give 120. A NaN size
  // fails both comparisons and stays at 48.
  const float raw_steps = (std::fabs(rx) + std::fabs(ry)) * 0.6f;
  int n = 48;
  if (raw_steps >= 720)
    n = 720;
  else if (raw_steps > 48)
    n = int(raw_steps);
  constexpr float pi = std::numbers::pi_v<float>;
  FlatPath out;
  const auto put = [&](float theta) {
    out.points.push_back({cx + rx * std::cos(theta), cy + ry * std::sin(theta)});
  };
  if (kind == EllipseKind::full) {
    // Stops before the full turn, because the closed flag joins the last point to the first.
    for (int i = 0; i < n; ++i) put(pi / 2 + 2 * pi * float(i) / float(n));
    out.closed = true;
    return out;
  }
  const float opening =
      std::isnan(opening_degrees) ? 1.0f : std::clamp(opening_degrees, 1.0f, 360.0f);
  // The arc is centred on angle 3π/2, with half the opening on each side: 180 degrees runs from π
  // to 2π. Unlike the full ellipse, its loop includes both ends.
  const float half = opening * pi / 360;
  const float from = 3 * pi / 2 - half;
  const float to = 3 * pi / 2 + half;
  for (int i = 0; i <= n; ++i) put(from + (to - from) * float(i) / float(n));
  return out;
}

// Stores the distance from the start for each point: (0,0), (3,4), (3,10) gives 0, 5, 11. Both
// lists have the same size, which point_at_length checks. Fewer than two points, or a total that
// is zero or NaN, gives no result.
std::optional<MeasuredPath> measure(std::span<const Point> points, bool closed) {
  if (points.size() < 2) return std::nullopt;
  MeasuredPath out;
  out.closed = closed;
  out.points.assign(points.begin(), points.end());
  // NaN compares unequal, so a path with a NaN end gets its first point again.
  if (closed && !(points.front().x == points.back().x && points.front().y == points.back().y))
    out.points.push_back(points.front());
  out.lengths.reserve(out.points.size());
  float total = 0;
  out.lengths.push_back(0);
  for (std::size_t i = 1; i < out.points.size(); ++i) {
    total += length(out.points[i] - out.points[i - 1]);
    out.lengths.push_back(total);
  }
  if (!(total > 0)) return std::nullopt;
  return out;
}

PathPose point_at_length(const MeasuredPath& path, float s) {
  const std::vector<float>& len = path.lengths;
  const std::size_t count = len.size();
  if (count < 2 || path.points.size() != count) return {};
  const float total = len.back();
  if (path.closed) {
    // Lengths on a closed path wrap around: with a total of 10, 12 becomes 2 and -1 becomes 9. On
    // an open path, a length beyond an end continues straight along the end segment.
    s = std::fmod(s, total);
    if (s < 0) s += std::fabs(total);
  }
  const std::size_t c = std::size_t(std::upper_bound(len.begin(), len.end(), s) - len.begin());
  // `j` is the first point past s, held in range so that a point before it exists.
  std::size_t j = std::clamp<std::size_t>(c, 1, count - 1);
  // A segment of almost no length has no usable direction, so the pair is widened, first forwards
  // and then backwards. With lengths 0, 5, 5 and s = 5, `i` moves back to 0 and the direction
  // comes from the first segment.
  std::size_t i = j - 1;
  while (len[j] - len[i] < min_segment && j + 1 < count) ++j;
  while (len[j] - len[i] < min_segment && i > 0) --i;
  const Point a = path.points[i];
  const Point b = path.points[j];
  const float seg = len[j] - len[i];
  const Point u = (1.0f / std::max(seg, min_segment)) * (b - a);
  const Point p = a + (s - len[i]) * u;
  return {p.x, p.y, std::atan2(u.y, u.x)};
}

namespace {

double segment_length(Point a, Point b) { return std::hypot(double(b.x) - a.x, double(b.y) - a.y); }

// The sum of its segments, with the closing one for a closed subpath of two points or more.
double subpath_length(const FlatPath& path) {
  const auto& pts = path.points;
  double total = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) total += segment_length(pts[i - 1], pts[i]);
  if (path.closed && pts.size() >= 2) total += segment_length(pts.back(), pts.front());
  return total;
}

// x mod 1 in [0, 1).
double wrap_unit(double x) {
  double r = std::fmod(x, 1.0);
  if (r < 0) r += 1.0;
  // Adding 1 to a tiny negative remainder can round to exactly 1, which belongs to 0 here.
  return r >= 1.0 ? 0.0 : r;
}

Point between(Point p, Point q, double r) {
  // Keeps rounding in the caller's division from placing the point outside the segment.
  r = std::clamp(r, 0.0, 1.0);
  return {static_cast<float>(p.x + (double(q.x) - p.x) * r),
          static_cast<float>(p.y + (double(q.y) - p.y) * r)};
}

}  // namespace

// Cuts out the stretch between two distances, given in length units. On (0,0), (10,0), (10,10), 5
// to 15 gives (5,0), (10,0), (10,5). A closed path gets its closing edge as a real segment first.
// Segments of no length are skipped, since the ratio divides by their length.
FlatPath extract(const FlatPath& path, double lo, double hi) {
  std::vector<Point> pts = path.points;
  if (path.closed && pts.size() >= 2 && !(pts.front() == pts.back())) pts.push_back(pts.front());
  FlatPath piece;
  double c = 0;
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const Point p = pts[i - 1], q = pts[i];
    const double m = segment_length(p, q);
    if (m > 0 && hi >= c && lo <= c + m) {
      if (piece.points.empty()) piece.points.push_back(between(p, q, (std::max(lo, c) - c) / m));
      piece.points.push_back(between(p, q, (std::min(hi, c + m) - c) / m));
    }
    if (hi < c + m) break;
    c += m;
  }
  return piece;
}

// `a` and `b` are fractions of this path's own length and may lie outside 0 to 1. A nearly full
// span returns the path as it is, closed flag included; an empty or reversed one returns nothing.
std::vector<FlatPath> trim_subpath(const FlatPath& path, float a, float b) {
  const double total = subpath_length(path);
  if (!(total > 0)) return {};
  const double span = double(b) - double(a);
  if (!(span > 1e-6)) return {};
  if (span >= 0.999999) return {path};
  const double from = wrap_unit(a);
  const double to = from + span;
  // A stretch past the end wraps: 0.75 to 1.25 becomes 0.75 to 1 and 0 to 0.25. On a closed path
  // the two parts meet at the start point and are joined into one piece; on an open path they stay
  // separate.
  if (to <= 1) return {extract(path, from * total, to * total)};
  FlatPath first = extract(path, from * total, total);
  FlatPath second = extract(path, 0, (to - 1) * total);
  if (!path.closed) return {std::move(first), std::move(second)};
  first.points.insert(first.points.end(), second.points.begin(), second.points.end());
  return {std::move(first)};
}

// Start and end are held to 0 to 1 and put in order, and a value that isn't finite counts as 0.
// Without one_by_one each path is trimmed by the same fractions of its own length. With it, the
// paths count as one long line laid end to end, and the window runs across them.
std::vector<FlatPath> trim(std::span<const FlatPath> paths, float start, float end, bool one_by_one,
                           float offset) {
  auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
  const double lo = std::min(unit(start), unit(end));
  const double hi = std::max(unit(start), unit(end));
  const double shift = std::isfinite(offset) ? offset : 0.0;
  std::vector<FlatPath> out;
  if (hi - lo >= 0.999999) return {paths.begin(), paths.end()};
  auto append = [&out](std::vector<FlatPath> pieces) {
    for (FlatPath& p : pieces) out.push_back(std::move(p));
  };
  if (!one_by_one) {
    for (const FlatPath& p : paths)
      append(trim_subpath(p, static_cast<float>(shift + lo), static_cast<float>(shift + hi)));
    return out;
  }
  std::vector<double> lengths;
  double total = 0;
  for (const FlatPath& p : paths) total += lengths.emplace_back(subpath_length(p));
  if (!(total > 0)) return out;
  const double s = wrap_unit(shift + lo) * total;
  const double e = s + (hi - lo) * total;
  // The window may run past the total, and its copy shifted back by one total catches the wrapped
  // part. With two paths of length 10, a window of half the total and a start at 0.75, the
  // stretches are 15 to 25 and -5 to 5: the first path keeps 0 to 0.5, the second 0.5 to 1.
  const std::array<std::array<double, 2>, 2> stretches{{{s, e}, {s - total, e - total}}};
  double before = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const double t = lengths[i];
    if (t > 0)
      for (const auto& [from, to] : stretches) {
        const double a = std::max(from, before), b = std::min(to, before + t);
        // Drops slivers that rounding can leave where a window ends at the border between two
        // paths.
        if (b - a > 0.0001)
          append(trim_subpath(paths[i], static_cast<float>((a - before) / t),
                              static_cast<float>((b - before) / t)));
      }
    before += t;
  }
  return out;
}

}  // namespace qm_core::model::path_geom
