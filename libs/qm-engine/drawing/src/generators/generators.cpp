/*
 * Draws animated patterns and small charts as quads appended to a scene. render_generator picks a
 * drawing function by the input's kind number; a Gen carries the box, time, density, reveal,
 * opacity and colours to it. Nothing is kept between frames: positions are worked out afresh from
 * the time and from rnd, which turns the seed, an item's index and a slot number into a repeatable
 * value from 0 to 1. Quads are built with the chained setters of Quad and added through Gen::push,
 * which refuses them once the scene is full.
 */
#include "generators/generators.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <numbers>

#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::generators {

using draw_list::Shape;
using draw_list::Vec4;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr std::uint32_t G = 0x9E3779B9u, A = 0x85EBCA6Bu, C = 0xC2B2AE35u;
using Rgb = std::array<float, 3>;

// The multiplications wrap modulo 2^32. Only the low 24 bits are kept, which a float holds
// exactly, so the result runs from 0 to 1 with both ends included; an input of 0 gives 0.
float hash01(std::uint32_t v) {
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  v *= 0x297A2D39u;
  v ^= v >> 15;
  return float(v & 0xFFFFFFu) / 16777215.0f;
}

// Float-to-integer conversions truncate and saturate; NaN gives 0.
std::int32_t to_int(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(v);
}
std::uint64_t to_count(float v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0f) return std::numeric_limits<std::uint64_t>::max();
  return std::uint64_t(v);
}
std::int64_t nearest(float v) {
  if (std::isnan(v)) return 0;
  const float r = std::round(v);
  if (r >= 9.2e18f) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9.2e18f) return std::numeric_limits<std::int64_t>::min();
  return std::int64_t(r);
}
template <class T>
T clamp_to(T v, T lo, T hi) {
  return std::min(std::max(v, lo), hi);
}

// A remainder that does not go negative when a does: rem(-0.3, 1) first gives -0.3 and then 0.7.
// Phases built on it keep cycling the same way for times below zero.
float rem(float a, float b) {
  float r = a - b * std::trunc(a / b);
  if (r < 0) r += std::abs(b);
  return r;
}
float fract(float v) { return rem(v, 1.0f); }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
Rgb mix(const Rgb& a, const Rgb& b, float f) {
  return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
}
// At t = 0.5 this is already 1 - 2^-5, about 0.97. The formula would stop at 0.999 for t = 1, so
// the end is set to exactly 1.
float expo_out(float t) {
  t = clamp01(t);
  return t >= 1 ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
}
float ease_in_out(float t) {
  t = clamp01(t);
  return t < 0.5f ? 4 * t * t * t : 1 - std::pow(2 - 2 * t, 3.0f) / 2;
}

// Wraps a Shape so that its packed slots are set by name: shape holds kind, corner, stroke width
// and rotation, while extra holds sides, progress and opacity. The setters return the same object
// for chaining. Opacity and the alpha in fill are separate slots, and stroke fixes its alpha at 1,
// so outlines are faded through opacity.
struct Quad {
  Shape s;
  Quad() { s.extra = {4, 0.5f, 1, 1}; }
  Quad& rect(float x, float y, float w, float h) {
    s.rect = {x, y, w, h};
    return *this;
  }
  Quad& kind(float k) {
    s.shape.x = k;
    return *this;
  }
  Quad& corner(float r) {
    s.shape.y = r;
    return *this;
  }
  Quad& stroke_width(float w) {
    s.shape.z = w;
    return *this;
  }
  Quad& rotation(float r) {
    s.shape.w = r;
    return *this;
  }
  Quad& fill(const Rgb& c, float a) {
    s.fill = {c[0], c[1], c[2], a};
    return *this;
  }
  Quad& stroke(const Rgb& c) {
    s.stroke = {c[0], c[1], c[2], 1};
    return *this;
  }
  Quad& opacity(float o) {
    s.extra.w = o;
    return *this;
  }
  Quad& progress(float p) {
    s.extra.z = p;
    return *this;
  }
  Quad& sides(float n) {
    s.extra.x = n;
    return *this;
  }
  Quad& soft(float b) {
    s.fx = {3, b, 0, 0};
    return *this;
  }
  // Takes a corner and a size but stores centre and half size: x = 10, w = 40 becomes 30 and 20.
  Quad& clipped(float x, float y, float w, float h) {
    s.mask_box = {x + w / 2, y + h / 2, w / 2, h / 2};
    s.mask = {6, 1, 0, 0.5f};
    return *this;
  }
};

Quad disc(float px, float py, float r) {
  return std::move(Quad().kind(1).rect(px - r, py - r, 2 * r, 2 * r));
}
// Builds a level box of the line's length about its midpoint and turns it by the line's angle.
// From (0, 0) to (30, 40) the length is 50 and the box starts at x = -10. The length is at least
// 0.5, so two equal points still give a box.
Quad segment(float px, float py, float qx, float qy, float thickness, float stroke_width) {
  const float L = std::max(std::hypot(qx - px, qy - py), 0.5f);
  const float mx = (px + qx) / 2, my = (py + qy) / 2;
  return std::move(Quad()
                       .kind(4)
                       .rect(mx - L / 2, my - thickness / 2, L, thickness)
                       .rotation(std::atan2(qy - py, qx - px))
                       .stroke_width(stroke_width));
}

// Members are initialised in the order they are declared, so cx, cy and m must stay after the x,
// y, w and h they are computed from. in and scene are references and must outlive the Gen.
struct Gen {
  const GeneratorInput& in;
  draw_list::Scene& scene;
  float x, y, w, h, cx, cy, m, t, d, rv, op;
  Rgb C0, C1;

  Gen(const GeneratorInput& i, draw_list::Scene& s)
      : in(i),
        scene(s),
        x(i.box[0]),
        y(i.box[1]),
        w(i.box[2]),
        h(i.box[3]),
        cx(x + w / 2),
        cy(y + h / 2),
        m(std::isnan(h) ? w : std::min(w, h)),
        t(i.time),
        d(i.density),
        rv(i.reveal),
        op(i.opacity),
        C0(i.main),
        C1(i.accent) {}

  bool full() const { return scene.quads.size() >= compositor::kMaxQuads; }
  // False means the quad was dropped. The limit counts the whole scene, so quads of earlier layers
  // leave less room. Some loops stop on false; others ignore it, since further pushes add nothing
  // either.
  bool push(const Quad& q) {
    if (full()) return false;
    draw_list::scene_push_quad(scene, q.s, 0);
    return true;
  }
  // i is usually the item and k the property drawn for it, so one item gets different values for
  // angle, speed or colour. The same seed, i and k give the same value in every frame, which keeps
  // an item steady as time runs.
  float rnd(std::uint32_t i, std::uint32_t k) const { return hash01(in.seed * G + i * A + k * C); }
};

// For the grid kinds: nothing for a box without area.
bool has_area(const Gen& g) {
  return g.w > 0 && g.h > 0 && std::isfinite(g.w) && std::isfinite(g.h);
}

// Covers the box with square tiles, each with quarter rings at two opposite corners chosen by rnd.
// A wave front of radius Rw runs out from the centre and flips the tiles it passes, starting over
// about every 3.1 s (1.4 / 0.45).
void truchet(Gen& g) {
  if (!has_area(g)) return;
  const std::int64_t cols = std::max<std::int64_t>(nearest(12 * g.d), 2);
  const float s = g.w / float(cols);
  const std::int32_t rows = to_int(std::ceil(g.h / s));
  if (rows < 1 || cols < 1) return;
  const float Rw = rem(0.45f * g.t, 1.4f) * std::sqrt(g.w * g.w + g.h * g.h) / 2;
  // Reveal counts tiles in reading order: 12 columns, 7 rows and a reveal of 0.5 draw 42. Doubles
  // keep the product from overflowing an integer.
  const double limit = double(cols) * double(rows) * double(g.rv);
  std::uint64_t number = 0;
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int64_t c = 0; c < cols; ++c) {
      if (double(++number) > limit || g.full()) return;
      const float x0 = g.x + float(c) * s, y0 = g.y + float(r) * s;
      const float dist = std::hypot(x0 + s / 2 - g.cx, y0 + s / 2 - g.cy);
      const float gg = (dist - Rw) / (2.5f * s);
      const float k = std::exp(-gg * gg);
      // The != acts as exclusive or: k passes 0.6 within about 1.8 tile widths of the front, and
      // there the random choice is reversed.
      const bool flip = (g.rnd(std::uint32_t(c), std::uint32_t(r)) > 0.5f) != (k > 0.6f);
      const Rgb colour = mix(g.C0, g.C1, std::min(k, 1.0f));
      auto arc = [&](float left, float top, float rotation) {
        g.push(Quad()
                   .kind(1)
                   .rect(left, top, s, s)
                   .progress(0.25f)
                   .stroke(colour)
                   .stroke_width(0.3f * s)
                   .opacity(g.op)
                   .rotation(rotation));
      };
      // A flipped tile has its arcs centred on the top left and bottom right corners, any other on
      // the top right and bottom left. The full ring would be one tile wide and centred on the
      // corner; progress 0.25 with the rotation leaves the quarter inside the tile.
      arc((flip ? x0 : x0 + s) - s / 2, y0 - s / 2, flip ? kPi / 2 : kPi);
      arc((flip ? x0 + s : x0) - s / 2, y0 + s / 2, flip ? 3 * kPi / 2 : 0);
    }
}

using Point = Point3;

void dot_grid(Gen& g) {
  if (!has_area(g)) return;
  const std::int64_t cols = std::max<std::int64_t>(nearest(24 * g.d), 2);
  const float s = g.w / float(cols);
  const std::int32_t rows = to_int(std::ceil(g.h / s));
  if (rows < 1 || cols < 1) return;
  for (std::int32_t r = 0; r < rows; ++r)
    for (std::int64_t c = 0; c < cols; ++c) {
      const float px = g.x + (float(c) + 0.5f) * s, py = g.y + (float(r) + 0.5f) * s;
      // Time is subtracted inside the sine, so the crests travel outwards. At full reveal the dot
      // radius swings between 0.08 and 0.30 of a cell.
      const float a = (std::sin(0.6f * std::hypot(px - g.cx, py - g.cy) / s - 4 * g.t) + 1) / 2;
      if (!g.push(disc(px, py, (0.08f + 0.22f * a) * s * g.rv)
                      .fill(mix(g.C0, g.C1, std::min(a * a * a * a, 1.0f)), g.op)))
        return;
    }
}

void burst(Gen& g) {
  const std::int32_t n = clamp_to(to_int(70 * g.d), 8, 600);
  const float R = 0.55f * g.m;
  for (std::int32_t i = 0; i < n; ++i) {
    const auto u = std::uint32_t(i);
    // Particles fly out once and don't repeat: a life lasts 1 to 2.2 s, and a particle past it is
    // skipped.
    const float life = clamp01(g.t / (1 + 1.2f * g.rnd(u, 3)));
    if (life >= 1) continue;
    const float e = 1 - life;
    const float D = (0.4f + 0.8f * g.rnd(u, 2)) * (1 - e * e * e) * R;
    const float th = 2 * kPi * g.rnd(u, 1);
    const float r = (0.003f + 0.006f * g.rnd(u, 5)) * g.m;
    if (!g.push(disc(g.cx + D * std::cos(th), g.cy + D * std::sin(th) + 0.15f * R * life * life, r)
                    .fill(g.rnd(u, 4) > 0.5f ? g.C1 : g.C0, e * g.op)))
      return;
  }
}

void rings(Gen& g) {
  const std::int32_t n = clamp_to(to_int(5 * g.d), 1, 30);
  const float Rmax = std::sqrt(g.w * g.w + g.h * g.h) / 2;
  for (std::int32_t i = 0; i < n; ++i) {
    // Rings sit at evenly spaced phases, five of them at 0, 0.2, 0.4 and so on. Opacity is 1 - f,
    // so a ring has faded out by the time it wraps from the half diagonal back to the centre.
    const float f = rem(float(i) / float(n) + 0.35f * g.t, 1);
    g.push(Quad()
               .kind(1)
               .rect(g.cx - f * Rmax, g.cy - f * Rmax, 2 * f * Rmax, 2 * f * Rmax)
               .stroke(mix(g.C0, g.C1, clamp01(f)))
               .stroke_width(std::max(0.004f * g.m, 1.0f))
               .progress(g.rv)
               .opacity((1 - f) * g.op));
  }
}

void waveform(Gen& g) {
  const std::int32_t n = clamp_to(to_int(48 * g.d), 6, 240);
  const std::int32_t drawn = std::min(to_int(std::ceil(g.rv * float(n))), n);
  const float pitch = g.w / float(n), b = 0.55f * pitch;
  for (std::int32_t i = 0; i < drawn; ++i) {
    // Three neighbouring bars share one group and so the same random phases, which makes them move
    // together.
    const auto grp = std::uint32_t(i / 3);
    const float u = (float(i) + 0.5f) / float(n);
    const float rA = g.rnd(grp, 1), rB = g.rnd(grp, 2);
    const float s1 = 0.3f * std::sin(9 * u + 11.3f * g.t + 2 * kPi * rB);
    const float s2 = std::sin(4 * u + 3.1f * g.t);
    const float s3 = std::sin(2 * kPi * rA + 7 * g.t);
    const float level = std::min(
        0.92f * std::abs(s1 + 0.2f * s2 + 0.5f * s3) * std::exp(-6 * (u - 0.5f) * (u - 0.5f)) +
            0.08f,
        1.0f);
    // A bar is at least as tall as it is wide, so the corner radius b / 2 does not exceed half its
    // height.
    const float H = std::max(0.9f * g.h * level, b);
    g.push(Quad()
               .rect(g.x + u * g.w - b / 2, g.cy - H / 2, b, H)
               .corner(b / 2)
               .fill(mix(g.C0, g.C1, level), g.op));
  }
}

// The level of bar i of n from the supplied levels.
float level_at(const std::vector<float>& L, std::uint64_t i, std::uint64_t n) {
  // L must not be empty, or k - 1 would wrap round. With 240 levels and 64 bars, bar 1 reads level
  // 3 (240 / 64 rounded down).
  const std::uint64_t k = L.size();
  return L[std::min(i * k / n, k - 1)];
}
float meter_fallback(float q, float t) {
  return std::min(std::abs(0.45f * std::sin(31 * q + 5 * t) + 0.35f * std::sin(73 * q - 7 * t) +
                           0.2f * std::sin(11 * q)) *
                          0.88f +
                      0.12f,
                  1.0f);
}

// Draws both the wave, whose played part is told apart by colour, and the meter. Without levels
// the wave uses a still pattern, since there only the progress moves, while the meter's fallback
// changes with time.
void audio_bars(Gen& g, bool wave) {
  const std::uint64_t n = wave ? clamp_to<std::uint64_t>(to_count(64 * g.d), 8, 240)
                               : clamp_to<std::uint64_t>(to_count(24 * g.d), 3, 120);
  const float pitch = g.w / float(n), b = 0.55f * pitch;
  const auto& L = g.in.values;
  for (std::uint64_t i = 0; i < n; ++i) {
    const float u = (float(i) + 0.5f) / float(n);
    float v;
    if (!L.empty()) {
      v = level_at(L, i, n);
    } else if (wave) {
      const float q = float(i) / float(n);
      v = std::min(
          std::abs(0.45f * std::sin(31 * q) + 0.35f * std::sin(73 * q) + 0.2f * std::sin(11 * q)) *
                  0.88f +
              0.12f,
          1.0f);
    } else {
      v = meter_fallback(float(i) / float(n), g.t);
    }
    const float H = std::max(std::max(v, 0.08f) * g.h, b);
    Quad q;
    q.rect(g.x + u * g.w - b / 2, g.cy - H / 2, b, H).corner(b / 2);
    // u is the bar's middle: at progress 0.5 with 64 bars, bars 0 to 31 take the accent and the
    // rest a dimmed main colour.
    if (!wave || u <= g.in.progress)
      q.fill(g.C1, g.op);
    else
      q.fill(g.C0, 0.4f * g.op);
    if (!g.push(q)) return;
  }
}

void audio_ring(Gen& g) {
  const std::uint64_t n = clamp_to<std::uint64_t>(to_count(72 * g.d), 12, 240);
  const float R = g.m / 2, r0 = 0.66f * R;
  const float b = std::max(kPi * r0 / float(n), 1.0f);
  const auto& L = g.in.values;
  for (std::uint64_t i = 0; i < n; ++i) {
    // Both halves of the ring read the same levels in mirror order, so no jump shows where it
    // closes: with 72 bars, bars 35 and 36 both read j = 70, and bars 0 and 71 read 0.
    const std::uint64_t j = 2 * (i < n / 2 ? i : n - 1 - i);
    const float v = L.empty() ? meter_fallback(float(j) / float(n), g.t) : level_at(L, j, n);
    const float Lb = std::max(std::max(v, 0.1f) * (R - r0), b);
    const float th = 2 * kPi * float(i) / float(n);
    g.push(Quad()
               .rect(g.cx + (r0 + Lb / 2) * std::cos(th) - Lb / 2,
                     g.cy + (r0 + Lb / 2) * std::sin(th) - b / 2, Lb, b)
               .rotation(th)
               .corner(b / 2)
               .fill(g.C1, g.op));
  }
}

void starfield(Gen& g) {
  const std::int32_t N = clamp_to(to_int(320 * g.d), 20, 1500);
  const std::int32_t stars = std::min(to_int(float(N) * g.rv), N);
  for (std::int32_t i = 0; i < stars; ++i) {
    const auto u = std::uint32_t(i);
    // q is depth, running from 1 down to 0 in about 4.5 s (1 / 0.22) and then starting over far
    // away.
    const float q = 1 - fract(g.rnd(u, 3) + 0.22f * g.t);
    const float Dx = (2 * g.rnd(u, 1) - 1) * g.w / 2, Dy = (2 * g.rnd(u, 2) - 1) * g.h / 2;
    // The perspective scale is 0.21 at q = 1, exactly 1 at q = 0.18 and 5.5 at q = 0, so stars
    // speed up on the way out.
    const float px = g.cx + Dx * 0.22f / (q + 0.04f), py = g.cy + Dy * 0.22f / (q + 0.04f);
    if (px < g.x || px > g.x + g.w || py < g.y || py > g.y + g.h) continue;
    // The tail ends where the star was 0.035 of depth earlier, capped at the far end so a new
    // star's tail doesn't reach back beyond its start.
    const float tail = 0.22f / (std::min(q + 0.035f, 1.0f) + 0.04f);
    const float tx = g.cx + Dx * tail, ty = g.cy + Dy * tail;
    const float s = ((1 - q) * 1.5f + 0.3f) * 0.0025f * g.m;
    const float L = std::max(std::hypot(px - tx, py - ty), 0.5f), S = std::max(s, 0.6f);
    if (!g.push(Quad()
                    .kind(4)
                    .rect((px + tx) / 2 - L / 2, (py + ty) / 2 - S, L, 2 * S)
                    .rotation(std::atan2(py - ty, px - tx))
                    .stroke(mix(g.C0, g.C1, std::min(std::pow(g.rnd(u, 4), 3.0f), 1.0f)))
                    .stroke_width(S)
                    .opacity(std::pow(1 - q, 0.7f) * g.op)))
      return;
  }
}

void confetti(Gen& g) {
  const std::int32_t N = clamp_to(to_int(140 * g.d), 10, 1200);
  const std::int32_t pieces = std::min(to_int(float(N) * g.rv), N);
  const float s = 0.016f * g.m;
  for (std::int32_t i = 0; i < pieces; ++i) {
    const auto u = std::uint32_t(i);
    const float f = fract((0.12f + 0.18f * g.rnd(u, 2)) * g.t + g.rnd(u, 1));
    const float px = g.x + g.rnd(u, 3) * g.w + 0.02f * g.w * std::sin(2 * g.t + float(i));
    // Runs from 2s above the box to 2s below it, so a piece, which is s tall, is clear of the box
    // when it jumps back to the top.
    const float py = g.y - 2 * s + f * (g.h + 4 * s);
    const float wd = std::max(std::abs(std::cos((3 + 5 * g.rnd(u, 5)) * g.t)), 0.12f) * 0.6f * s;
    const float pick = g.rnd(u, 6);
    const Rgb colour = pick < 0.4f ? g.C0 : pick < 0.8f ? g.C1 : mix(g.C0, g.C1, 0.5f);
    if (!g.push(Quad()
                    .rect(px - wd / 2, py - s / 2, wd, s)
                    .corner(0.1f * s)
                    .rotation((2 + 4 * g.rnd(u, 4)) * g.t + float(i))
                    .fill(colour, g.op)))
      return;
  }
}

void perspective_grid(Gen& g) {
  const float yh = g.y + 0.42f * g.h, F = g.y + g.h - yh;
  const float lw = std::max(0.0025f * g.m, 0.8f);
  const Rgb grid = mix(g.C1, g.C0, 0.6f);
  const std::int32_t n = clamp_to(to_int(10 * g.d), 3, 40);
  for (std::int32_t j = -n; j <= n; ++j) {
    const float f = float(j) / float(n);
    g.push(segment(g.cx + 0.08f * g.w * f, yh, g.cx + 1.4f * g.w * f, g.y + g.h, 2 * lw, lw)
               .stroke(grid)
               .opacity(0.8f * g.op * g.rv));
  }
  const std::int32_t M = clamp_to(to_int(12 * g.d), 4, 60);
  for (std::int32_t k = 0; k < M; ++k) {
    const float f = fract((float(k) + 1.2f * g.t) / float(M));
    // The power crowds the lines near the horizon: f = 0.5 lands at 0.19 of the depth. hw grows
    // from 0.08 to 1.4 widths with the same e, so the ends stay on the outermost fan lines drawn
    // above.
    const float e = std::pow(f, 2.4f);
    const float hw = (0.08f + 1.32f * e) * g.w, yl = yh + F * e, tau = (f + 0.5f) * lw;
    g.push(segment(g.cx - hw, yl, g.cx + hw, yl, 2 * tau, std::max(tau, 0.5f))
               .stroke(mix(g.C1, g.C0, clamp01(f)))
               .opacity(std::sqrt(f) * g.op * g.rv));
  }
  g.push(Quad()
             .rect(g.x, yh - 0.02f * g.h, g.w, 0.04f * g.h)
             .fill(g.C1, 0.7f * g.op * g.rv)
             .soft(0.04f * g.h));
}

void spiral(Gen& g) {
  const std::int32_t N = clamp_to(to_int(600 * g.d), 40, 3000);
  const std::int32_t dots = std::min(to_int(g.rv * float(N)), N);
  const float R = 0.46f * g.m;
  for (std::int32_t i = 0; i < dots; ++i) {
    // The square root spaces the dots evenly by area. As the radius grows with i, a partial reveal
    // fills from the centre outwards.
    const float s = std::sqrt(float(i) / float(N));
    // Successive dots are about 137.5 degrees apart. The centre turns at 0.9 radians a second and
    // the rim at 0.3, so the pattern winds up over time.
    const float a = (0.9f - 0.6f * s) * g.t + 2.3999631f * float(i);
    if (!g.push(disc(g.cx + s * R * std::cos(a), g.cy + 0.75f * s * R * std::sin(a),
                     std::max((0.006f - 0.0035f * s) * g.m, 0.6f))
                    .fill(mix(g.C1, g.C0, std::min(s, 1.0f)), (1 - 0.6f * s) * g.op)))
      return;
  }
}

void orbits(Gen& g) {
  const float R = 0.46f * g.m;
  g.push(disc(g.cx, g.cy, 0.09f * R).fill(g.C1, g.op).soft(0.06f * R));
  g.push(disc(g.cx, g.cy, 0.07f * R).fill(g.C1, g.op));
  const std::int32_t n = clamp_to(to_int(2 * g.d + 4), 2, 12);
  for (std::int32_t j = 0; j < n; ++j) {
    const auto u = std::uint32_t(j);
    const float f = float(j + 1) / float(n);
    const float ro = (0.2f + 0.8f * f) * R * g.rv;
    g.push(Quad()
               .kind(1)
               .rect(g.cx - ro, g.cy - ro, 2 * ro, 2 * ro)
               .stroke(g.C0)
               .stroke_width(std::max(0.0018f * g.m, 0.6f))
               .opacity(0.25f * g.op));
    // Inner bodies circle faster: at f = 0.25 about 3.4 radians a second, at f = 1 about 0.94.
    const float th = 2 * kPi * g.rnd(u, 1) + 1.4f * g.t / std::pow(f + 0.3f, 1.5f);
    g.push(
        disc(g.cx + ro * std::cos(th), g.cy + ro * std::sin(th), (0.02f + 0.03f * g.rnd(u, 2)) * R)
            .fill(mix(g.C0, g.C1, std::min(g.rnd(u, 3), 1.0f)), g.op));
  }
}

void radar(Gen& g) {
  const float R = 0.46f * g.m * g.rv;
  const float lw = std::max(0.002f * g.m, 0.6f);
  for (const float f : {0.25f, 0.5f, 0.75f, 1.0f}) {
    const float r = R * f;
    g.push(Quad()
               .kind(1)
               .rect(g.cx - r, g.cy - r, 2 * r, 2 * r)
               .stroke(g.C0)
               .stroke_width(lw)
               .opacity(0.35f * g.op));
  }
  const float hair = std::max(0.6f * lw, 0.5f);
  g.push(
      segment(g.cx - R, g.cy, g.cx + R, g.cy, 1.2f * lw, hair).stroke(g.C0).opacity(0.25f * g.op));
  g.push(
      segment(g.cx, g.cy - R, g.cx, g.cy + R, 1.2f * lw, hair).stroke(g.C0).opacity(0.25f * g.op));
  for (int k = 0; k < 24; ++k) {
    // The sweep's trail is 24 lines spaced 0.025 radians apart behind the leading one, about 0.58
    // in all.
    const float th = 1.6f * g.t - 0.025f * float(k);
    const float fade = 1 - float(k) / 24;
    g.push(segment(g.cx, g.cy, g.cx + R * std::cos(th), g.cy + R * std::sin(th), 2.8f * lw,
                   std::max(1.4f * lw, 0.5f))
               .stroke(g.C1)
               .opacity(0.8f * fade * fade * g.op));
  }
  const std::int32_t n = clamp_to(to_int(10 * g.d), 2, 60);
  for (std::int32_t j = 0; j < n; ++j) {
    const auto u = std::uint32_t(j);
    const float beta = 2 * kPi * g.rnd(u, 1);
    const float dist = (0.15f + 0.8f * g.rnd(u, 2)) * R;
    // The remainder is the angle since the sweep last crossed this dot, so the glow is 1 at the
    // crossing and decays to almost nothing before the next.
    const float glow = std::exp(-1.2f * rem(1.6f * g.t - beta, 2 * kPi));
    g.push(disc(g.cx + dist * std::cos(beta), g.cy + dist * std::sin(beta), 0.018f * R)
               .fill(g.C1, glow * g.op));
  }
}

void matrix_rain(Gen& g) {
  const std::int32_t n = clamp_to(to_int(40 * g.d), 6, 200);
  // n fixes the column width while reveal only cuts the count, so columns appear from the left
  // without changing size.
  const std::int32_t cols = std::min(to_int(std::ceil(g.rv * float(n))), n);
  const float s = g.w / float(n);
  const std::int32_t tick = to_int(12 * g.t);
  for (std::int32_t c = 0; c < cols; ++c) {
    const auto u = std::uint32_t(c);
    const float f = fract((0.25f + 0.5f * g.rnd(u, 1)) * g.t + g.rnd(u, 2));
    const float Y = g.y - 0.25f * g.h + 1.5f * g.h * f;
    const float gx = g.x + (float(c) + 0.5f) * s - 0.21f * s;
    for (std::int32_t k = 0; k <= 13; ++k) {
      const float gy = Y - 1.15f * s * float(k);
      if (gy < g.y || gy > g.y + g.h) continue;
      // The hash is spelled out because rnd takes only two numbers and this needs tick, column and
      // cell. About 12 percent of the cells stay blank in a tick, and the choice changes 12 times
      // a second.
      const float blink = hash01(g.in.seed * G + std::uint32_t(tick) * C + u * 0x378D82F5u +
                                 std::uint32_t(k) * 0x489E78A0u);
      if (blink < 0.12f) continue;
      const float gh = (0.35f + 0.5f * g.rnd(u, std::uint32_t(tick / 3 + k))) * s;
      Quad q;
      q.rect(gx, gy - gh / 2, 0.42f * s, gh).corner(0.08f * s);
      if (k == 0)
        q.fill(g.C1, g.op);
      else
        q.fill(g.C0, (1 - float(k) / 14) * g.op);
      if (!g.push(q)) return;
    }
  }
}

void bokeh(Gen& g) {
  const std::int32_t N = clamp_to(to_int(24 * g.d), 3, 200);
  const std::int32_t discs = std::min(to_int(std::ceil(float(N) * g.rv)), N);
  for (std::int32_t i = 0; i < discs; ++i) {
    const auto u = std::uint32_t(i);
    const float r = (0.04f + 0.1f * g.rnd(u, 1)) * g.m;
    // rem brings a disc whose centre drifts past one edge back in at the opposite one.
    const float px = rem(0.05f * g.w * std::sin(float(i) + 0.15f * g.t) + g.rnd(u, 2) * g.w, g.w);
    const float py = rem(g.rnd(u, 3) * g.h - 0.02f * g.t * g.h * (1 + g.rnd(u, 4)), g.h);
    g.push(
        disc(g.x + px, g.y + py, r)
            .fill(mix(g.C0, g.C1, std::min(g.rnd(u, 5), 1.0f)), (0.15f + 0.3f * g.rnd(u, 6)) * g.op)
            .soft(0.25f * r));
  }
}

void hexagons(Gen& g) {
  if (!has_area(g)) return;
  const std::int64_t cols = std::max<std::int64_t>(nearest(10 * g.d), 2);
  const float root3 = std::sqrt(3.0f);
  // A hexagon of radius s is sqrt(3) * s wide and rows lie 1.5 * s apart, so this size fits cols
  // of them across the width.
  const float s = g.w / float(cols) / root3;
  const std::int32_t rows = to_int(std::ceil(g.h / (1.5f * s)));
  for (std::int32_t r = 0; r <= rows; ++r)
    for (std::int64_t c = 0; c <= cols; ++c) {
      // Odd rows shift by half a hexagon to interlock. Both loops run one past their count so the
      // edges are covered as well.
      const float shift = r % 2 == 1 ? root3 * s / 2 : 0;
      const float px = g.x + float(c) * root3 * s + shift, py = g.y + 1.5f * float(r) * s;
      if (px > g.x + g.w + root3 * s / 2) continue;
      const float a = (std::sin(0.5f * std::hypot(px - g.cx, py - g.cy) / s - 3 * g.t) + 1) / 2;
      const float z = (0.55f + 0.4f * a) * s * g.rv;
      Quad q;
      q.kind(2)
          .rect(px - z, py - z, 2 * z, 2 * z)
          .sides(6)
          .stroke(mix(g.C0, g.C1, clamp01(a * a * a)))
          .stroke_width(std::max(0.06f * s, 0.8f))
          .opacity(g.op);
      if (a > 0.85f) q.fill(g.C1, 4 * (a - 0.85f));
      if (!g.push(q)) return;
    }
}

void stripes(Gen& g) {
  const std::int32_t n = clamp_to(to_int(8 * g.d), 2, 80);
  const float p = g.w / float(n);
  const float o = rem(0.8f * g.t * p, p);
  const float bh = g.h * g.rv, top = g.y + g.h / 2 - bh / 2;
  // Starts at -1 because the moving offset would otherwise open a gap at the left edge.
  for (std::int32_t j = -1; j <= n; ++j) {
    const float left = g.x + float(j) * p + o;
    const float a = std::max(left, g.x), b = std::min(left + p / 2, g.x + g.w);
    if (!(b > a)) continue;
    g.push(Quad().rect(a, top, b - a, bh).fill(j % 2 != 0 ? g.C1 : g.C0, g.op));
  }
}

void flow_field(Gen& g) {
  const std::int32_t N = clamp_to(to_int(160 * g.d), 10, 600);
  const std::int32_t streamers = std::min(to_int(float(N) * g.rv), N);
  const float k = 3.5f / g.m, step = 0.02f * g.m, lw = std::max(0.003f * g.m, 0.8f);
  for (std::int32_t i = 0; i < streamers; ++i) {
    const auto u = std::uint32_t(i);
    const float Lp = 3 + 2 * g.rnd(u, 1);
    // ph counts lives of 3 to 5 s: its whole part numbers the life and its fraction is the age.
    // fade is 0 at both ends of a life, so the jump to a new start point is not seen.
    const float ph = (Lp * g.rnd(u, 2) + g.t) / Lp;
    const std::int32_t cycle = to_int(std::floor(ph));
    const float fade = std::sin(kPi * (ph - std::trunc(ph)));
    const Rgb colour = mix(g.C0, g.C1, std::min(g.rnd(u, 5), 1.0f));
    // Mixing the life's number into the index gives the streamer another start point in its next
    // life.
    const auto j = std::uint32_t(cycle) + 7 * u;
    float px = g.x + g.rnd(j, 3) * g.w, py = g.y + g.rnd(j, 4) * g.h;
    // Up to 8 steps follow the field's angle at the current point; a path that would leave the box
    // stops there. Opacity grows with s, so the head is brightest.
    for (int s = 0; s < 8; ++s) {
      const float vx = px - g.x, vy = py - g.y;
      const float alpha =
          2 * kPi * std::cos(1.3f * k * vy - 0.2f * g.t) * std::sin(k * vx + 0.3f * g.t);
      const float qx = px + step * std::cos(alpha), qy = py + step * std::sin(alpha);
      if (qx < g.x || qx > g.x + g.w || qy < g.y || qy > g.y + g.h) break;
      if (!g.push(segment(px, py, qx, qy, 2 * lw, lw)
                      .stroke(colour)
                      .opacity(float(s + 1) * fade * 0.125f * g.op)))
        return;
      px = qx;
      py = qy;
    }
  }
}

std::vector<float> chart_values(const std::vector<float>& values, std::vector<float> fallback) {
  if (values.empty()) return fallback;
  std::vector<float> out;
  for (const float v : values) out.push_back(clamp01(v));
  return out;
}

void bar_chart(Gen& g) {
  const auto v = chart_values(g.in.values, {0.35f, 0.6f, 0.45f, 0.8f, 0.65f, 0.95f});
  const std::size_t n = v.size();
  const float slot = g.w / float(n), b = 0.62f * slot;
  for (std::size_t i = 0; i < n; ++i) {
    // Bars start 0.08 s apart and take 0.7 s, so bar 5 starts at 0.4 s and is full at 1.1 s.
    const float grow = expo_out(clamp01((g.t - 0.08f * float(i)) / 0.7f));
    const float H = std::max(v[i] * g.h * grow * g.rv, 0.0f);
    if (H < 0.5f) continue;
    if (!g.push(Quad()
                    .rect(g.x + (float(i) + 0.5f) * slot - b / 2, g.y + g.h - H, b, H)
                    .corner(std::min(0.18f * b, H / 2))
                    .fill(mix(g.C0, g.C1,
                              std::min(float(i) / float(std::max<std::size_t>(n - 1, 1)), 1.0f)),
                          g.op)))
      return;
  }
}

void line_chart(Gen& g) {
  const auto v = chart_values(g.in.values, {0.2f, 0.35f, 0.3f, 0.55f, 0.5f, 0.72f, 0.68f, 0.9f});
  const std::size_t n = v.size();
  for (const float f : {0.25f, 0.5f, 0.75f})
    g.push(segment(g.x, g.y + f * g.h, g.x + g.w, g.y + f * g.h, 1, 0.5f)
               .stroke(g.C0)
               .opacity(0.12f * g.op));
  // A single point makes no line, and point() would divide by zero.
  if (n <= 1) return;
  auto point = [&](std::size_t j) {
    return std::array<float, 2>{g.x + g.w * float(j) / float(n - 1),
                                g.y + (0.95f - 0.9f * v[j]) * g.h};
  };
  // D is how many segments are drawn: at 2.5 the first two are whole and the third reaches
  // halfway, with head left at its end for the marker.
  const float D = expo_out(clamp01(g.t / 1.6f)) * g.rv * float(n - 1);
  const float lw = std::max(0.018f * g.h, 2.5f);
  auto head = point(0);
  for (std::size_t j = 0; j + 1 < n; ++j) {
    const float a = clamp01(D - float(j));
    if (!(a > 0)) continue;
    const auto p = point(j), q = point(j + 1);
    const std::array<float, 2> end{p[0] + (q[0] - p[0]) * a, p[1] + (q[1] - p[1]) * a};
    g.push(segment(p[0], p[1], end[0], end[1], 2 * lw, lw).stroke(g.C0).opacity(g.op));
    head = end;
  }
  g.push(disc(head[0], head[1], 5.2f * lw).fill(g.C1, 0.35f * g.op).soft(2.6f * lw));
  g.push(disc(head[0], head[1], 2.6f * lw).fill(g.C1, g.op));
}

void donut(Gen& g) {
  const float v = g.in.values.empty() ? 0.72f : clamp01(g.in.values[0]);
  const float R = 0.42f * g.m, rw = std::max(0.2f * R, 0.5f);
  auto ring = [&] {
    Quad q;
    q.kind(1).rect(g.cx - R, g.cy - R, 2 * R, 2 * R).stroke_width(rw);
    return q;
  };
  g.push(ring().stroke(g.C0).opacity(0.15f * g.op));
  // The arc is a fraction of the full circle: a value of 0.5 ends at half a ring, starting 0.1 s
  // in and taking 1.2 s.
  const float a = expo_out(clamp01((g.t - 0.1f) / 1.2f)) * g.rv * v;
  if (a > 0.001f) g.push(ring().stroke(g.C1).progress(a).opacity(g.op));
}

void ripple(Gen& g) {
  const float R = g.m / 2, phi = rem(g.t, 1.6f);
  g.push(disc(g.cx, g.cy, (1 - 0.35f * std::exp(-(phi / 0.12f) * (phi / 0.12f))) * 0.14f * R)
             .fill(g.C1, g.op));
  // The last ring starts at 0.28 s and ends at 1.18 s, so none is cut off when the cycle restarts
  // at 1.6 s.
  for (const float lag : {0.0f, 0.14f, 0.28f}) {
    const float u = clamp01((phi - lag) / 0.9f);
    if (!(u > 0 && u < 1)) continue;
    const float r = (0.15f + 0.85f * expo_out(u)) * R;
    g.push(Quad()
               .kind(1)
               .rect(g.cx - r, g.cy - r, 2 * r, 2 * r)
               .stroke(g.C0)
               .stroke_width(std::max(0.03f * R * (1 - u), 1.0f))
               .opacity((1 - u) * g.op * g.rv));
  }
}

void scanline(Gen& g) {
  const float yl = g.y + fract(0.5f * g.t) * g.h;
  Quad trail;
  // The trail lies above the line by 0.18 of the height, so near the top it would reach outside
  // the box; clipped() holds it in.
  trail.rect(g.x, yl - 0.18f * g.h, g.w, 0.18f * g.h).fill(g.C0, 0).clipped(g.x, g.y, g.w, g.h);
  trail.s.fill2 = {g.C0[0], g.C0[1], g.C0[2], 0.28f * g.op};
  trail.s.fx = {1, kPi / 2, 0, 0};
  g.push(trail);
  g.push(Quad()
             .rect(g.x, yl - 6, g.w, 12)
             .fill(g.C1, 0.6f * g.op)
             .soft(10)
             .clipped(g.x, g.y, g.w, g.h));
  g.push(Quad().rect(g.x, yl - 1, g.w, 2).fill(g.C1, g.op).clipped(g.x, g.y, g.w, g.h));
}

void light_sweep(Gen& g) {
  const float u = rem(g.t, 2.4f) / 1.1f;
  // The sweep takes the first 1.1 s of a 2.4 s cycle; nothing is drawn for the rest.
  if (!(u < 1)) return;
  const float e = ease_in_out(u), b = std::max(0.16f * g.w, 8.0f);
  g.push(Quad()
             .rect(g.x - 2 * b + (g.w + 4 * b) * e - b / 2, g.cy - 0.575f * g.h, b, 1.15f * g.h)
             .corner(b / 2)
             .rotation(0.35f)
             .fill(g.C0, 0.45f * g.op * g.rv)
             .soft(0.6f * b));
}

void grain(Gen& g) {
  const std::int32_t N = clamp_to(to_int(900 * g.d), 50, 3000);
  // The specks are dealt anew 24 times a second; between ticks the grain stands still.
  const auto tick = std::uint32_t(to_int(24 * g.t));
  const float s = std::max(0.0025f * g.m, 1.0f);
  const std::uint32_t seed = g.in.seed;
  for (std::int32_t i = 0; i < N; ++i) {
    const auto u = std::uint32_t(i);
    const float px = hash01((seed ^ 0x51u) * G + u * A + tick * C);
    const float py = hash01((seed ^ 0xA7u) * G + u * A + tick * C);
    const float pick = g.rnd(u, tick), shade = g.rnd(tick, u);
    if (!g.push(Quad()
                    .rect(g.x + px * g.w, g.y + py * g.h, s, s)
                    .fill(pick > 0.5f ? g.C0 : g.C1, (0.25f + 0.5f * shade) * g.op)))
      return;
  }
}

void glow_orbs(Gen& g) {
  const std::int32_t n = clamp_to(to_int(3 * g.d), 1, 12);
  const float big = std::max(g.w, g.h);
  for (std::int32_t i = 0; i < n; ++i) {
    const auto u = std::uint32_t(i);
    const float psi = 2 * kPi * g.rnd(u, 2), delta = (0.12f + 0.1f * g.rnd(u, 3)) * g.t;
    const float r = (0.22f + 0.12f * g.rnd(u, 1)) * big;
    const float px = g.x + (0.5f + 0.38f * std::sin(delta + psi)) * g.w;
    const float py = g.y + (0.5f + 0.32f * std::cos(1.3f * delta + 1.7f * psi)) * g.h;
    // max(n, 2) - 1 avoids dividing by zero for a single orb, which then takes the main colour.
    g.push(disc(px, py, r)
               .fill(mix(g.C0, g.C1, std::min(float(i) / float(std::max(n, 2) - 1), 1.0f)),
                     0.55f * g.op * g.rv)
               .soft(0.7f * r));
  }
}

void light_leak(Gen& g) {
  // Density plays no part here. The brightness factor 0.6 + 0.4 * sin swings between 0.2 and 1,
  // which keeps the alpha from going negative.
  for (std::uint32_t j = 0; j < 3; ++j) {
    const float bw = (0.35f + 0.2f * g.rnd(j, 10)) * g.w;
    const float px = rem(1.4f * (g.rnd(j, 8) + 0.08f * g.t), 1.6f);
    const float py = 0.6f * g.rnd(j, 9);
    g.push(
        Quad()
            .kind(1)
            .rect((px - 0.3f) * g.w + g.x - 0.5f * bw, (py + 0.2f) * g.h + g.y - 0.3f * bw, bw,
                  0.6f * bw)
            .rotation(0.3f * g.rnd(j, 12) - 0.4f)
            .fill(mix(g.C0, g.C1, std::min(g.rnd(j, 11), 1.0f)),
                  (0.6f + 0.4f * std::sin(2 * kPi * g.rnd(j, 7) + 0.9f * g.t)) * 0.5f * g.op * g.rv)
            .soft(0.3f * bw));
  }
}

void glitch_strips(Gen& g) {
  const std::int32_t N = clamp_to(to_int(14 * g.d), 3, 60);
  const auto tick = std::uint32_t(to_int(14 * g.t));
  // At full reveal about 85 percent of the strips show in a tick, at a reveal of 0 still about 35
  // percent.
  const float chance = 0.35f + 0.5f * g.rv;
  for (std::int32_t i = 0; i < N; ++i) {
    const auto j = std::uint32_t(i);
    if (g.rnd(j, tick) > chance) continue;
    const float sw = (0.2f + 0.8f * g.rnd(j, tick + 4)) * g.w;
    const float height = (0.01f + 0.06f * g.rnd(j, tick + 2)) * g.h;
    g.push(Quad()
               .rect(g.x + (g.w - sw) / 2 + 0.3f * g.w * (g.rnd(j, tick + 3) - 0.5f),
                     g.y + g.rnd(j, tick + 1) * g.h, sw, height)
               .fill(g.rnd(j, tick + 5) > 0.5f ? g.C0 : g.C1,
                     (0.5f + 0.5f * g.rnd(j, tick + 6)) * g.op)
               .clipped(g.x, g.y, g.w, g.h));
  }
}

}  // namespace

// Gives points first to end - 1 of a shape laid out for n points. n sets the spacing, so it must
// be the full count even when only a part is built.
std::vector<Point3> sphere_points(bool torus, std::uint64_t n, std::uint64_t first,
                                  std::uint64_t end, float yaw, float tilt) {
  const float ring_count = std::max(std::sqrt(float(n)), 4.0f);
  std::vector<Point3> points;
  // Tested because the unsigned difference would wrap to a huge size if end lay before first.
  points.reserve(end > first ? end - first : 0);
  for (std::uint64_t i = first; i < end; ++i) {
    float x0, y0, z0;
    if (torus) {
      // About sqrt(n) points go round the ring before the tube angle moves on: with n = 400, point
      // 45 is 5/20 of the way round the ring and 2/20 round the tube.
      const float u = 2 * kPi * rem(float(i), ring_count) / ring_count;
      const float v = 2 * kPi * std::floor(float(i) / ring_count) / ring_count;
      const float ring = 0.75f + 0.32f * std::cos(v);
      x0 = std::cos(u) * ring;
      y0 = 0.32f * std::sin(v);
      z0 = std::sin(u) * ring;
    } else {
      const float a = std::acos(1 - 2 * (float(i) + 0.5f) / float(n));
      const float phi = 10.166408f * (float(i) + 0.5f);
      x0 = std::cos(phi) * std::sin(a);
      y0 = std::cos(a);
      z0 = std::sin(phi) * std::sin(a);
    }
    // Yaw about the vertical axis comes first and tilt second, so the shape spins about its own
    // axis and that axis is then tipped.
    const float x = z0 * std::sin(yaw) + x0 * std::cos(yaw);
    const float z1 = z0 * std::cos(yaw) - x0 * std::sin(yaw);
    points.push_back(
        {x, y0 * std::cos(tilt) - z1 * std::sin(tilt), z1 * std::cos(tilt) + y0 * std::sin(tilt)});
  }
  return points;
}

void render_particles(const GeneratorInput& in, draw_list::Scene& scene, bool torus) {
  Gen g(in, scene);
  const std::uint64_t N = clamp_to<std::uint64_t>(to_count(420 * g.d), 16, 4000);
  // Reveal cuts the number built while N still sets the layout, so points already shown keep their
  // place as more appear.
  const std::uint64_t built = std::min(to_count(float(N) * g.rv), N);
  if (built == 0) return;
  const float turn = 0.7f * g.t, tilt = 0.45f + 0.15f * std::sin(0.3f * g.t);
  std::vector<Point> points = sphere_points(torus, N, 0, built, turn, tilt);
  // Larger z is farther away, so far points come first and near ones are drawn over them.
  // strong_order gives a total order over floats, and the stable sort keeps equal depths in index
  // order.
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& a, const Point& b) { return std::strong_order(a.z, b.z) > 0; });
  for (const Point& p : points) {
    // At z = -1 the scale is 1.625 and near is 1; at z = 1 they are 0.72 and 0.
    const float persp = 2.6f / (p.z + 2.6f), near = (1 - p.z) / 2;
    const float r = std::max((near + 0.6f) * 0.0045f * g.m * persp, 0.6f);
    const float shade = clamp01(std::pow((p.y + 1) / 2, 3.0f));
    if (!g.push(disc(g.cx + persp * 0.36f * g.m * p.x, g.cy + persp * 0.36f * g.m * p.y, r)
                    .fill(mix(g.C0, g.C1, shade), (0.75f * near + 0.25f) * g.op)))
      return;
  }
}

void render_generator(const GeneratorInput& in, draw_list::Scene& scene) {
  Gen g(in, scene);
  switch (in.kind) {
    case 0:
      truchet(g);
      break;
    case 1:
      render_particles(in, scene, false);
      break;
    case 2:
      render_particles(in, scene, true);
      break;
    case 3:
      dot_grid(g);
      break;
    case 4:
      burst(g);
      break;
    case 5:
      rings(g);
      break;
    case 6:
      waveform(g);
      break;
    case kAudioWave:
      audio_bars(g, true);
      break;
    case kAudioMeter:
      audio_bars(g, false);
      break;
    case kAudioRing:
      audio_ring(g);
      break;
    case 10:
      starfield(g);
      break;
    case 11:
      confetti(g);
      break;
    case 12:
      perspective_grid(g);
      break;
    case 13:
      spiral(g);
      break;
    case 14:
      orbits(g);
      break;
    case 15:
      radar(g);
      break;
    case 16:
      matrix_rain(g);
      break;
    case 17:
      bokeh(g);
      break;
    case 18:
      hexagons(g);
      break;
    case 19:
      stripes(g);
      break;
    case 20:
      flow_field(g);
      break;
    case 21:
      bar_chart(g);
      break;
    case 22:
      line_chart(g);
      break;
    case 23:
      donut(g);
      break;
    case 24:
      ripple(g);
      break;
    case 25:
      scanline(g);
      break;
    case 26:
      light_sweep(g);
      break;
    case 27:
      grain(g);
      break;
    case 28:
      glow_orbs(g);
      break;
    case 29:
      light_leak(g);
      break;
    case 30:
      glitch_strips(g);
      break;
    // A kind not listed leaves the scene as it was.
    default:
      break;
  }
}

}  // namespace qm_engine::generators
