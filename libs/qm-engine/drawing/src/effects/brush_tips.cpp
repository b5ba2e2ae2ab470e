/*
 * Makes brush tips and paper grains by formula and returns them as 8-bit maps. Hashed value noise
 * supplies the irregularity, and soft discs stamped over a float field supply bristles, spatter
 * and drops. A tip is built as floats between 0 and 1 and turned into bytes at the end, while a
 * grain is worked out pixel by pixel. The random choices come from integer coordinates and fixed
 * seeds, with no stored state, so a changed seed or constant changes the picture.
 */
#include "qm/engine/effects/brush_tips.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qm_engine::effects::brush_tips {

namespace {

constexpr float kTwoPi = 6.2831855f;

// Xor-shifts and odd multiplications can each be undone, so different inputs give different
// outputs; 0 stays 0.
std::uint32_t lowbias32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

// The pseudo-random value of one lattice point. Unsigned arithmetic lets negative coordinates wrap
// without overflow.
float lattice_value(std::int32_t a, std::int32_t b, std::uint32_t seed) {
  const std::uint32_t s = lowbias32(seed);
  const std::uint32_t n =
      lowbias32((std::uint32_t(a) * 73856093u) ^ (std::uint32_t(b) * 19349663u) ^ s);
  // The top 24 bits fit a float exactly, so the result runs from 0 to just under 1 and does not
  // round up to 1.
  return float(n >> 8) * (1.0f / 16777216.0f);
}

// Converting a float outside the integer's range is undefined, so such values are pinned to the
// ends and NaN to cell 0. The upper constant is 2147483648 once rounded to a float, hence the >=.
std::int32_t to_cell(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return std::int32_t(f);
}

float lerp(float p, float q, float t) { return p + t * (q - p); }

// Value noise; with periods px, py > 0 the lattice wraps so the pattern tiles.
float value_noise(float x, float y, std::uint32_t seed, std::int32_t px = 0, std::int32_t py = 0) {
  const float flx = std::floor(x), fly = std::floor(y);
  std::int32_t ix = to_cell(flx), iy = to_cell(fly);
  const float fx = x - flx, fy = y - fly;
  // The weights have zero slope at both ends of a cell, so no crease shows along the lattice
  // lines.
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  // The neighbour stays put at the largest integer, where adding 1 would overflow.
  std::int32_t ix1 = ix + (ix < std::numeric_limits<std::int32_t>::max() ? 1 : 0);
  std::int32_t iy1 = iy + (iy < std::numeric_limits<std::int32_t>::max() ? 1 : 0);
  if (px > 0) {
    // % keeps the sign of its left side, so the period is added and taken again: with px 16, cell
    // -1 becomes 15. The right neighbour of cell 15 becomes 0, which joins the two borders.
    ix = ((ix % px) + px) % px;
    ix1 = ((ix1 % px) + px) % px;
  }
  if (py > 0) {
    iy = ((iy % py) + py) % py;
    iy1 = ((iy1 % py) + py) % py;
  }
  const float A = lattice_value(ix, iy, seed), B = lattice_value(ix1, iy, seed);
  const float C = lattice_value(ix, iy1, seed), D = lattice_value(ix1, iy1, seed);
  return lerp(lerp(A, B, sx), lerp(C, D, sx), sy);
}

// Each octave doubles the frequency and halves the weight, with a seed of its own so the layers do
// not repeat one another. Three octaves weigh 0.875 together, and the division brings the sum back
// to the 0 to 1 range. At least one octave is needed, or this is 0 / 0.
float fbm(float x, float y, std::uint32_t seed, int octaves) {
  float sum = 0, weights = 0, w = 0.5f, f = 1;
  for (int i = 0; i < octaves; ++i) {
    sum += w * value_noise(f * x, f * y, seed + 31u * std::uint32_t(i));
    weights += w;
    w *= 0.5f;
    f *= 2;
  }
  return sum / weights;
}

// A smooth step from 0 at e0 to 1 at e1; the two must differ.
float ss(float e0, float e1, float x) {
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

// Pixel centres on a -1 to 1 scale: 0 gives -0.99609375 and 255 gives 0.99609375. The 256 is
// written out, as are the 128 and 255 in stamp_disc, so they must agree with kTipSize.
float coord(int p) { return 2 * (float(p) + 0.5f) / 256 - 1; }

// Calls f with the column's coordinate first and the row's second, and overwrites the whole field,
// so stamps have to come after it.
template <class F>
void fill(std::vector<float>& field, F&& f) {
  for (int i = 0; i < kTipSize; ++i)
    for (int j = 0; j < kTipSize; ++j) field[std::size_t(i * kTipSize + j)] = f(coord(j), coord(i));
}

}  // namespace

// Centre and radius are on the -1 to 1 scale: a radius of 0.1 is 12.8 pixels. The loops are cut to
// the field, so a disc partly or wholly outside it is fine.
void stamp_disc(std::vector<float>& field, float cx, float cy, float radius, float opacity) {
  const float px = (cx * 0.5f + 0.5f) * 256, py = (cy * 0.5f + 0.5f) * 256;
  const float rho = radius * 128;
  const int j0 = std::max(0, int(std::floor(px - rho - 1)));
  const int j1 = std::min(255, int(std::ceil(px + rho + 1)));
  const int i0 = std::max(0, int(std::floor(py - rho - 1)));
  const int i1 = std::min(255, int(std::ceil(py + rho + 1)));
  // At least half a pixel, so a tiny radius does not divide by zero.
  const float r = std::max(rho, 0.5f);
  for (int i = i0; i <= i1; ++i)
    for (int j = j0; j <= j1; ++j) {
      const float d = std::hypot(float(j) + 0.5f - px, float(i) + 0.5f - py);
      const float a = opacity * (1 - ss(0.6f, 1, d / r));
      float& p = field[std::size_t(i * kTipSize + j)];
      // A stamp covers a share of what is still uncovered: two of 0.6 make 0.84, and overlaps do
      // not pass 1.
      p = p + (1 - p) * a;
    }
}

// Builds tip k on a zeroed field; a k without a case comes back all zero. The seed differs from
// tip to tip, so their noise does too.
std::vector<float> tip_field(int k) {
  std::vector<float> field(std::size_t(kTipSize * kTipSize), 0.0f);
  const std::uint32_t c = 977u * std::uint32_t(k) + 13u;
  // n numbers the stamp and m the quantity drawn for it, so a further quantity needs an m of its
  // own to stay independent.
  auto h = [c](int n, int m) { return lattice_value(n, m, c); };
  switch (k) {
    case 0:
      fill(field, [](float u, float v) {
        const float r = std::hypot(u, v);
        return clamp01(std::exp(-4 * r * r) * (1 - ss(0.9f, 1, r)));
      });
      break;
    case 1:
      fill(field, [](float u, float v) { return clamp01(1 - ss(0.96f, 1, std::hypot(u, v))); });
      break;
    case 2:
      fill(field, [c](float u, float v) {
        const float r = std::hypot(u, v);
        return clamp01(ss(0.25f, 0.6f, value_noise(40 * u, 40 * v, c) + 0.2f) *
                       (1 - ss(0.55f, 1, r)));
      });
      break;
    case 3:
      fill(field, [c](float u, float v) {
        // Below 0 inside the box where |u| < 0.92 and |v| < 0.45. The noise on the next line
        // varies with v alone, which makes streaks along u.
        const float d = std::max(std::abs(u) - 0.92f, 2 * std::abs(v) - 0.9f);
        const float w = 0.82f + 0.18f * value_noise(0.5f, 60 * v, c);
        return clamp01((1 - ss(-0.04f, 0.04f, d)) * w);
      });
      break;
    case 4:
      fill(field, [c](float u, float v) {
        const float r = std::hypot(u, v), th = std::atan2(v, u);
        // The outline's radius wanders between about 0.78 and 0.98. Its noise is read around a
        // circle, so there is no seam where the angle jumps from pi to -pi.
        const float R = 0.78f + 0.2f * fbm(2 * std::cos(th) + 3, 2 * std::sin(th) + 3, c, 3);
        const float g = fbm(18 * u, 18 * v, c + 5, 3) + 0.15f * (1 - r);
        return clamp01(ss(0.32f, 0.55f, g) * (1 - ss(R - 0.1f, R, r)));
      });
      break;
    case 5:
      fill(field, [c](float u, float v) {
        const float r = std::hypot(u, v), e = std::hypot(0.85f * u, 1.15f * v);
        // Low frequency along u and high along v draws the noise out into streaks along u.
        const float q =
            0.8f * fbm(3 * u, 28 * v, c, 3) + 0.35f * value_noise(50 * u, 50 * v, c + 9);
        return clamp01(ss(0.35f, 0.75f, q) * (1 - ss(0.6f, 1, e)) * (1 - 0.2f * r));
      });
      break;
    case 6:
      for (int b = 0; b < 28; ++b) {
        // Each of the 28 lines is jittered inside its own slot of the band from -0.9 to 0.9, so
        // they stay in order.
        const float y = (float(b) + h(b, 0)) * 1.8f / 28 - 0.9f;
        const float w = 0.012f + 0.02f * h(b, 1);
        const float L = 0.55f + 0.4f * h(b, 2);
        const float o = (0.5f * h(b, 3) + 0.5f) * 0.6f;
        float t = -L;
        // Stamps are w apart but 2w in radius, so they merge into one line. As w is at least
        // 0.012, t always reaches L.
        do {
          stamp_disc(field, t, y + 0.01f * std::sin(9 * t + float(b)), 2 * w, o);
          t += w;
        } while (t < L);
      }
      // The fade towards the border comes after the stamps, which would otherwise paint over it.
      for (int i = 0; i < kTipSize; ++i)
        for (int j = 0; j < kTipSize; ++j) {
          float& p = field[std::size_t(i * kTipSize + j)];
          const float r = std::hypot(float(j) / 128 - 1, float(i) / 128 - 1);
          p = clamp01(p * (1 - ss(0.85f, 1, r)));
        }
      break;
    case 7:
      fill(field, [c](float u, float v) {
        const float r = std::hypot(u, v), th = std::atan2(v, u);
        const float R = 0.72f + 0.22f * fbm(3 * std::cos(th) + 7, 3 * std::sin(th) + 7, c, 4);
        return clamp01(1 - ss(R - 0.03f, R, r));
      });
      // Nine drops placed at 0.8 to 0.95 from the centre break up the blob's outline.
      for (int n = 0; n < 9; ++n) {
        const float phi = kTwoPi * h(n, 4), rho = 0.8f + 0.15f * h(n, 5);
        stamp_disc(field, rho * std::cos(phi), rho * std::sin(phi), 0.03f + 0.05f * h(n, 6), 1);
      }
      break;
    case 8:
      fill(field, [c](float u, float v) {
        const float r = std::hypot(u, v), th = std::atan2(v, u);
        const float R = 0.7f + 0.25f * fbm(1.5f * std::cos(th) + 2, 1.5f * std::sin(th) + 2, c, 3);
        const float n = fbm(5 * u + 9, 5 * v + 9, c + 3, 4);
        // A ring that peaks at R - 0.02 and is gone at R, while the wash below fades from half of
        // R outwards.
        const float rim = 0.5f * ss(R - 0.12f, R - 0.02f, r) * (1 - ss(R - 0.02f, R, r));
        const float wash = 0.75f * (0.55f + 0.45f * n) * (1 - ss(0.5f * R, R, r));
        return clamp01(std::min(wash + rim, 1.0f));
      });
      break;
    case 9:
      for (int n = 0; n < 420; ++n) {
        const float phi = kTwoPi * h(n, 0);
        // The mean of two even draws gathers around 0.5, so its distance from there is mostly
        // small and the dots crowd the centre. Draws of 0.2 and 0.4 give 0.38.
        const float rho = 0.95f * 2 * std::abs(0.5f * (h(n, 1) + h(n, 2)) - 0.5f);
        stamp_disc(field, rho * std::cos(phi), rho * std::sin(phi), 0.015f + 0.025f * h(n, 3),
                   0.9f);
      }
      break;
    case 10:
      for (int n = 0; n < 22; ++n) {
        // The square root spreads the drops evenly over the disc's area instead of bunching them
        // in the middle.
        const float phi = kTwoPi * h(n, 0), rho = 0.75f * std::sqrt(h(n, 1));
        const float hr = h(n, 2);
        // The cube keeps most drops small: a draw of 0.5 gives 0.065, against a largest size of
        // 0.24.
        const float R = 0.04f + 0.2f * hr * hr * hr;
        const float x = rho * std::cos(phi), y = rho * std::sin(phi);
        stamp_disc(field, x, y, R, 1);
        // Three smaller drops follow outwards on the same ray, from 1.12 times the distance at
        // 0.48 R to 1.36 times at 0.24 R.
        for (int s = 1; s <= 3; ++s)
          stamp_disc(field, (1 + 0.12f * float(s)) * x, (1 + 0.12f * float(s)) * y,
                     (0.6f - 0.12f * float(s)) * R, 1);
      }
      break;
    case 11:
      fill(field, [c](float u, float v) {
        const float r = std::hypot(u, v);
        const float n = fbm(6 * u + 4, 6 * v + 4, c, 4);
        return clamp01((0.6f + 0.4f * n) * std::exp(-3 * r * r) * (1 - ss(0.85f, 1, r)));
      });
      for (int n = 0; n < 40; ++n) {
        const float phi = kTwoPi * h(n, 0), rho = 0.3f + 0.65f * h(n, 1);
        stamp_disc(field, rho * std::cos(phi), rho * std::sin(phi), 0.012f + 0.02f * h(n, 2), 1);
      }
      break;
    case 12:
      fill(field, [c](float u, float v) {
        const float r = std::hypot(u, v);
        // Thin spikes along the axes, with shorter diagonal ones below. The inner min keeps the
        // base of pow from going negative, which with a power of 2.2 would give NaN.
        const float horizontal =
            std::pow(1 - std::min(std::abs(u), 1.0f), 2.2f) * std::exp(-2600 * v * v);
        const float vertical =
            std::exp(-2600 * u * u) * std::pow(1 - std::min(std::abs(v), 1.0f), 2.2f);
        const float main = std::max(horizontal, vertical);
        const float d1 = 0.70710677f * (v + u), d2 = 0.70710677f * (u - v);
        const float diagonal = std::max(
            std::pow(1 - std::min(std::abs(d1) / 0.45f, 1.0f), 2.2f) * std::exp(-2600 * d2 * d2),
            std::pow(1 - std::min(std::abs(d2) / 0.45f, 1.0f), 2.2f) * std::exp(-2600 * d1 * d1));
        const float core = std::exp(-90 * r * r) + 0.35f * std::exp(-9 * r * r);
        // Read along r alone, so the brightness varies in rings.
        const float s = fbm(18 * r, 0, c, 2);
        return std::min(core + (main + 0.6f * diagonal) * (0.85f + 0.15f * s), 1.0f) *
               (1 - ss(0.96f, 1, r));
      });
      break;
    case 13:
      fill(field, [](float u, float v) {
        const float r = std::hypot(u, v);
        // Rows grow downwards, so v is negated to stand the heart curve upright; f below is
        // negative inside it.
        const float x = 1.25f * u, y = 0.15f - 1.25f * v;
        const float q = x * x + y * y - 1;
        const float f = q * q * q - x * x * y * y * y;
        return (1 - ss(0.96f, 1, r)) * (1 - ss(-0.04f, 0.04f, f));
      });
      break;
    default:
      break;
  }
  return field;
}

// Rounds to the nearest step, 0.5 becoming 128, and clamps first because converting an
// out-of-range float is undefined.
std::uint8_t to_byte(float v) {
  return std::uint8_t(std::clamp(std::round(255 * v), 0.0f, 255.0f));
}

// Tips follow one another, row by row: pixel (row i, column j) of tip k is at (k * kTipSize + i) *
// kTipSize + j.
std::vector<std::uint8_t> tip_bytes() {
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t(kTipCount) * kTipSize * kTipSize);
  for (int k = 0; k < kTipCount; ++k)
    for (float v : tip_field(k)) out.push_back(to_byte(v));
  return out;
}

std::vector<std::uint8_t> grain_bytes() {
  std::vector<std::uint8_t> out;
  out.reserve(std::size_t(kGrainCount) * kGrainSize * kGrainSize);
  auto T = [](float x, float y, std::int32_t px, std::int32_t py, std::uint32_t seed) {
    return value_noise(x, y, seed, px, py);
  };
  for (int g = 0; g < kGrainCount; ++g)
    for (int y = 0; y < kGrainSize; ++y)
      for (int x = 0; x < kGrainSize; ++x) {
        const float X = float(x) / 512, Y = float(y) / 512;
        float v = 0;
        if (g == 0) {
          float F = 0, w = 0.5f;
          for (int i = 0; i < 5; ++i) {
            // Frequencies 16 to 256 with the period set to the same number, so the noise wraps
            // after exactly 512 pixels.
            const float f = 16.0f * float(1 << i);
            F += w * T(f * X, f * Y, std::int32_t(f), std::int32_t(f), 3u + 31u * std::uint32_t(i));
            w *= 0.5f;
          }
          // The five weights, 0.5 down to 0.03125, add up to this.
          F /= 0.96875f;
          const float fibres = T(128 * X, 32 * Y, 128, 128, 11);
          v = 0.7f * F + 0.3f * fibres;
        } else if (g == 1) {
          // A chequerboard of 8-pixel squares: even ones carry one wave across x and odd ones one
          // across y, which looks like a weave.
          const bool even = (int(std::floor(64 * X)) + int(std::floor(64 * Y))) % 2 == 0;
          const float w = even ? std::sin(kTwoPi * 64 * X) : std::sin(kTwoPi * 64 * Y);
          v = 0.35f * T(64 * X, 64 * Y, 64, 64, 5) + 0.65f * (0.5f * w + 0.5f);
        } else {
          v = (0.5f * T(64 * X, 64 * Y, 64, 64, 7) + 0.25f * T(128 * X, 128 * Y, 128, 128, 38)) /
              0.75f;
        }
        out.push_back(to_byte(std::clamp(v, 0.0f, 1.0f)));
      }
  return out;
}

}  // namespace qm_engine::effects::brush_tips
