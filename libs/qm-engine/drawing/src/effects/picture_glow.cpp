// A glow over a whole opaque picture made on the processor: the effect pass's glow passes (the
// bright parts at half size, the blur's halvings and two gaussian passes, the add of their
// stretch back up) worked out in floating point over straight colour. The software GPU spends a
// full-frame pass on each of them; here the small ones cost next to nothing and the two that
// touch every pixel are one read of each and one add.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "compositor/footage_copy.hpp"
#include "effects/effect_parts.hpp"

namespace qm_engine::effects {

namespace {

// A picture of straight RGB, four floats a pixel (the fourth unused, so that rows line up with
// RGBA bytes).
struct Plane {
  std::uint32_t width = 1, height = 1;
  std::vector<float> px;
  // Cleared to 0, or (not `cleared`) left as it was where it was as large: for a picture
  // every pixel of which is written.
  void resize(std::uint32_t w, std::uint32_t h, bool cleared = true) {
    width = std::max(w, 1u);
    height = std::max(h, 1u);
    if (cleared)
      px.assign(std::size_t(width) * height * 4, 0.0f);
    else
      px.resize(std::size_t(width) * height * 4);
  }
  const float* at(std::uint32_t x, std::uint32_t y) const {
    return px.data() + (std::size_t(y) * width + x) * 4;
  }
  float* at(std::uint32_t x, std::uint32_t y) {
    return px.data() + (std::size_t(y) * width + x) * 4;
  }
};

// A linear read of `p` at (x, y) in its texels (pixel centres at .5), edges clamped, added into
// `out` times `w`.
void read_linear(const Plane& p, float x, float y, float w, float* out) {
  const float fx = std::clamp(x - 0.5f, 0.0f, float(p.width - 1));
  const float fy = std::clamp(y - 0.5f, 0.0f, float(p.height - 1));
  const auto x0 = std::uint32_t(fx), y0 = std::uint32_t(fy);
  const std::uint32_t x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
  const float ax = fx - float(x0), ay = fy - float(y0);
  const float *a = p.at(x0, y0), *b = p.at(x1, y0), *c = p.at(x0, y1), *d = p.at(x1, y1);
  for (int k = 0; k < 3; ++k)
    out[k] += w * ((a[k] * (1 - ax) + b[k] * ax) * (1 - ay) + (c[k] * (1 - ax) + d[k] * ax) * ay);
}

// How much of each 8-bit colour the bright parts keep, by its luma (2126 r + 7152 g + 722 b,
// shifted down by kLumaShift): faded in from the threshold over 0.12, times `scale`.
constexpr int kLumaShift = 7;
std::vector<float> keep_table(float threshold, float scale) {
  const int top = (10000 * 255) >> kLumaShift;
  std::vector<float> keep(std::size_t(top) + 1);
  for (int i = 0; i <= top; ++i) {
    const double luma = (double(i << kLumaShift) + (1 << (kLumaShift - 1))) / (10000.0 * 255);
    const double t = std::clamp((luma - threshold) / 0.12, 0.0, 1.0);
    keep[std::size_t(i)] = float(t * t * (3 - 2 * t) * scale);
  }
  return keep;
}

int luma_index(const std::uint8_t* p) {
  return (2126 * p[0] + 7152 * p[1] + 722 * p[2]) >> kLumaShift;
}

// The bright parts of `rgba`: at half size, each pixel the mean of the four under it each kept
// or faded (as the pass reading them texel by texel makes them), or at full size.
void bright_parts(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                  float threshold, bool half, Plane& out) {
  const std::uint32_t w = half && width > 1 ? width / 2 : width;
  const std::uint32_t h = half && height > 1 ? height / 2 : height;
  out.resize(w, h, false);
  const std::vector<float> keep = keep_table(threshold, half ? 0.25f / 255 : 1.0f / 255);
  const std::size_t row = std::size_t(width) * 4;
  compositor::by_rows(
      h, std::size_t(w) * h * (half ? 4 : 1), [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t y = from; y < to; ++y) {
          float* o = out.at(0, y);
          if (!half) {
            const std::uint8_t* p = rgba + y * row;
            for (std::uint32_t x = 0; x < w; ++x, p += 4, o += 4) {
              const float k = keep[std::size_t(luma_index(p))];
              o[0] = float(p[0]) * k;
              o[1] = float(p[1]) * k;
              o[2] = float(p[2]) * k;
            }
            continue;
          }
          const std::uint32_t y0 = std::min(2 * y, height - 1),
                              y1 = std::min(2 * y + 1, height - 1);
          const std::uint8_t *top = rgba + y0 * row, *bottom = rgba + y1 * row;
          for (std::uint32_t x = 0; x < w; ++x, o += 4) {
            const std::size_t x0 = std::size_t(std::min(2 * x, width - 1)) * 4;
            const std::size_t x1 = std::size_t(std::min(2 * x + 1, width - 1)) * 4;
            const std::uint8_t* q[4] = {top + x0, top + x1, bottom + x0, bottom + x1};
#if defined(__SSE2__)
        // The four colours as floats side by side (the fourth, alpha, is not read).
            const __m128i zero = _mm_setzero_si128();
            __m128 sum = _mm_setzero_ps();
            for (const std::uint8_t* p : q) {
              std::int32_t bytes;
              std::memcpy(&bytes, p, 4);
              const __m128 c = _mm_cvtepi32_ps(
                  _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero));
              sum = _mm_add_ps(sum, _mm_mul_ps(c, _mm_set1_ps(keep[std::size_t(luma_index(p))])));
            }
            _mm_storeu_ps(o, sum);
#else
        float r = 0, g = 0, b = 0;
        for (const std::uint8_t* p : q) {
          const float k = keep[std::size_t(luma_index(p))];
          r += float(p[0]) * k;
          g += float(p[1]) * k;
          b += float(p[2]) * k;
        }
        o[0] = r;
        o[1] = g;
        o[2] = b;
#endif
          }
        }
      });
}

// `rgba` (straight colour, width x height) made w x h, in [0, 1], as the blur's first pass
// halving it twice makes it: each pixel the mean of four linear reads a texel either side of
// its middle; where the sides quarter exactly, the mean of the 4 x 4 under it.
void quartered(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height, std::uint32_t w,
               std::uint32_t h, Plane& out) {
  out.resize(w, h, false);
  const std::size_t row = std::size_t(width) * 4;
  if (width == 4 * out.width && height == 4 * out.height) {
    compositor::by_rows(out.height, std::size_t(width) * height,
                        [&](std::uint32_t from, std::uint32_t to) {
                          for (std::uint32_t y = from; y < to; ++y)
                            for (std::uint32_t x = 0; x < out.width; ++x) {
                              std::uint32_t sum[3] = {0, 0, 0};
                              for (std::uint32_t j = 0; j < 4; ++j) {
                                const std::uint8_t* p = rgba + (4 * y + j) * row + 16 * x;
                                for (std::uint32_t i = 0; i < 4; ++i, p += 4)
                                  for (int k = 0; k < 3; ++k) sum[k] += p[k];
                              }
                              float* o = out.at(x, y);
                              for (int k = 0; k < 3; ++k) o[k] = float(sum[k]) / (16 * 255.0f);
                              o[3] = 0;
                            }
                        });
    return;
  }
  const float sx = float(width) / float(out.width), sy = float(height) / float(out.height);
  const auto read = [&](float x, float y, float* o) {
    const float fx = std::clamp(x - 0.5f, 0.0f, float(width - 1));
    const float fy = std::clamp(y - 0.5f, 0.0f, float(height - 1));
    const auto x0 = std::uint32_t(fx), y0 = std::uint32_t(fy);
    const std::uint32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float ax = fx - float(x0), ay = fy - float(y0);
    const std::uint8_t *a = rgba + y0 * row + x0 * 4, *b = rgba + y0 * row + x1 * 4,
                       *c = rgba + y1 * row + x0 * 4, *d = rgba + y1 * row + x1 * 4;
    for (int k = 0; k < 3; ++k)
      o[k] += ((float(a[k]) * (1 - ax) + float(b[k]) * ax) * (1 - ay) +
               (float(c[k]) * (1 - ax) + float(d[k]) * ax) * ay) /
              (4 * 255.0f);
  };
  for (std::uint32_t y = 0; y < out.height; ++y)
    for (std::uint32_t x = 0; x < out.width; ++x) {
      float* o = out.at(x, y);
      o[0] = o[1] = o[2] = o[3] = 0;
      const float cx = (float(x) + 0.5f) * sx, cy = (float(y) + 0.5f) * sy;
      for (const float dy : {-1.0f, 1.0f})
        for (const float dx : {-1.0f, 1.0f}) read(cx + dx, cy + dy, o);
    }
}

// `from` made w x h as the blur's halvings make it: two at a time, each pixel the mean of four
// linear reads a texel either side of its middle, or one, a linear read at its middle. Where
// the sides halve exactly the reads fall between texels: each pixel is the mean of the 4 x 4
// (or 2 x 2) under it.
Plane halved(const Plane& from, std::uint32_t w, std::uint32_t h, bool two) {
  Plane out;
  out.resize(w, h);
  const std::uint32_t n = two ? 4 : 2;
  if (from.width == n * out.width && from.height == n * out.height) {
    const float share = 1.0f / float(n * n);
    for (std::uint32_t y = 0; y < out.height; ++y)
      for (std::uint32_t x = 0; x < out.width; ++x) {
        float sum[3] = {0, 0, 0};
        for (std::uint32_t j = 0; j < n; ++j) {
          const float* p = from.at(n * x, n * y + j);
          for (std::uint32_t i = 0; i < n; ++i, p += 4)
            for (int k = 0; k < 3; ++k) sum[k] += p[k];
        }
        float* o = out.at(x, y);
        for (int k = 0; k < 3; ++k) o[k] = sum[k] * share;
      }
    return out;
  }
  const float sx = float(from.width) / float(out.width),
              sy = float(from.height) / float(out.height);
  for (std::uint32_t y = 0; y < out.height; ++y)
    for (std::uint32_t x = 0; x < out.width; ++x) {
      float* o = out.at(x, y);
      const float cx = (float(x) + 0.5f) * sx, cy = (float(y) + 0.5f) * sy;
      if (!two) {
        read_linear(from, cx, cy, 1, o);
        continue;
      }
      for (const float dy : {-1.0f, 1.0f})
        for (const float dx : {-1.0f, 1.0f}) read_linear(from, cx + dx, cy + dy, 0.25f, o);
    }
  return out;
}

// A linear read of a row of `width` pixels at x in its texels, edge clamped, added into `out`
// times `w`.
void read_row(const float* row, std::uint32_t width, float x, float w, float* out) {
  const float fx = std::clamp(x - 0.5f, 0.0f, float(width - 1));
  const auto x0 = std::uint32_t(fx);
  const std::uint32_t x1 = std::min(x0 + 1, width - 1);
  const float ax = fx - float(x0);
  for (int k = 0; k < 3; ++k)
    out[k] += w * (row[x0 * 4 + std::uint32_t(k)] * (1 - ax) + row[x1 * 4 + std::uint32_t(k)] * ax);
}

// One gaussian pass into w x h: each pixel reads `from` at its middle and `taps` texels of w x h
// either side along (across or down), each read linear. On `from`'s own grid every read is a
// texel; across a larger picture each row of reads is one linear mix of two of its rows.
Plane gaussian(const Plane& from, std::uint32_t w, std::uint32_t h, bool across,
               const std::vector<float>& weights) {
  Plane out;
  out.resize(w, h);
  const int taps = int(weights.size()) - 1;
  if (from.width == out.width && from.height == out.height) {
    const auto last = std::int64_t(across ? out.width : out.height) - 1;
    for (std::uint32_t y = 0; y < out.height; ++y)
      for (std::uint32_t x = 0; x < out.width; ++x) {
        float* o = out.at(x, y);
        const std::int64_t at = across ? x : y;
        for (int i = -taps; i <= taps; ++i) {
          const auto q = std::uint32_t(std::clamp<std::int64_t>(at + i, 0, last));
          const float* p = across ? from.at(q, y) : from.at(x, q);
          const float wi = weights[std::size_t(std::abs(i))];
          for (int k = 0; k < 3; ++k) o[k] += wi * p[k];
        }
      }
    return out;
  }
  if (!across) {
    for (std::uint32_t y = 0; y < out.height; ++y)
      for (std::uint32_t x = 0; x < out.width; ++x) {
        const float sx = float(from.width) / float(out.width);
        const float sy = float(from.height) / float(out.height);
        float* o = out.at(x, y);
        const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        read_linear(from, cx * sx, cy * sy, weights[0], o);
        for (int i = 1; i <= taps; ++i) {
          read_linear(from, cx * sx, (cy + float(i)) * sy, weights[std::size_t(i)], o);
          read_linear(from, cx * sx, (cy - float(i)) * sy, weights[std::size_t(i)], o);
        }
      }
    return out;
  }
  const float sx = float(from.width) / float(out.width),
              sy = float(from.height) / float(out.height);
  std::vector<float> row(std::size_t(from.width) * 4);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const float fy = std::clamp((float(y) + 0.5f) * sy - 0.5f, 0.0f, float(from.height - 1));
    const auto y0 = std::uint32_t(fy);
    const std::uint32_t y1 = std::min(y0 + 1, from.height - 1);
    const float ay = fy - float(y0);
    const float *top = from.at(0, y0), *bottom = from.at(0, y1);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = top[j] * (1 - ay) + bottom[j] * ay;
    for (std::uint32_t x = 0; x < out.width; ++x) {
      float* o = out.at(x, y);
      const float cx = float(x) + 0.5f;
      read_row(row.data(), from.width, cx * sx, weights[0], o);
      for (int i = 1; i <= taps; ++i) {
        read_row(row.data(), from.width, (cx + float(i)) * sx, weights[std::size_t(i)], o);
        read_row(row.data(), from.width, (cx - float(i)) * sx, weights[std::size_t(i)], o);
      }
    }
  }
  return out;
}

// `p` (n bytes) plus the mix of `a` and `b` by `ay`, each rounded to the nearest step and the
// sum held at 255.
void add_row(std::uint8_t* p, const float* a, const float* b, float ay, std::size_t n) {
  std::size_t j = 0;
#if defined(__SSE2__)
  const __m128 t = _mm_set1_ps(ay), half = _mm_set1_ps(0.5f);
  for (; j + 16 <= n; j += 16) {
    __m128i v[4];
    for (int q = 0; q < 4; ++q) {
      const __m128 x = _mm_loadu_ps(a + j + 4 * std::size_t(q));
      const __m128 y = _mm_loadu_ps(b + j + 4 * std::size_t(q));
      v[q] = _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(y, x), t)), half));
    }
    const __m128i bytes =
        _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j), _mm_adds_epu8(in, bytes));
  }
#endif
  for (; j < n; ++j) {
    const int v = int(p[j]) + int(a[j] + (b[j] - a[j]) * ay + 0.5f);
    p[j] = std::uint8_t(std::min(v, 255));
  }
}

// `p` (n bytes) laid under the mix of `a` and `b` by `ay` (0 to 255) in screen mode at
// `opacity`, rounded to the nearest step.
void screen_row(std::uint8_t* p, const float* a, const float* b, float ay, float opacity,
                std::size_t n) {
  const float share = opacity / 255;
  std::size_t j = 0;
#if defined(__SSE2__)
  const __m128 t = _mm_set1_ps(ay), half = _mm_set1_ps(0.5f), s = _mm_set1_ps(share),
               full = _mm_set1_ps(255.0f);
  const __m128i zero = _mm_setzero_si128();
  for (; j + 16 <= n; j += 16) {
    const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    const __m128i lo = _mm_unpacklo_epi8(in, zero), hi = _mm_unpackhi_epi8(in, zero);
    const __m128i words[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero),
                              _mm_unpacklo_epi16(hi, zero), _mm_unpackhi_epi16(hi, zero)};
    __m128i v[4];
    for (int q = 0; q < 4; ++q) {
      const __m128 x = _mm_loadu_ps(a + j + 4 * std::size_t(q));
      const __m128 y = _mm_loadu_ps(b + j + 4 * std::size_t(q));
      const __m128 g = _mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(y, x), t));
      const __m128 c = _mm_cvtepi32_ps(words[q]);
      v[q] = _mm_cvttps_epi32(
          _mm_add_ps(_mm_add_ps(c, _mm_mul_ps(_mm_mul_ps(g, s), _mm_sub_ps(full, c))), half));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j),
                     _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3])));
  }
#endif
  for (; j < n; ++j) {
    const float g = a[j] + (b[j] - a[j]) * ay;
    const float c = float(p[j]);
    p[j] = std::uint8_t(std::clamp(int(c + g * share * (255 - c) + 0.5f), 0, 255));
  }
}

std::vector<float> gaussian_weights(float sigma) {
  sigma = std::max(sigma, 0.3f);
  const int taps = gaussian_taps(sigma);
  std::vector<double> w(std::size_t(taps) + 1);
  double total = 0;
  for (int i = 0; i <= taps; ++i) {
    w[std::size_t(i)] = std::exp(-0.5 * double(i) * i / (double(sigma) * sigma));
    total += i == 0 ? w[0] : 2 * w[std::size_t(i)];
  }
  std::vector<float> out;
  for (const double v : w) out.push_back(float(v / total));
  return out;
}

// The colour filter's straight steps on one colour, as the effect shader runs them with every
// part: brightness, contrast, saturation, the hue turn, the tint, inversion, then the clamp.
void colour_step(const PointFilter& f, float* c) {
  const auto luma = [](const float* v) { return 0.2126f * v[0] + 0.7152f * v[1] + 0.0722f * v[2]; };
  const Vec4 p0 = f.v[0], p1 = f.v[1], p2 = f.v[2];
  for (int k = 0; k < 3; ++k) c[k] = (c[k] + p0.x - 0.5f) * p0.y + 0.5f;
  const float l = luma(c);
  for (int k = 0; k < 3; ++k) c[k] = l + (c[k] - l) * p0.z;
  // Rodrigues' turn about the grey axis.
  const float g = 0.57735027f, dot = g * (c[0] + c[1] + c[2]);
  const float cross[3] = {g * (c[2] - c[1]), g * (c[0] - c[2]), g * (c[1] - c[0])};
  for (int k = 0; k < 3; ++k) c[k] = c[k] * p2.y + cross[k] * p2.z + g * dot * (1 - p2.y);
  float clamped[3];
  for (int k = 0; k < 3; ++k) clamped[k] = std::clamp(c[k], 0.0f, 1.0f);
  const float tint[3] = {p1.x, p1.y, p1.z};
  const float lc = luma(clamped);
  for (int k = 0; k < 3; ++k) c[k] += (tint[k] * lc * 1.6f - c[k]) * p1.w;
  for (int k = 0; k < 3; ++k) {
    if (p2.x > 0.5f) c[k] = 1 - c[k];
    c[k] = std::clamp(c[k], 0.0f, 1.0f);
  }
}

// The streak of `glow.streak`, small: through the levels (each value rounded to 8 bits, as the
// levels pass stores it), made `by` times smaller (the mean of the texels under each pixel),
// blurred along its level line (32 linear reads, out to half the line each side, one fixed kernel
// of whole texels along each row, the edges clamped), then through the colour filter.
Plane streak_of(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                const PictureGlow::Streak& streak) {
  float table[256];
  for (int v = 0; v < 256; ++v) {
    float x = float(v) / 255;
    if (streak.levels) {
      const auto [lo, hi_, g] = *streak.levels;
      const float hi = std::max(hi_, lo + 0.0001f);
      x = std::clamp((x - lo) / (hi - lo), 0.0f, 1.0f);
      x = std::pow(x, 1 / std::max(g, 0.01f));
    }
    table[v] = std::round(x * 255) / 255;
  }
  const std::uint32_t by = streak.by, w = width / by, h = height / by;
  Plane small;
  small.resize(w, h, false);
  const std::size_t row = std::size_t(width) * 4;
  const float share = 1.0f / float(by * by);
  compositor::by_rows(h, std::size_t(width) * height, [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t y = from; y < to; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        float sum[3] = {0, 0, 0};
        for (std::uint32_t j = 0; j < by; ++j) {
          const std::uint8_t* p = rgba + (by * y + j) * row + std::size_t(by) * 4 * x;
          for (std::uint32_t i = 0; i < by; ++i, p += 4)
            for (int k = 0; k < 3; ++k) sum[k] += table[p[k]];
        }
        float* o = small.at(x, y);
        for (int k = 0; k < 3; ++k) o[k] = sum[k] * share;
        o[3] = 0;
      }
  });
  // The 32 reads, in texels of the small picture from each pixel's middle, as weights on whole
  // texels from `first` on.
  const float along = streak.line[0] * float(w) / float(width);
  int first = 0, last = 0;
  std::vector<std::pair<int, float>> reads;
  for (int i = 0; i < 32; ++i) {
    const float at = along * (float(i) / 31 - 0.5f);
    const int k = int(std::floor(at));
    reads.emplace_back(k, at - float(k));
    first = std::min(first, k);
    last = std::max(last, k + 1);
  }
  std::vector<float> kernel(std::size_t(last - first + 1), 0.0f);
  for (const auto& [k, f] : reads) {
    kernel[std::size_t(k - first)] += (1 - f) / 32;
    kernel[std::size_t(k + 1 - first)] += f / 32;
  }
  Plane out;
  out.resize(w, h, false);
  // Each row with its edge texels repeated past both ends.
  const std::size_t pad_left = std::size_t(-first), pad_right = std::size_t(last);
  std::vector<float> padded((std::size_t(w) + pad_left + pad_right) * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    const float* src = small.at(0, y);
    for (std::size_t x = 0; x < padded.size() / 4; ++x) {
      const std::size_t from =
          std::min<std::size_t>(x < pad_left ? 0 : x - pad_left, std::size_t(w) - 1);
      std::memcpy(padded.data() + x * 4, src + from * 4, 4 * sizeof(float));
    }
    for (std::uint32_t x = 0; x < w; ++x) {
      const float* p = padded.data() + std::size_t(x) * 4;
      float sum[4] = {0, 0, 0, 0};
      for (std::size_t j = 0; j < kernel.size(); ++j, p += 4)
        for (int k = 0; k < 4; ++k) sum[k] += kernel[j] * p[k];
      float* o = out.at(x, y);
      for (int k = 0; k < 3; ++k) o[k] = sum[k];
      o[3] = 0;
      if (streak.colour) colour_step(*streak.colour, o);
    }
  }
  return out;
}

// A colour filter that grades and tints (brightness, contrast and the tint; no saturation, hue
// turn or inversion) over 8-bit straight RGBA, by tables of the 256 values: the graded value,
// and its clamp, whose luma the tint takes.
struct GradeTables {
  float graded[256], clamped[256], tint[3];
  float keep;  // of the graded colour, the rest the tint's
  explicit GradeTables(const PointFilter& f) {
    const Vec4 p0 = f.v[0], p1 = f.v[1];
    keep = 1 - p1.w;
    for (int v = 0; v < 256; ++v) {
      const float c = (float(v) / 255 + p0.x - 0.5f) * p0.y + 0.5f;
      graded[v] = c * keep * 255;
      clamped[v] = std::clamp(c, 0.0f, 1.0f);
    }
    tint[0] = p1.x * 1.6f * p1.w * 255;
    tint[1] = p1.y * 1.6f * p1.w * 255;
    tint[2] = p1.z * 1.6f * p1.w * 255;
  }
  void row(std::uint8_t* p, std::uint32_t pixels) const {
    for (std::uint32_t x = 0; x < pixels; ++x, p += 4) {
      const float l = 0.2126f * clamped[p[0]] + 0.7152f * clamped[p[1]] + 0.0722f * clamped[p[2]];
      for (int k = 0; k < 3; ++k)
        p[k] = std::uint8_t(std::clamp(graded[p[k]] + tint[k] * l, 0.0f, 255.0f) + 0.5f);
    }
  }
};

}  // namespace

void glow_picture(std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height,
                  const PictureGlow& glow) {
  if (width == 0 || height == 0 || rgba.size() < std::size_t(width) * height * 4 ||
      !(glow.intensity > 0))
    return;
  // The streak stretched and added as the glow's blur is, below.
  std::optional<Plane> streak;
  if (glow.streak) {
    if (width % glow.streak->by != 0 || height % glow.streak->by != 0) return;
    streak = streak_of(rgba.data(), width, height, *glow.streak);
  }
  // The blur as the effect pass makes it of a picture the frame's size.
  const float sigma0 = blur_sigma(glow.radius, 1);
  const int halvings = blur_halvings(sigma0);
  const float sigma = sigma_after_halvings(sigma0, halvings);
  // The two pictures the frame's size or half of it are kept for the next frame's glow (named
  // here, for the helpers working rows of them).
  thread_local Plane kept_bright;
  thread_local std::vector<float> kept_wide;
  Plane& bright = kept_bright;
  std::vector<float>& wide = kept_wide;
  std::uint32_t w = width, h = height;
  auto halve = [&] {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
  };
  int done = 0;
  if (streak) {
    done = halvings;  // nothing more to blur
  } else if (glow.screen) {
    // The whole picture, its first two halvings made at once.
    if (halvings < 2) return;
    halve();
    halve();
    done = 2;
    quartered(rgba.data(), width, height, w, h, bright);
  } else {
    bright_parts(rgba.data(), width, height, glow.threshold, halvings > 0, bright);
    done = halvings > 0 ? 1 : 0;
    w = bright.width;
    h = bright.height;
  }
  Plane small;
  const Plane* at = &bright;
  // A last single halving is left to the first gaussian pass, which reads the picture twice its
  // size, when its taps are few enough.
  while (done < halvings) {
    const bool two = halvings - done >= 2;
    if (!two && done + 1 == halvings && gaussian_taps(sigma) <= 16) {
      halve();
      ++done;
      break;
    }
    halve();
    if (two) halve();
    done += two ? 2 : 1;
    small = halved(*at, w, h, two);
    at = &small;
  }
  Plane blurred;
  if (streak) {
    blurred = std::move(*streak);
  } else {
    const std::vector<float> weights = gaussian_weights(sigma);
    blurred = gaussian(gaussian(*at, w, h, true, weights), w, h, false, weights);
  }
  // Stretched across to the frame's width once per row of the blur, times the glow's colour
  // and intensity in 8-bit steps; each frame row is then a linear mix of two such rows.
  const std::uint32_t bw = blurred.width, bh = blurred.height;
  wide.resize(std::size_t(width) * 4 * bh);
  const float scale[3] = {glow.screen ? 255 : glow.color[0] * glow.intensity * 255,
                          glow.screen ? 255 : glow.color[1] * glow.intensity * 255,
                          glow.screen ? 255 : glow.color[2] * glow.intensity * 255};
  // (A streak's colour is 1, 1, 1.)
  for (std::uint32_t x = 0; x < width; ++x) {
    const float fx =
        std::clamp((float(x) + 0.5f) * float(bw) / float(width) - 0.5f, 0.0f, float(bw - 1));
    const auto x0 = std::uint32_t(fx);
    const std::uint32_t x1 = std::min(x0 + 1, bw - 1);
    const float ax = fx - float(x0);
    for (std::uint32_t y = 0; y < bh; ++y) {
      const float *l = blurred.at(x0, y), *r = blurred.at(x1, y);
      float* o = wide.data() + (std::size_t(y) * width + x) * 4;
      for (int k = 0; k < 3; ++k) o[k] = std::max(l[k] * (1 - ax) + r[k] * ax, 0.0f) * scale[k];
      o[3] = 0;
    }
  }
  const std::size_t row = std::size_t(width) * 4;
  const std::optional<GradeTables> grade =
      glow.after ? std::optional<GradeTables>(*glow.after) : std::nullopt;
  compositor::by_rows(
      height, std::size_t(width) * height, [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t y = from; y < to; ++y) {
          const float fy =
              std::clamp((float(y) + 0.5f) * float(bh) / float(height) - 0.5f, 0.0f, float(bh - 1));
          const auto y0 = std::uint32_t(fy);
          const std::uint32_t y1 = std::min(y0 + 1, bh - 1);
          const float ay = fy - float(y0);
          const float* a = wide.data() + std::size_t(y0) * row;
          const float* b = wide.data() + std::size_t(y1) * row;
          if (glow.screen)
            screen_row(rgba.data() + std::size_t(y) * row, a, b, ay,
                       std::clamp(glow.intensity, 0.0f, 1.0f), row);
          else
            add_row(rgba.data() + std::size_t(y) * row, a, b, ay, row);
          if (grade) grade->row(rgba.data() + std::size_t(y) * row, width);
        }
      });
}

}  // namespace qm_engine::effects
