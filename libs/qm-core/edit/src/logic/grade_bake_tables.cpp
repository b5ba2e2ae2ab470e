// Curve tables, the lattice bake, the bake's cache key and the ".cube" text of a grade.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <thread>

#include "qm/core/logic/grade_bake.hpp"
#include "qm/core/model/animation/curve_slopes.hpp"
#include "qm/core/model/project/list_walks.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::logic::grade_bake {

namespace mc = model::clip;

namespace {

struct Point {
  float x, y;
};

// Fritsch–Carlson: a cubic through the points that never overshoots between them.
CurveTable monotone_cubic(const std::vector<Point>& p) {
  // Needs at least two points with rising, distinct x, which curve_table sees to; with one point
  // there would be no segment to read a slope from.
  const std::size_t segments = p.size() - 1;
  std::vector<std::array<float, 2>> xy;
  xy.reserve(p.size());
  for (const Point& q : p) xy.push_back({q.x, q.y});
  const std::vector<float> d = model::animation::grade_curve_slopes(xy, 0, segments);
  std::vector<float> m(p.size());
  m[0] = d[0];
  m[segments] = d[segments - 1];
  // Where the slope changes sign the tangent is 0, so a peak or dip stays exactly on its point.
  for (std::size_t k = 1; k < segments; ++k)
    m[k] = d[k - 1] * d[k] <= 0 ? 0 : (d[k - 1] + d[k]) / 2;
  for (std::size_t k = 0; k < segments; ++k) {
    // A level segment needs flat tangents at both ends, and this also keeps the division below
    // away from zero.
    if (std::fabs(d[k]) < 0.000000001f) {
      m[k] = m[k + 1] = 0;
      continue;
    }
    const float a = m[k] / d[k], b = m[k + 1] / d[k];
    // Beyond a radius of 3 the cubic could overshoot, so both tangents shrink together: a = 4 and
    // b = 3 give tau 0.6 and become 2.4 and 1.8.
    if (a * a + b * b > 9) {
      const float tau = 3 / std::sqrt(a * a + b * b);
      m[k] = tau * a * d[k];
      m[k + 1] = tau * b * d[k];
    }
  }
  CurveTable table{};
  const std::vector<float> values =
      model::grade_curve_table(xy, m, kCurveEntries, 0, kCurveEntries);
  std::copy(values.begin(), values.end(), table.begin());
  return table;
}

float finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// The bake runs on up to eight scoped threads, each over consecutive blue slices.
template <class Slice>
void run_chunks(std::uint32_t slices, const Slice& slice) {
  // May be 0 when the count isn't known; that falls into the plain loop below.
  const unsigned machine = std::thread::hardware_concurrency();
  const std::uint32_t threads = std::min<std::uint32_t>(std::min(machine, 8u), slices);
  if (threads <= 1) {
    for (std::uint32_t b = 0; b < slices; ++b) slice(b);
    return;
  }
  // Rounded up, so fewer threads may start than planned: 33 slices on 8 threads make chunks of 5,
  // and 7 workers cover them.
  const std::uint32_t chunk = (slices + threads - 1) / threads;
  // The jthreads join when this vector goes out of scope, so the reference to slice stays valid
  // for as long as they run. Slices run at the same time and must not write to the same data.
  std::vector<std::jthread> workers;
  workers.reserve(threads);
  for (std::uint32_t first = 0; first < slices; first += chunk)
    workers.emplace_back([&slice, first, last = std::min(first + chunk, slices)] {
      for (std::uint32_t b = first; b < last; ++b) slice(b);
    });
}

// 64-bit FNV-1a. The result depends on the order of the calls, so moving a field in bake_key
// changes every key.
struct Hash {
  std::uint64_t h = 14695981039346656037ull;
  void bytes(std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 1099511628211ull;
    }
    // A separator, so that neighbouring fields can't run into each other.
    h ^= 0xff;
    h *= 1099511628211ull;
  }
  void number(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    // Spelled out from the low byte up, so the key doesn't depend on the machine's byte order. The
    // length is passed along because a byte can be zero.
    const char b[4] = {char(bits), char(bits >> 8), char(bits >> 16), char(bits >> 24)};
    bytes({b, 4});
  }
  template <class T>
  void json(const std::optional<T>& v) {
    bytes(v ? rec::to_text(*v) : std::string("null"));
  }
};

}  // namespace

// Returns nothing for a curve without points, and apply then skips that step. Otherwise the points
// are clamped, sorted, thinned and given end points, so the table covers all of 0…1. start and end
// are the values used where the curve has no point at 0 or 1.
std::optional<CurveTable> curve_table(std::span<const mc::CurvePoint> points, bool periodic,
                                      float start, float end) {
  if (points.empty()) return std::nullopt;
  std::vector<Point> p;
  p.reserve(points.size() + 2);
  for (const mc::CurvePoint& c : points)
    p.push_back({std::clamp(finite(c.x), 0.0f, 1.0f), std::clamp(finite(c.y), 0.0f, 1.0f)});
  if (p.size() >= 2) {
    // Stable, so of several points closer than 0.0001 in x the one listed first is kept. Without
    // the thinning a segment could have no width and no usable slope.
    std::stable_sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    std::vector<Point> kept{p.front()};
    for (std::size_t i = 1; i < p.size(); ++i)
      if (!(p[i].x - kept.back().x < 0.0001f)) kept.push_back(p[i]);
    p = std::move(kept);
  }
  if (periodic) {
    if (p.size() == 1) {
      start = end = p.front().y;
    } else {
      const Point f = p.front(), l = p.back();
      const float gap = (1 - l.x) + f.x;
      // The value at the seam lies on the line from the last point round to the first: (0.2, 0.4)
      // and (0.9, 0.8) give about 0.667 at both ends, so the curve has no jump there. With no gap
      // to cross, the last point's value serves.
      start = end = gap < 0.0001f ? l.y : l.y + (1 - l.x) * (f.y - l.y) / gap;
    }
  }
  if (p.front().x > 0.0001f) p.insert(p.begin(), Point{0, start});
  if (p.back().x < 0.9999f) p.push_back(Point{1, end});
  if (p.size() == 1) {
    CurveTable flat;
    flat.fill(p.front().y);
    return flat;
  }
  return monotone_cubic(p);
}

float table_lookup(const CurveTable& table, float v) {
  const float p = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f) * float(kCurveEntries - 1);
  // Stops one short of the last entry so that table[i + 1] exists for an input of 1. A NaN reads
  // the start of the table.
  const std::size_t i = std::min(std::size_t(p), kCurveEntries - 2);
  return table[i] + (table[i + 1] - table[i]) * (p - float(i));
}

// Gives size³ RGB triples with red running fastest, as lut_sample reads them. Sizes below 2 are
// raised to 2, which keeps the step finite.
std::vector<float> bake_lut(const mc::ColorGrade& grade, std::optional<LutView> lut,
                            std::uint32_t size) {
  const std::uint32_t n = size < 3 ? 2 : size;
  const float step = 1.0f / float(n - 1);
  const PreparedGrade prepared = prepare(grade, lut);
  const bool detail = needs_detail(grade);
  std::vector<float> out(std::size_t(n) * n * n * 3);
  run_chunks(n, [&](std::uint32_t b) {
    // Each blue slice starts at its own offset, so the threads write to separate parts of out and
    // need no lock.
    float* row = out.data() + std::size_t(b) * n * n * 3;
    for (std::uint32_t g = 0; g < n; ++g)
      for (std::uint32_t r = 0; r < n; ++r) {
        const Rgb in{float(r) * step, float(g) * step, float(b) * step};
        const Rgb c = detail ? apply_full(prepared, in) : apply(prepared, in);
        std::copy(c.begin(), c.end(), row);
        row += 3;
      }
  });
  return out;
}

// Takes in the fields the bake reads, so equal keys let a bake be reused. The LUT counts by path
// and intensity, and the size given to bake_lut isn't part of the key.
std::string bake_key(const mc::ColorGrade& g) {
  Hash h;
  for (float v : {g.exposure, g.highlights, g.shadows, g.whites, g.blacks, g.tint, g.vibrance})
    h.number(v);
  h.json(g.wheels);
  h.json(g.curves);
  h.json(g.hsl);
  if (g.lut) {
    h.bytes(g.lut->path);
    h.number(g.lut->intensity);
  } else {
    h.bytes("");
  }
  // Uses the enumerator's number, so reordering the footage kinds changes the keys.
  h.bytes(g.footage ? std::string(1, char('0' + int(*g.footage))) : std::string("-"));
  // Must match the choice in bake_lut. Without detail, apply reads none of these fields, so moving
  // the brightness slider keeps the key.
  if (needs_detail(g)) {
    h.number(g.protect_skin);
    h.bytes(g.look.value_or(std::string()));
    h.json(g.gradient_map);
    h.json(g.posterize);
    // Split and faded blacks are covered by the look's name above; the vignette is missing because
    // apply_full doesn't use it.
    for (float v : {g.brightness, g.contrast, g.saturation, g.warmth}) h.number(v);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h.h));
  return std::string("grade:") + hex;
}

// Goes through apply_full whatever needs_detail says, so the exported table also holds the look
// and the basic sliders.
std::string cube_text(const mc::ColorGrade& grade, std::optional<LutView> lut,
                      std::string_view title) {
  constexpr int kPoints = 33;
  const PreparedGrade prepared = prepare(grade, lut);
  std::string out = "TITLE \"";
  // The title is one quoted field on one line: a quote or a line break in it would end the
  // field early or start lines of its own.
  for (char c : title) out += c == '"' ? '\'' : (static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
  out += "\"\nLUT_3D_SIZE 33\n";
  // A line with three values in 0…1 takes 27 characters: 8 for each number, two spaces and the
  // line break.
  out.reserve(out.size() + std::size_t(kPoints) * kPoints * kPoints * 27);
  char line[96];
  for (int b = 0; b < kPoints; ++b)
    for (int g = 0; g < kPoints; ++g)
      for (int r = 0; r < kPoints; ++r) {
        // The 32 is kPoints - 1, so the last point lands exactly on 1. Red runs fastest, the order
        // the format asks for.
        const Rgb c = apply_full(prepared, {float(r) / 32, float(g) / 32, float(b) / 32});
        const int len = std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", double(c[0]),
                                      double(c[1]), double(c[2]));
        out.append(line, std::size_t(len));
      }
  return out;
}

}  // namespace qm_core::logic::grade_bake
