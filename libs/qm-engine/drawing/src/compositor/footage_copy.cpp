#include "footage_copy.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qm_engine::compositor {

namespace {

bool zero(const draw_list::Vec4& v) { return v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0; }

// Where along one axis each drawn pixel reads its source: the two texels and the weight of
// the second in 256ths, as the software GPU's sampler has them for 8-bit textures (the place in
// eight fraction bits, less half a texel). The place is rounded: where it falls on a 256th, as at
// whole and simple scales, the GPU's own float error goes either way.
struct Tap {
  std::int32_t first = 0, second = 0, weight = 0;
};

std::vector<Tap> taps(std::uint32_t count, std::uint32_t start, float edge, float size_px,
                      float view_at, float view_size, std::uint32_t texels) {
  std::vector<Tap> out(count);
  const std::int32_t last = std::int32_t(std::max(texels, 1u)) - 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const double local = (double(start + i) + 0.5 - edge) / size_px;
    const double scaled = (view_at + local * view_size) * double(texels) * 256.0;
    const std::int32_t fixed = std::int32_t(std::lround(std::clamp(scaled, -1.0e8, 1.0e8))) - 128;
    const std::int32_t whole = fixed >> 8;
    out[i] = {std::clamp(whole, 0, last), std::clamp(whole + 1, 0, last), fixed & 255};
  }
  return out;
}

// One step between two 8-bit values, rounded to the nearest, as that sampler blends them.
inline std::int32_t lerp8(std::int32_t a, std::int32_t b, std::int32_t w) {
  return a + (((b - a) * w + 128) >> 8);
}

struct Axes {
  std::vector<Tap> x, y, cx, cy;
};

inline std::uint8_t unorm8(float v) {
  return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The layer shader's BT.709 limited-range conversion, in its float steps, by code value.
struct Bt709 {
  float y[256], cb_g[256], cb_b[256], cr_r[256], cr_g[256];
  Bt709() {
    for (int v = 0; v < 256; ++v) {
      const float t = float(v) / 255.0f;
      y[v] = (t - 16.0f / 255.0f) * 255.0f / 219.0f;
      const float c = (t - 128.0f / 255.0f) * 255.0f / 224.0f;
      cb_g[v] = 0.1873f * c;
      cb_b[v] = 1.8556f * c;
      cr_r[v] = 1.5748f * c;
      cr_g[v] = 0.4681f * c;
    }
  }
};

void colour_row(const std::uint8_t* luma, const std::uint8_t* chroma, std::uint32_t width,
                std::uint8_t* out) {
  static const Bt709 k;
  for (std::uint32_t i = 0; i < width; ++i) {
    const float y = k.y[luma[i]];
    const std::uint8_t cb = chroma[2 * i], cr = chroma[2 * i + 1];
    out[4 * i] = unorm8(y + k.cr_r[cr]);
    out[4 * i + 1] = unorm8(y - k.cb_g[cb] - k.cr_g[cr]);
    out[4 * i + 2] = unorm8(y + k.cb_b[cb]);
    out[4 * i + 3] = 255;
  }
}

void resample_rows(const Axes& a, const Nv12View& s, std::uint32_t cw, std::uint32_t from,
                   std::uint32_t to, std::uint32_t width, std::uint8_t* luma, std::uint8_t* chroma,
                   std::uint8_t* rgba) {
  // With colour asked for, the planes' rows are worked in a row of scratch each.
  std::vector<std::uint8_t> row_y(rgba ? width : 0), row_c(rgba ? std::size_t(width) * 2 : 0);
  for (std::uint32_t r = from; r < to; ++r) {
    std::uint8_t* out = rgba ? row_y.data() : luma + std::size_t(r) * width;
    std::uint8_t* cout = rgba ? row_c.data() : chroma + std::size_t(r) * width * 2;
    const Tap ty = a.y[r];
    const std::uint8_t* top = s.luma.data() + std::size_t(ty.first) * s.width;
    const std::uint8_t* bottom = s.luma.data() + std::size_t(ty.second) * s.width;
    for (std::uint32_t c = 0; c < width; ++c) {
      const Tap tx = a.x[c];
      const std::int32_t t = lerp8(top[tx.first], top[tx.second], tx.weight);
      const std::int32_t b = lerp8(bottom[tx.first], bottom[tx.second], tx.weight);
      out[c] = std::uint8_t(lerp8(t, b, ty.weight));
    }
    const Tap cy = a.cy[r];
    const std::uint8_t* ctop = s.chroma.data() + std::size_t(cy.first) * cw * 2;
    const std::uint8_t* cbottom = s.chroma.data() + std::size_t(cy.second) * cw * 2;
    for (std::uint32_t c = 0; c < width; ++c) {
      const Tap tx = a.cx[c];
      for (int k = 0; k < 2; ++k) {
        const std::int32_t t = lerp8(ctop[tx.first * 2 + k], ctop[tx.second * 2 + k], tx.weight);
        const std::int32_t b =
            lerp8(cbottom[tx.first * 2 + k], cbottom[tx.second * 2 + k], tx.weight);
        cout[c * 2 + k] = std::uint8_t(lerp8(t, b, cy.weight));
      }
    }
    if (rgba) colour_row(out, cout, width, rgba + std::size_t(r) * width * 4);
  }
}

// One pixel's weights along one axis, over a run of texels from `first` on.
struct Spread {
  std::int32_t first = 0;
  std::vector<float> w;
  void add(std::int32_t at, float weight) {
    if (w.empty()) {
      first = at;
    } else if (at < first) {
      w.insert(w.begin(), std::size_t(first - at), 0.0f);
      first = at;
    }
    if (std::size_t(at - first) >= w.size()) w.resize(std::size_t(at - first) + 1, 0.0f);
    w[std::size_t(at - first)] += weight;
  }
};

// One halving of the blur's from `from` pixels to `to` (or, `two`, two at once): each pixel
// reads the picture linearly at its middle, or at one texel either side of it, the edges
// clamped.
std::vector<Spread> halving(std::uint32_t from, std::uint32_t to, bool two) {
  std::vector<Spread> out(to);
  const std::int32_t last = std::int32_t(from) - 1;
  for (std::uint32_t o = 0; o < to; ++o) {
    const double middle = (double(o) + 0.5) * double(from) / double(to);
    for (int k = 0; k < (two ? 2 : 1); ++k) {
      const double at = two ? 2.0 * k - 1 : 0;
      const double t = middle + at - 0.5, whole = std::floor(t);
      const auto i = std::int32_t(whole);
      const float f = float(t - whole), share = two ? 0.5f : 1.0f;
      out[o].add(std::clamp(i, 0, last), (1 - f) * share);
      out[o].add(std::clamp(i + 1, 0, last), f * share);
    }
  }
  return out;
}

// `outer` read through `inner`: each of its weights spread over that pixel's own reads.
std::vector<Spread> compose(const std::vector<Spread>& outer, const std::vector<Spread>& inner) {
  std::vector<Spread> out(outer.size());
  for (std::size_t o = 0; o < outer.size(); ++o)
    for (std::size_t k = 0; k < outer[o].w.size(); ++k) {
      const Spread& in = inner[std::size_t(outer[o].first) + k];
      for (std::size_t j = 0; j < in.w.size(); ++j)
        out[o].add(in.first + std::int32_t(j), outer[o].w[k] * in.w[j]);
    }
  return out;
}

// The weights of `count` drawn pixels in each pixel the blur's halvings make of them.
std::vector<Spread> halved_weights(std::uint32_t count, int halvings) {
  std::vector<Spread> weights(count);
  for (std::uint32_t i = 0; i < count; ++i) weights[i].add(std::int32_t(i), 1);
  const auto half = [](std::uint32_t v) { return v > 1 ? v / 2 : 1u; };
  for (int done = 0; done < halvings;) {
    const bool two = halvings - done >= 2;
    const std::uint32_t to = two ? half(half(count)) : half(count);
    weights = compose(halving(count, to, two), weights);
    count = to;
    done += two ? 2 : 1;
  }
  return weights;
}

// The layer shader's BT.709 limited-range conversion from code values, each colour clamped.
struct Colour {
  static constexpr float kY = 1.0f / 219.0f, kC = 1.0f / 224.0f;
  template <class V>
  static void of(V y, V cb, V cr, V& r, V& g, V& b) {
    const V lo = V{} + 0.0f, hi = V{} + 1.0f;
    y = (y - 16.0f) * kY;
    cb = (cb - 128.0f) * kC;
    cr = (cr - 128.0f) * kC;
    r = y + 1.5748f * cr;
    g = y - 0.1873f * cb - 0.4681f * cr;
    b = y + 1.8556f * cb;
    r = r < lo ? lo : r > hi ? hi : r;
    g = g < lo ? lo : g > hi ? hi : g;
    b = b < lo ? lo : b > hi ? hi : b;
  }
};

using F4 = float __attribute__((vector_size(16)));

inline F4 load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store4(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

using I4 = std::int32_t __attribute__((vector_size(16)));
using U16x4 = std::uint16_t __attribute__((vector_size(8)));

// Eight bytes as four pairs: the first and the second byte of each pair.
inline void pairs4(const std::uint8_t* p, F4& first, F4& second) {
  U16x4 w;
  std::memcpy(&w, p, sizeof w);
  const I4 words = __builtin_convertvector(w, I4);
  first = __builtin_convertvector(words & 0xff, F4);
  second = __builtin_convertvector(words >> 8, F4);
}

#if defined(__SSE2__)
// The same resampling, eight luma and four chroma pixels at a time, to the same bytes. Each
// pixel's two taps along a row are a pair of neighbouring texels, read at once: the first and
// a weight w for the second, or, both clamped to the last texel, the pair before it and all of
// its second (w = 256: a + ((b - a) * 256 + 128 >> 8) is b).
struct PairTaps {
  std::vector<std::int32_t> at;  // the pair's first byte in its row
  std::vector<std::int16_t> w;   // (-w, w) a pixel, for a multiply-add
  // Each group of pixels (eight luma, four chroma) whose pairs all lie in the sixteen bytes
  // from the group's first byte (else -1: read pair by pair), and the shuffle that takes them.
  struct Take {
    alignas(16) std::uint8_t bytes[16];
  };
  std::vector<std::int32_t> group_at;
  std::vector<Take> group_take;
};

PairTaps pair_taps(const std::vector<Tap>& taps, std::int32_t bytes_per_texel,
                   std::uint32_t per_group) {
  PairTaps p;
  p.at.resize(taps.size());
  p.w.resize(taps.size() * 2);
  for (std::size_t i = 0; i < taps.size(); ++i) {
    const Tap t = taps[i];
    std::int32_t first = t.first, weight = t.weight;
    if (t.second != t.first + 1) weight = t.first == 0 ? 0 : (first = t.first - 1, 256);
    p.at[i] = first * bytes_per_texel;
    p.w[2 * i] = std::int16_t(-weight);
    p.w[2 * i + 1] = std::int16_t(weight);
  }
  const std::int32_t bytes = 2 * bytes_per_texel;  // a pair's
  for (std::size_t g = 0; g + per_group <= taps.size(); g += per_group) {
    PairTaps::Take take{};
    bool fits = true;
    for (std::uint32_t k = 0; k < per_group && fits; ++k) {
      const std::int32_t off = p.at[g + k] - p.at[g];
      fits = off >= 0 && off + bytes <= 16;
      for (std::int32_t j = 0; j < bytes && fits; ++j)
        take.bytes[k * std::uint32_t(bytes) + std::uint32_t(j)] = std::uint8_t(off + j);
    }
    p.group_at.push_back(fits ? p.at[g] : -1);
    p.group_take.push_back(take);
  }
  return p;
}

inline std::uint16_t load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline std::int32_t load32(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// `lerp8` of four pixels whose (a, b) are the 16-bit halves of each 32-bit lane, by (-w, w).
inline __m128i lerp_pairs(__m128i ab, __m128i weights) {
  const __m128i a = _mm_and_si128(ab, _mm_set1_epi32(0xffff));
  return _mm_add_epi32(
      a, _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ab, weights), _mm_set1_epi32(128)), 8));
}
// The same between two rows' values (0 to 255 in each lane).
inline __m128i lerp_rows(__m128i top, __m128i bottom, __m128i weights) {
  return lerp_pairs(_mm_or_si128(top, _mm_slli_epi32(bottom, 16)), weights);
}
inline __m128i row_weights(std::int32_t w) {
  return _mm_set1_epi32(std::int32_t(std::uint32_t(std::uint16_t(-w)) | std::uint32_t(w) << 16));
}

// The pairs of a group, in one read where the group's sixteen bytes lie in the row.
__attribute__((target("ssse3"))) inline __m128i group_read(
    const PairTaps& x, std::uint32_t group, const std::uint8_t* row, std::uint32_t row_bytes,
    __m128i (*one_by_one)(const std::int32_t*, const std::uint8_t*), std::uint32_t first) {
  const std::int32_t at = x.group_at[group];
  if (at >= 0 && std::uint32_t(at) + 16 <= row_bytes)
    return _mm_shuffle_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)),
        _mm_load_si128(reinterpret_cast<const __m128i*>(x.group_take[group].bytes)));
  return one_by_one(x.at.data() + first, row);
}

__m128i luma_pairs(const std::int32_t* at, const std::uint8_t* row) {
  return _mm_setr_epi16(short(load16(row + at[0])), short(load16(row + at[1])),
                        short(load16(row + at[2])), short(load16(row + at[3])),
                        short(load16(row + at[4])), short(load16(row + at[5])),
                        short(load16(row + at[6])), short(load16(row + at[7])));
}

__m128i chroma_pairs(const std::int32_t* at, const std::uint8_t* row) {
  return _mm_setr_epi32(load32(row + at[0]), load32(row + at[1]), load32(row + at[2]),
                        load32(row + at[3]));
}

// Eight pixels from `c` on (one group), into `out + c`.
__attribute__((target("ssse3"))) inline void luma_group(const PairTaps& x, const std::uint8_t* top,
                                                        const std::uint8_t* bottom, __m128i wv,
                                                        std::uint32_t c, std::uint32_t row_bytes,
                                                        std::uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i t = group_read(x, c / 8, top, row_bytes, luma_pairs, c);
  const __m128i b = group_read(x, c / 8, bottom, row_bytes, luma_pairs, c);
  const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x.w.data() + 2 * c));
  const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x.w.data() + 2 * c + 8));
  const __m128i t0 = lerp_pairs(_mm_unpacklo_epi8(t, zero), w0);
  const __m128i t1 = lerp_pairs(_mm_unpackhi_epi8(t, zero), w1);
  const __m128i b0 = lerp_pairs(_mm_unpacklo_epi8(b, zero), w0);
  const __m128i b1 = lerp_pairs(_mm_unpackhi_epi8(b, zero), w1);
  const __m128i v = _mm_packs_epi32(lerp_rows(t0, b0, wv), lerp_rows(t1, b1, wv));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(v, v));
}

// The pixels from `c` on that are left over from whole groups.
inline void luma_tail(const PairTaps& x, const std::uint8_t* top, const std::uint8_t* bottom,
                      std::int32_t wy, std::uint32_t c, std::uint32_t width, std::uint8_t* out) {
  for (; c < width; ++c) {
    const std::int32_t k = x.at[c], w = x.w[2 * c + 1];
    const std::int32_t t = lerp8(top[k], top[k + 1], w), b = lerp8(bottom[k], bottom[k + 1], w);
    out[c] = std::uint8_t(lerp8(t, b, wy));
  }
}

__attribute__((target("ssse3"))) void luma_row_pairs(const PairTaps& x, const std::uint8_t* top,
                                                     const std::uint8_t* bottom, std::int32_t wy,
                                                     std::uint32_t width, std::uint32_t row_bytes,
                                                     std::uint8_t* out) {
  const __m128i wv = row_weights(wy);
  std::uint32_t c = 0;
  for (; c + 8 <= width; c += 8) luma_group(x, top, bottom, wv, c, row_bytes, out);
  luma_tail(x, top, bottom, wy, c, width, out);
}

// Two pixels' bytes (Cb Cr Cb' Cr') each as the lanes (Cb, Cb') (Cr, Cr').
__attribute__((target("ssse3"))) inline __m128i split_chroma(__m128i bytes) {
  const __m128i words = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(words, _MM_SHUFFLE(3, 1, 2, 0)),
                             _MM_SHUFFLE(3, 1, 2, 0));
}

// Interleaved Cb Cr: each pixel reads two texels (four bytes) of each row. Four pixels from
// `c` on (one group), into `out + 2 * c`.
__attribute__((target("ssse3"))) inline void chroma_group(const PairTaps& x,
                                                          const std::uint8_t* top,
                                                          const std::uint8_t* bottom, __m128i wv,
                                                          std::uint32_t c, std::uint32_t row_bytes,
                                                          std::uint8_t* out) {
  const __m128i t = group_read(x, c / 4, top, row_bytes, chroma_pairs, c);
  const __m128i b = group_read(x, c / 4, bottom, row_bytes, chroma_pairs, c);
  // Each pixel's weights for both of its channels.
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x.w.data() + 2 * c));
  const __m128i w01 = _mm_unpacklo_epi32(w, w), w23 = _mm_unpackhi_epi32(w, w);
  const __m128i t0 = lerp_pairs(split_chroma(t), w01),
                t1 = lerp_pairs(split_chroma(_mm_srli_si128(t, 8)), w23);
  const __m128i b0 = lerp_pairs(split_chroma(b), w01),
                b1 = lerp_pairs(split_chroma(_mm_srli_si128(b, 8)), w23);
  const __m128i v = _mm_packs_epi32(lerp_rows(t0, b0, wv), lerp_rows(t1, b1, wv));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * c), _mm_packus_epi16(v, v));
}

inline void chroma_tail(const PairTaps& x, const std::uint8_t* top, const std::uint8_t* bottom,
                        std::int32_t wy, std::uint32_t c, std::uint32_t width, std::uint8_t* out) {
  for (; c < width; ++c) {
    const std::int32_t k = x.at[c], w = x.w[2 * c + 1];
    for (int ch = 0; ch < 2; ++ch) {
      const std::int32_t t = lerp8(top[k + ch], top[k + 2 + ch], w);
      const std::int32_t b = lerp8(bottom[k + ch], bottom[k + 2 + ch], w);
      out[2 * c + ch] = std::uint8_t(lerp8(t, b, wy));
    }
  }
}

__attribute__((target("ssse3"))) void chroma_row_pairs(const PairTaps& x, const std::uint8_t* top,
                                                       const std::uint8_t* bottom, std::int32_t wy,
                                                       std::uint32_t width, std::uint32_t row_bytes,
                                                       std::uint8_t* out) {
  const __m128i wv = row_weights(wy);
  std::uint32_t c = 0;
  for (; c + 4 <= width; c += 4) chroma_group(x, top, bottom, wv, c, row_bytes, out);
  chroma_tail(x, top, bottom, wy, c, width, out);
}

// The same two rows, two groups at a time where AVX2 is there: each 128-bit lane works one
// group as the SSE road does, so the bytes are the same.
__attribute__((target("avx2"))) inline __m256i lerp_pairs(__m256i ab, __m256i weights) {
  const __m256i a = _mm256_and_si256(ab, _mm256_set1_epi32(0xffff));
  return _mm256_add_epi32(
      a, _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(ab, weights), _mm256_set1_epi32(128)),
                           8));
}
__attribute__((target("avx2"))) inline __m256i lerp_rows(__m256i top, __m256i bottom,
                                                         __m256i weights) {
  return lerp_pairs(_mm256_or_si256(top, _mm256_slli_epi32(bottom, 16)), weights);
}

// Groups `group` and `group + 1` (of `per_group` pixels) in the low and high lanes.
__attribute__((target("avx2"))) inline __m256i two_groups(
    const PairTaps& x, std::uint32_t group, const std::uint8_t* row, std::uint32_t row_bytes,
    __m128i (*one_by_one)(const std::int32_t*, const std::uint8_t*), std::uint32_t first,
    std::uint32_t per_group) {
  const std::int32_t a0 = x.group_at[group], a1 = x.group_at[group + 1];
  if (a0 >= 0 && a1 >= 0 && std::uint32_t(a0) + 16 <= row_bytes &&
      std::uint32_t(a1) + 16 <= row_bytes) {
    const __m256i bytes = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + a0))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + a1)), 1);
    return _mm256_shuffle_epi8(
        bytes, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.group_take[group].bytes)));
  }
  return _mm256_set_m128i(group_read(x, group + 1, row, row_bytes, one_by_one, first + per_group),
                          group_read(x, group, row, row_bytes, one_by_one, first));
}

// Each lane's first eight bytes, side by side.
__attribute__((target("avx2"))) inline __m128i low_halves(__m256i v) {
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0)));
}

__attribute__((target("avx2"))) void luma_row_wide(const PairTaps& x, const std::uint8_t* top,
                                                   const std::uint8_t* bottom, std::int32_t wy,
                                                   std::uint32_t width, std::uint32_t row_bytes,
                                                   std::uint8_t* out) {
  const __m256i wv = _mm256_broadcastsi128_si256(row_weights(wy)), zero = _mm256_setzero_si256();
  std::uint32_t c = 0;
  for (; c + 16 <= width; c += 16) {
    const __m256i t = two_groups(x, c / 8, top, row_bytes, luma_pairs, c, 8);
    const __m256i b = two_groups(x, c / 8, bottom, row_bytes, luma_pairs, c, 8);
    // Pixels c to c + 7 and c + 8 to c + 15: the lanes' low and high halves' weights.
    const __m256i wa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.w.data() + 2 * c));
    const __m256i wb =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.w.data() + 2 * c + 16));
    const __m256i w0 = _mm256_permute2x128_si256(wa, wb, 0x20),
                  w1 = _mm256_permute2x128_si256(wa, wb, 0x31);
    const __m256i t0 = lerp_pairs(_mm256_unpacklo_epi8(t, zero), w0);
    const __m256i t1 = lerp_pairs(_mm256_unpackhi_epi8(t, zero), w1);
    const __m256i b0 = lerp_pairs(_mm256_unpacklo_epi8(b, zero), w0);
    const __m256i b1 = lerp_pairs(_mm256_unpackhi_epi8(b, zero), w1);
    const __m256i v = _mm256_packs_epi32(lerp_rows(t0, b0, wv), lerp_rows(t1, b1, wv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), low_halves(_mm256_packus_epi16(v, v)));
  }
  const __m128i wv4 = row_weights(wy);
  for (; c + 8 <= width; c += 8) luma_group(x, top, bottom, wv4, c, row_bytes, out);
  luma_tail(x, top, bottom, wy, c, width, out);
}

__attribute__((target("avx2"))) inline __m256i split_chroma(__m256i bytes) {
  const __m256i words = _mm256_unpacklo_epi8(bytes, _mm256_setzero_si256());
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(words, _MM_SHUFFLE(3, 1, 2, 0)),
                                _MM_SHUFFLE(3, 1, 2, 0));
}

__attribute__((target("avx2"))) void chroma_row_wide(const PairTaps& x, const std::uint8_t* top,
                                                     const std::uint8_t* bottom, std::int32_t wy,
                                                     std::uint32_t width, std::uint32_t row_bytes,
                                                     std::uint8_t* out) {
  const __m256i wv = _mm256_broadcastsi128_si256(row_weights(wy));
  std::uint32_t c = 0;
  for (; c + 8 <= width; c += 8) {
    const __m256i t = two_groups(x, c / 4, top, row_bytes, chroma_pairs, c, 4);
    const __m256i b = two_groups(x, c / 4, bottom, row_bytes, chroma_pairs, c, 4);
    // Pixels c to c + 3 in the low lane, c + 4 to c + 7 in the high one.
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x.w.data() + 2 * c));
    const __m256i w01 = _mm256_unpacklo_epi32(w, w), w23 = _mm256_unpackhi_epi32(w, w);
    const __m256i t0 = lerp_pairs(split_chroma(t), w01),
                  t1 = lerp_pairs(split_chroma(_mm256_srli_si256(t, 8)), w23);
    const __m256i b0 = lerp_pairs(split_chroma(b), w01),
                  b1 = lerp_pairs(split_chroma(_mm256_srli_si256(b, 8)), w23);
    const __m256i v = _mm256_packs_epi32(lerp_rows(t0, b0, wv), lerp_rows(t1, b1, wv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * c),
                     low_halves(_mm256_packus_epi16(v, v)));
  }
  const __m128i wv4 = row_weights(wy);
  for (; c + 4 <= width; c += 4) chroma_group(x, top, bottom, wv4, c, row_bytes, out);
  chroma_tail(x, top, bottom, wy, c, width, out);
}

// The layer shader's conversion's two steps by code value: luma's, and either chroma's, as
// `Bt709` takes them.
struct Bt709Steps {
  float y[256], c[256];
  Bt709Steps() {
    for (int v = 0; v < 256; ++v) {
      const float t = float(v) / 255.0f;
      y[v] = (t - 16.0f / 255.0f) * 255.0f / 219.0f;
      c[v] = (t - 128.0f / 255.0f) * 255.0f / 224.0f;
    }
  }
};
const Bt709Steps& bt709_steps() {
  static const Bt709Steps k;
  return k;
}

// `colour_row`'s float steps four pixels at a time, without its branches.
void colour_row4(const std::uint8_t* luma, const std::uint8_t* chroma, std::uint32_t width,
                 std::uint8_t* out) {
  const Bt709Steps& k = bt709_steps();
  const F4 zero{}, one = zero + 1.0f;
  const auto unit = [&](F4 v) {
    v = v < zero ? zero : v;
    v = v > one ? one : v;
    return __builtin_convertvector(v * 255.0f + 0.5f, I4);
  };
  std::uint32_t i = 0;
  for (; i + 4 <= width; i += 4) {
    const std::uint8_t* c = chroma + 2 * i;
    const F4 y{k.y[luma[i]], k.y[luma[i + 1]], k.y[luma[i + 2]], k.y[luma[i + 3]]};
    const F4 b{k.c[c[0]], k.c[c[2]], k.c[c[4]], k.c[c[6]]};
    const F4 r{k.c[c[1]], k.c[c[3]], k.c[c[5]], k.c[c[7]]};
    const I4 px = unit(y + 1.5748f * r) | unit(y - 0.1873f * b - 0.4681f * r) << 8 |
                  unit(y + 1.8556f * b) << 16 | std::int32_t(0xff000000u);
    std::memcpy(out + 4 * i, &px, sizeof px);
  }
  colour_row(luma + i, chroma + 2 * i, width - i, out + 4 * i);
}

// A colour clamped to [0, 1] as a code value, as `colour_row4` makes it.
__attribute__((target("avx2"))) inline __m256i unit(__m256 v) {
  v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
  return _mm256_cvttps_epi32(
      _mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// The same eight pixels at a time where AVX2 is there: the same float steps in the same order
// (a product and a sum apart, never fused), so the same bytes. The steps are read one by one:
// on some processors that is faster than AVX2's gathers.
__attribute__((target("avx2"))) void colour_row_wide(const std::uint8_t* luma,
                                                     const std::uint8_t* chroma,
                                                     std::uint32_t width, std::uint8_t* out) {
  const Bt709Steps& k = bt709_steps();
  std::uint32_t i = 0;
  for (; i + 8 <= width; i += 8) {
    const std::uint8_t *l = luma + i, *c = chroma + 2 * i;
    const __m256 y = _mm256_setr_ps(k.y[l[0]], k.y[l[1]], k.y[l[2]], k.y[l[3]], k.y[l[4]],
                                    k.y[l[5]], k.y[l[6]], k.y[l[7]]);
    const __m256 b = _mm256_setr_ps(k.c[c[0]], k.c[c[2]], k.c[c[4]], k.c[c[6]], k.c[c[8]],
                                    k.c[c[10]], k.c[c[12]], k.c[c[14]]);
    const __m256 r = _mm256_setr_ps(k.c[c[1]], k.c[c[3]], k.c[c[5]], k.c[c[7]], k.c[c[9]],
                                    k.c[c[11]], k.c[c[13]], k.c[c[15]]);
    const __m256i red = unit(_mm256_add_ps(y, _mm256_mul_ps(_mm256_set1_ps(1.5748f), r)));
    const __m256i green =
        unit(_mm256_sub_ps(_mm256_sub_ps(y, _mm256_mul_ps(_mm256_set1_ps(0.1873f), b)),
                           _mm256_mul_ps(_mm256_set1_ps(0.4681f), r)));
    const __m256i blue = unit(_mm256_add_ps(y, _mm256_mul_ps(_mm256_set1_ps(1.8556f), b)));
    const __m256i px = _mm256_or_si256(
        _mm256_or_si256(red, _mm256_slli_epi32(green, 8)),
        _mm256_or_si256(_mm256_slli_epi32(blue, 16), _mm256_set1_epi32(std::int32_t(0xff000000u))));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), px);
  }
  colour_row4(luma + i, chroma + 2 * i, width - i, out + 4 * i);
}

__attribute__((target("ssse3"))) void resample_rows_pairs(const Axes& a, const Nv12View& s,
                                                          std::uint32_t cw, std::uint32_t from,
                                                          std::uint32_t to, std::uint32_t width,
                                                          std::uint8_t* luma, std::uint8_t* chroma,
                                                          std::uint8_t* rgba, bool wide) {
  const PairTaps px = pair_taps(a.x, 1, 8), pc = pair_taps(a.cx, 2, 4);
  std::vector<std::uint8_t> row_y(rgba ? width : 0), row_c(rgba ? std::size_t(width) * 2 : 0);
  const auto luma_row = wide ? luma_row_wide : luma_row_pairs;
  const auto chroma_row = wide ? chroma_row_wide : chroma_row_pairs;
  const auto colour = wide ? colour_row_wide : colour_row4;
  for (std::uint32_t r = from; r < to; ++r) {
    std::uint8_t* out = rgba ? row_y.data() : luma + std::size_t(r) * width;
    std::uint8_t* cout = rgba ? row_c.data() : chroma + std::size_t(r) * width * 2;
    const Tap ty = a.y[r], cy = a.cy[r];
    luma_row(px, s.luma.data() + std::size_t(ty.first) * s.width,
             s.luma.data() + std::size_t(ty.second) * s.width, ty.weight, width, s.width, out);
    chroma_row(pc, s.chroma.data() + std::size_t(cy.first) * cw * 2,
               s.chroma.data() + std::size_t(cy.second) * cw * 2, cy.weight, width, cw * 2, cout);
    if (rgba) colour(out, cout, width, rgba + std::size_t(r) * width * 4);
  }
}
#endif

// One drawn row's colours, each clamped, weighed by `w` into `sum` (red, green, blue rows of
// the drawn width): the layer shader's colours of the sampler's reads of the planes, worked in
// single floats, not rounded to 8 bits.
struct DrawnRows {
  const Axes& a;
  const Nv12View& s;
  std::uint32_t cw;
  // The footage is at the frame's size: each luma texel read as it is, and each chroma texel
  // a quarter and three quarters of its neighbours across.
  bool same_size = false;
  std::vector<float> cb, cr, y_even, y_odd;
  std::vector<float> y, cbx, crx;

  DrawnRows(const Axes& axes, const Nv12View& source, std::uint32_t chroma_width)
      : a(axes), s(source), cw(chroma_width) {
    const std::size_t width = a.x.size();
    same_size = s.width == width;
    for (std::size_t c = 0; c < width && same_size; ++c) {
      const auto j = std::int32_t(c / 2), last = std::int32_t(cw) - 1;
      const Tap want = c % 2 == 0 ? Tap{std::clamp(j - 1, 0, last), std::min(j, last), 192}
                                  : Tap{std::min(j, last), std::min(j + 1, last), 64};
      const Tap have = a.cx[c];
      same_size = a.x[c].first == std::int32_t(c) && a.x[c].weight == 0 &&
                  have.first == want.first && have.second == want.second &&
                  have.weight == want.weight;
    }
    const std::size_t pairs = (width + 1) / 2;
    cb.resize(pairs + 2 + 4);
    cr.resize(pairs + 2 + 4);
    y_even.resize(pairs + 4);
    y_odd.resize(pairs + 4);
    y.resize(width);
    cbx.resize(width);
    crx.resize(width);
    for (auto& side : split)
      for (auto& ch : side) ch.resize(pairs + 4);
  }

  // The two chroma rows blended down, split by channel, the edge texels repeated one past
  // each side (and a few more, so four at a time can be read past the end).
  void chroma_down(std::uint32_t r) {
    const Tap ty = a.cy[r];
    const std::uint8_t* t = s.chroma.data() + std::size_t(ty.first) * cw * 2;
    const std::uint8_t* b = s.chroma.data() + std::size_t(ty.second) * cw * 2;
    const float w = float(ty.weight) / 256.0f;
    std::size_t j = 0;
    for (; j + 4 <= cw; j += 4) {
      F4 tb, tr, bb, br;
      pairs4(t + 2 * j, tb, tr);
      pairs4(b + 2 * j, bb, br);
      store4(&cb[j + 1], tb + (bb - tb) * w);
      store4(&cr[j + 1], tr + (br - tr) * w);
    }
    for (; j < cw; ++j) {
      cb[j + 1] = float(t[2 * j]) + float(b[2 * j] - t[2 * j]) * w;
      cr[j + 1] = float(t[2 * j + 1]) + float(b[2 * j + 1] - t[2 * j + 1]) * w;
    }
    cb[0] = cb[1];
    cr[0] = cr[1];
    for (std::size_t j = cw + 1; j < cb.size(); ++j) {
      cb[j] = cb[cw];
      cr[j] = cr[cw];
    }
  }

  // The sums of the even and odd pixels apart, while the rows at the frame's size are weighed
  // in; put together by `take`.
  std::vector<float> split[2][3];
  bool split_sums = false;

  // The sums so far put into `sum`.
  void take(std::vector<float> (&sum)[3]) const {
    if (!split_sums) return;
    for (std::size_t ch = 0; ch < 3; ++ch) {
      float* to = sum[ch].data();
      const float *e = split[0][ch].data(), *o = split[1][ch].data();
      const std::size_t width = sum[ch].size();
      for (std::size_t j = 0; 2 * j + 1 < width; ++j) {
        to[2 * j] = e[j];
        to[2 * j + 1] = o[j];
      }
      if (width % 2) to[width - 1] = e[width / 2];
    }
  }
  void clear(std::vector<float> (&sum)[3]) {
    for (std::size_t ch = 0; ch < 3; ++ch) {
      std::fill(sum[ch].begin(), sum[ch].end(), 0.0f);
      for (auto& side : split) std::fill(side[ch].begin(), side[ch].end(), 0.0f);
    }
    split_sums = false;
  }

  void add(std::uint32_t r, float w, std::vector<float> (&sum)[3]) {
    const std::size_t width = a.x.size();
    const Tap ty = a.y[r];
    const std::uint8_t* top = s.luma.data() + std::size_t(ty.first) * s.width;
    const std::uint8_t* bottom = s.luma.data() + std::size_t(ty.second) * s.width;
    const float wy = float(ty.weight) / 256.0f;
    chroma_down(r);
    if (same_size) {
      // Even and odd pixels apart, four of each at a time: pixel 2j reads chroma texels j - 1
      // and j (a quarter, three quarters), pixel 2j + 1 texels j and j + 1.
      const std::size_t pairs = (width + 1) / 2;
      std::size_t j = 0;
      for (; 2 * (j + 4) <= width; j += 4) {
        F4 e, o;
        pairs4(top + 2 * j, e, o);
        if (ty.weight != 0) {
          F4 be, bo;
          pairs4(bottom + 2 * j, be, bo);
          e += (be - e) * wy;
          o += (bo - o) * wy;
        }
        store4(&y_even[j], e);
        store4(&y_odd[j], o);
      }
      for (; j < pairs; ++j) {
        const std::size_t e = std::min(2 * j, width - 1), o = std::min(2 * j + 1, width - 1);
        y_even[j] = float(top[e]) + float(bottom[e] - top[e]) * wy;
        y_odd[j] = float(top[o]) + float(bottom[o] - top[o]) * wy;
      }
      for (std::size_t j = 0; j < pairs; j += 4) {
        F4 cb0 = load4(&cb[j]), cb1 = load4(&cb[j + 1]), cb2 = load4(&cb[j + 2]);
        F4 cr0 = load4(&cr[j]), cr1 = load4(&cr[j + 1]), cr2 = load4(&cr[j + 2]);
        F4 rgb[2][3];
        Colour::of(load4(&y_even[j]), 0.25f * cb0 + 0.75f * cb1, 0.25f * cr0 + 0.75f * cr1,
                   rgb[0][0], rgb[0][1], rgb[0][2]);
        Colour::of(load4(&y_odd[j]), 0.75f * cb1 + 0.25f * cb2, 0.75f * cr1 + 0.25f * cr2,
                   rgb[1][0], rgb[1][1], rgb[1][2]);
        for (int side = 0; side < 2; ++side)
          for (int ch = 0; ch < 3; ++ch) {
            float* to = &split[side][ch][j];
            store4(to, load4(to) + w * rgb[side][ch]);
          }
      }
      split_sums = true;
      return;
    }
    for (std::size_t c = 0; c < width; ++c) {
      const Tap tx = a.x[c];
      const float wx = float(tx.weight) / 256.0f;
      const float t = float(top[tx.first]) + float(top[tx.second] - top[tx.first]) * wx;
      const float b = float(bottom[tx.first]) + float(bottom[tx.second] - bottom[tx.first]) * wx;
      y[c] = t + (b - t) * wy;
      const Tap cx = a.cx[c];
      const float wc = float(cx.weight) / 256.0f;
      cbx[c] = cb[std::size_t(cx.first) + 1] +
               (cb[std::size_t(cx.second) + 1] - cb[std::size_t(cx.first) + 1]) * wc;
      crx[c] = cr[std::size_t(cx.first) + 1] +
               (cr[std::size_t(cx.second) + 1] - cr[std::size_t(cx.first) + 1]) * wc;
    }
    for (std::size_t c = 0; c < width; ++c) {
      float r = 0, g = 0, b = 0;
      Colour::of(y[c], cbx[c], crx[c], r, g, b);
      sum[0][c] += w * r;
      sum[1][c] += w * g;
      sum[2][c] += w * b;
    }
  }
};

// Output rows [from, to): each drawn row under a row weighed into it, then across.
void shrunk_rows(const Axes& a, const std::vector<Spread>& across, const std::vector<Spread>& down,
                 const Nv12View& s, std::uint32_t cw, std::uint32_t from, std::uint32_t to,
                 std::uint8_t* rgba) {
  const std::size_t width = a.x.size();
  DrawnRows rows(a, s, cw);
  std::vector<float> sum[3];
  for (auto& v : sum) v.resize(width);
  for (std::uint32_t r = from; r < to; ++r) {
    rows.clear(sum);
    for (std::size_t k = 0; k < down[r].w.size(); ++k)
      rows.add(std::uint32_t(down[r].first) + std::uint32_t(k), down[r].w[k], sum);
    rows.take(sum);
    std::uint8_t* out = rgba + std::size_t(r) * across.size() * 4;
    for (std::size_t c = 0; c < across.size(); ++c) {
      for (std::size_t ch = 0; ch < 3; ++ch) {
        float v = 0;
        for (std::size_t j = 0; j < across[c].w.size(); ++j)
          v += across[c].w[j] * sum[ch][std::size_t(across[c].first) + j];
        out[4 * c + ch] = unorm8(v);
      }
      out[4 * c + 3] = 255;
    }
  }
}

}  // namespace

std::optional<CopyBox> copy_box(const draw_list::Camera& c, std::uint32_t out_width,
                                std::uint32_t out_height, std::uint32_t source_width,
                                std::uint32_t source_height) {
  const bool upright =
      c.look.x == 0 && c.look.z == 0 && c.look.w == 0 && (std::lround(c.out.w) & 3) == 0;
  const bool square = c.out.z <= 0 && zero(c.corners);
  const bool clean_edge = c.cut.y <= 0 && c.cut.z <= 0.25f && c.matte_top.x <= 0;
  const bool straight_source = c.stab.x == 0 && c.stab.z == 0 && c.key_amt.w <= 0;
  if (!upright || !square || !clean_edge || !straight_source) return std::nullopt;
  if (!(c.look.y >= 0 && c.look.y <= 1)) return std::nullopt;
  const float w = float(out_width), h = float(out_height);
  const float drawn_w = c.frame.z * w, drawn_h = c.frame.w * h;
  if (!(drawn_w > 0 && drawn_h > 0 && c.view.z > 0 && c.view.w > 0)) return std::nullopt;
  // At or below the source's own size: a larger draw would show the sampler's blend between
  // texels, which the fetch cannot give.
  if (drawn_w > c.view.z * float(source_width) * 1.0001f ||
      drawn_h > c.view.w * float(source_height) * 1.0001f)
    return std::nullopt;
  const float left = (c.frame.x - c.frame.z + 1) * w / 2;
  const float top = (1 - c.frame.y - c.frame.w) * h / 2;
  if (!std::isfinite(left) || !std::isfinite(top)) return std::nullopt;
  const float x0 = std::clamp(std::floor(left), 0.0f, w),
              x1 = std::clamp(std::ceil(left + drawn_w), 0.0f, w);
  const float y0 = std::clamp(std::floor(top), 0.0f, h),
              y1 = std::clamp(std::ceil(top + drawn_h), 0.0f, h);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return CopyBox{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0),
                 std::uint32_t(y1 - y0)};
}

std::optional<CopyBox> covered_pixels(const draw_list::Camera& c, std::uint32_t out_width,
                                      std::uint32_t out_height) {
  const float w = float(out_width), h = float(out_height);
  const float left = (c.frame.x - c.frame.z + 1) * w / 2, right = left + c.frame.z * w;
  const float top = (1 - c.frame.y - c.frame.w) * h / 2, bottom = top + c.frame.w * h;
  // Pixel p is covered when its centre p + 0.5 lies in [edge, far edge).
  const auto first = [](float edge, float size) {
    return std::clamp(std::ceil(edge - 0.5f), 0.0f, size);
  };
  const float x0 = first(left, w), x1 = first(right, w), y0 = first(top, h), y1 = first(bottom, h);
  if (!(x1 > x0 && y1 > y0)) return std::nullopt;
  return CopyBox{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0),
                 std::uint32_t(y1 - y0)};
}

bool plain_colour(const draw_list::Camera& c) {
  return c.look.y == 1 && zero(c.grade) && c.tone.x == 0 && c.fx.w == 0 && c.fx.x <= 0;
}

namespace {

// The texels each pixel of `box` reads of a source of source_width x source_height.
Axes axes_of(const draw_list::Camera& c, std::uint32_t out_width, std::uint32_t out_height,
             const CopyBox& box, std::uint32_t source_width, std::uint32_t source_height) {
  const float w = float(out_width), h = float(out_height);
  const float drawn_w = c.frame.z * w, drawn_h = c.frame.w * h;
  const float left = (c.frame.x - c.frame.z + 1) * w / 2;
  const float top = (1 - c.frame.y - c.frame.w) * h / 2;
  const std::uint32_t cw = std::max(source_width / 2, 1u), ch = std::max(source_height / 2, 1u);
  return {taps(box.width, box.x, left, drawn_w, c.view.x, c.view.z, source_width),
          taps(box.height, box.y, top, drawn_h, c.view.y, c.view.w, source_height),
          taps(box.width, box.x, left, drawn_w, c.view.x, c.view.z, cw),
          taps(box.height, box.y, top, drawn_h, c.view.y, c.view.w, ch)};
}

// Pixel i on its own texel, and its chroma from its block and the next one over: the left
// pixel of a block leans on the block before it, the right one on the block after.
bool own_texels(const std::vector<Tap>& luma, const std::vector<Tap>& chroma) {
  const std::int32_t last = std::int32_t(chroma.size() / 2) - 1;
  for (std::size_t i = 0; i < luma.size(); ++i) {
    const std::int32_t k = std::int32_t(i / 2);
    const Tap want = i % 2 ? Tap{k, std::min(k + 1, last), 64} : Tap{std::max(k - 1, 0), k, 192};
    const Tap c = chroma[i];
    if (luma[i].first != std::int32_t(i) || luma[i].weight != 0 || c.first != want.first ||
        c.second != want.second || c.weight != want.weight)
      return false;
  }
  return true;
}

// The sampler's step from a to b by w / 256 for bytes: lerp8's a + ((b - a) w + 128 >> 8),
// which is (a (256 - w) + b w + 128) >> 8 and so never leaves 16 bits.
using U8x8 = std::uint8_t __attribute__((vector_size(8)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));

inline U16x8 widen8(const std::uint8_t* p) {
  U8x8 v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, U16x8);
}
inline void narrow8(std::uint8_t* p, U16x8 v) {
  const U8x8 b = __builtin_convertvector(v, U8x8);
  std::memcpy(p, &b, sizeof b);
}

#if defined(__SSE2__)
// The steps of a quarter and of three quarters are (3a + b + 2) >> 2 and (a + 3b + 2) >> 2,
// which bytes give exactly without widening: the floor of the mean of a and b, then its mean
// with the near one rounded up. The mean of four, (a + b + c + d + 2) >> 2, is the rounded-up
// mean of the two floors, plus one where both pairs and the two floors' sum are odd.
__attribute__((target("avx2"))) inline __m256i floor_mean(__m256i a, __m256i b) {
  return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
                         _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}
// A quarter of the way from `near` to `far`.
__attribute__((target("avx2"))) inline __m256i quarter_step(__m256i near, __m256i far) {
  return _mm256_avg_epu8(floor_mean(near, far), near);
}
__attribute__((target("avx2"))) inline __m256i mean_of_four(__m256i a, __m256i b, __m256i c,
                                                            __m256i d) {
  const __m256i x = floor_mean(a, b), y = floor_mean(c, d);
  const __m256i odd =
      _mm256_and_si256(_mm256_and_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d)),
                       _mm256_andnot_si256(_mm256_xor_si256(x, y), _mm256_set1_epi8(1)));
  return _mm256_add_epi8(_mm256_avg_epu8(x, y), odd);
}
__attribute__((target("avx2"))) inline __m256i bytes32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// `step_bytes` by a quarter (of `near` towards `far`), 32 bytes at a time; answers how many it
// did.
__attribute__((target("avx2"))) std::size_t quarter_steps_wide(const std::uint8_t* near,
                                                               const std::uint8_t* far,
                                                               std::uint8_t* out, std::size_t n) {
  std::size_t k = 0;
  for (; k + 32 <= n; k += 32)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                        quarter_step(bytes32(near + k), bytes32(far + k)));
  return k;
}

// `OwnGridChroma::means` 32 bytes at a time, from the rows above, at and below the block's
// read at each block's left and right pixel; answers how many bytes it did.
__attribute__((target("avx2"))) std::size_t means_wide(
    const std::uint8_t* la, const std::uint8_t* ra, const std::uint8_t* lb, const std::uint8_t* rb,
    const std::uint8_t* ld, const std::uint8_t* rd, std::uint8_t* out, std::size_t n) {
  std::size_t k = 0;
  for (; k + 32 <= n; k += 32) {
    const __m256i b_l = bytes32(lb + k), b_r = bytes32(rb + k);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + k),
        mean_of_four(quarter_step(b_l, bytes32(la + k)), quarter_step(b_r, bytes32(ra + k)),
                     quarter_step(b_l, bytes32(ld + k)), quarter_step(b_r, bytes32(rd + k))));
  }
  return k;
}

bool wide_steps(ResampleRoad road) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && road == ResampleRoad::fastest;
}
#else
bool wide_steps(ResampleRoad) { return false; }
#endif

// out[k] = step(a[k], b[k], w) for n bytes.
void step_bytes(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, std::uint8_t* out,
                std::size_t n, bool wide) {
  const auto wa = std::uint16_t(256 - w);
  std::size_t k = 0;
#if defined(__SSE2__)
  if (wide && (w == 64 || w == 192))
    k = w == 64 ? quarter_steps_wide(a, b, out, n) : quarter_steps_wide(b, a, out, n);
#endif
  for (; k + 8 <= n; k += 8) narrow8(out + k, (widen8(a + k) * wa + widen8(b + k) * w + 128) >> 8);
  for (; k < n; ++k) out[k] = std::uint8_t((a[k] * wa + b[k] * w + 128) >> 8);
}

// A row of Cb Cr pairs read at each block's left pixel (leaning on the pair before) and its
// right one (on the pair after), edges clamped.
void across(const std::uint8_t* row, std::size_t n, std::uint8_t* left, std::uint8_t* right,
            bool wide) {
  if (n < 4) {
    std::memcpy(left, row, n);
    std::memcpy(right, row, n);
    return;
  }
  left[0] = row[0];
  left[1] = row[1];
  step_bytes(row, row + 2, 192, left + 2, n - 2, wide);
  step_bytes(row, row + 2, 64, right, n - 2, wide);
  right[n - 2] = row[n - 2];
  right[n - 1] = row[n - 1];
}

}  // namespace

void FootageCopy::make_drawn_planes() {
  if (!std::exchange(on_grid, false)) return;
  read_planes();
  drawn_luma.assign(luma.begin(), luma.end());
  own_grid_chroma(chroma, width, height, drawn_chroma);
}

bool on_own_grid(const draw_list::Camera& c, std::uint32_t out_width, std::uint32_t out_height,
                 std::uint32_t source_width, std::uint32_t source_height) {
  if (source_width != out_width || source_height != out_height || out_width < 2 || out_height < 2 ||
      out_width % 2 || out_height % 2)
    return false;
  // Every frame of a still placement asks again: the last answer is kept with everything it was
  // worked out from (the placement and view bit for bit, and the sizes).
  struct Asked {
    draw_list::Vec4 frame, view;
    std::uint32_t width, height;
    bool operator==(const Asked& o) const {
      return std::memcmp(&frame, &o.frame, sizeof frame) == 0 &&
             std::memcmp(&view, &o.view, sizeof view) == 0 && width == o.width &&
             height == o.height;
    }
  };
  thread_local std::optional<std::pair<Asked, bool>> last;
  const Asked asked{c.frame, c.view, out_width, out_height};
  if (last && last->first == asked) return last->second;
  const Axes a = axes_of(c, out_width, out_height, CopyBox{0, 0, out_width, out_height},
                         source_width, source_height);
  const bool on_grid = own_texels(a.x, a.cx) && own_texels(a.y, a.cy);
  last.emplace(asked, on_grid);
  return on_grid;
}

OwnGridChroma::OwnGridChroma(const std::uint8_t* half, std::uint32_t cw, std::uint32_t ch,
                             ResampleRoad road)
    : half_(half), cw_(std::max(cw, 1u)), ch_(std::max(ch, 1u)), wide_(wide_steps(road)) {}

const OwnGridChroma::Across& OwnGridChroma::across(std::uint32_t row) {
  Across& a = rows_[row % 3];
  if (a.row == row) return a;
  const std::size_t n = std::size_t(cw_) * 2;
  a.left.resize(n);
  a.right.resize(n);
  compositor::across(half_ + std::size_t(row) * n, n, a.left.data(), a.right.data(), wide_);
  a.row = row;
  return a;
}

void OwnGridChroma::means(std::uint32_t j, std::uint8_t* out) {
  // The rows above, at and below the block's: rows j - 1, j, j + 1 are apart in `rows_`.
  const Across& up = across(j > 0 ? j - 1 : 0);
  const Across& at = across(j);
  const Across& down = across(std::min(j + 1, ch_ - 1));
  const std::uint8_t *la = up.left.data(), *ra = up.right.data(), *lb = at.left.data(),
                     *rb = at.right.data(), *ld = down.left.data(), *rd = down.right.data();
  const std::size_t n = std::size_t(cw_) * 2;
  std::size_t k = 0;
#if defined(__SSE2__)
  if (wide_) k = means_wide(la, ra, lb, rb, ld, rd, out, n);
#endif
  for (; k + 8 <= n; k += 8) {
    const U16x8 b_l = widen8(lb + k), b_r = widen8(rb + k);
    const U16x8 tl = (widen8(la + k) * 64 + b_l * 192 + 128) >> 8;
    const U16x8 tr = (widen8(ra + k) * 64 + b_r * 192 + 128) >> 8;
    const U16x8 bl = (b_l * 192 + widen8(ld + k) * 64 + 128) >> 8;
    const U16x8 br = (b_r * 192 + widen8(rd + k) * 64 + 128) >> 8;
    narrow8(out + k, (tl + tr + bl + br + 2) >> 2);
  }
  for (; k < n; ++k) {
    const int tl = (la[k] * 64 + lb[k] * 192 + 128) >> 8,
              tr = (ra[k] * 64 + rb[k] * 192 + 128) >> 8;
    const int bl = (lb[k] * 192 + ld[k] * 64 + 128) >> 8,
              br = (rb[k] * 192 + rd[k] * 64 + 128) >> 8;
    out[k] = std::uint8_t((tl + tr + bl + br + 2) >> 2);
  }
}

void OwnGridChroma::pixels(std::uint32_t j, std::uint32_t from, std::uint32_t to) {
  to = std::min(to, cw_);
  from = std::min(from, to);
  const std::size_t n = std::size_t(to - from) * 2, at_byte = std::size_t(from) * 2;
  for (auto* v : {&tl, &tr, &bl, &br}) v->resize(n);
  const Across& up = across(j > 0 ? j - 1 : 0);
  const Across& at = across(j);
  const Across& down = across(std::min(j + 1, ch_ - 1));
  step_bytes(up.left.data() + at_byte, at.left.data() + at_byte, 192, tl.data(), n, wide_);
  step_bytes(up.right.data() + at_byte, at.right.data() + at_byte, 192, tr.data(), n, wide_);
  step_bytes(at.left.data() + at_byte, down.left.data() + at_byte, 64, bl.data(), n, wide_);
  step_bytes(at.right.data() + at_byte, down.right.data() + at_byte, 64, br.data(), n, wide_);
}

void own_grid_chroma(std::span<const std::uint8_t> half, std::uint32_t width, std::uint32_t height,
                     std::vector<std::uint8_t>& chroma, ResampleRoad road) {
  const std::uint32_t cw = width / 2, ch = height / 2;
  chroma.resize(std::size_t(width) * height * 2);
  if (half.size() < std::size_t(cw) * ch * 2) return;
  by_rows(ch, std::size_t(width) * height, [&](std::uint32_t from, std::uint32_t to) {
    OwnGridChroma rows(half.data(), cw, ch, road);
    for (std::uint32_t j = from; j < to; ++j) {
      rows.pixels(j, 0, cw);
      std::uint8_t* top = chroma.data() + std::size_t(2 * j) * width * 2;
      std::uint8_t* bottom = top + std::size_t(width) * 2;
      for (std::uint32_t i = 0; i < cw; ++i)
        for (std::uint32_t c = 0; c < 2; ++c) {
          top[4 * i + c] = rows.tl[2 * i + c];
          top[4 * i + 2 + c] = rows.tr[2 * i + c];
          bottom[4 * i + c] = rows.bl[2 * i + c];
          bottom[4 * i + 2 + c] = rows.br[2 * i + c];
        }
    }
  });
}

void resample_to_box(const draw_list::Camera& c, std::uint32_t out_width, std::uint32_t out_height,
                     const CopyBox& box, const Nv12View& s, std::vector<std::uint8_t>& luma,
                     std::vector<std::uint8_t>& chroma, std::vector<std::uint8_t>* rgba,
                     ResampleRoad road) {
  const std::uint32_t cw = std::max(s.width / 2, 1u);
  const Axes a = axes_of(c, out_width, out_height, box, s.width, s.height);
  const std::size_t pixels = std::size_t(box.width) * box.height;
  if (rgba) {
    rgba->resize(pixels * 4);
  } else {
    luma.resize(pixels);
    chroma.resize(pixels * 2);
  }
  std::uint8_t* out_rgba = rgba ? rgba->data() : nullptr;
  // Pairs of texels need rows of two or more. Read in pairs, a pixel costs about a quarter of
  // its cost read texel by texel: rows are shared out from four times as many pixels.
#if defined(__SSE2__)
  const bool pairs = road != ResampleRoad::one_by_one && s.width >= 2 && cw >= 2 &&
                     __builtin_cpu_supports("ssse3");
  const bool wide = pairs && road == ResampleRoad::fastest && __builtin_cpu_supports("avx2");
#else
  const bool pairs = false;
#endif
  by_rows(box.height, pairs ? pixels / 4 : pixels, [&](std::uint32_t from, std::uint32_t to) {
#if defined(__SSE2__)
    if (pairs)
      return resample_rows_pairs(a, s, cw, from, to, box.width, luma.data(), chroma.data(),
                                 out_rgba, wide);
#endif
    resample_rows(a, s, cw, from, to, box.width, luma.data(), chroma.data(), out_rgba);
  });
}

void colour_rows(const std::uint8_t* luma, const std::uint8_t* chroma, std::uint32_t width,
                 std::uint32_t rows, std::uint8_t* rgba) {
#if defined(__SSE2__)
  static const auto colour = __builtin_cpu_supports("avx2") ? colour_row_wide : colour_row4;
#else
  const auto colour = colour_row;
#endif
  for (std::uint32_t r = 0; r < rows; ++r)
    colour(luma + std::size_t(r) * width, chroma + std::size_t(r) * width * 2, width,
           rgba + std::size_t(r) * width * 4);
}

void colour_planes(std::span<const std::uint8_t> luma, std::span<const std::uint8_t> chroma,
                   std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& rgba) {
  const std::size_t pixels = std::size_t(width) * height;
  rgba.resize(pixels * 4);
  if (luma.size() < pixels || chroma.size() < pixels * 2) return;
  by_rows(height, pixels / 4, [&](std::uint32_t from, std::uint32_t to) {
    colour_rows(luma.data() + std::size_t(from) * width,
                chroma.data() + std::size_t(from) * width * 2, width, to - from,
                rgba.data() + std::size_t(from) * width * 4);
  });
}

Shrunk shrink_to_halvings(const draw_list::Camera& c, std::uint32_t out_width,
                          std::uint32_t out_height, const Nv12View& s, int halvings,
                          std::vector<std::uint8_t>& rgba) {
  const float w = float(out_width), h = float(out_height);
  const float drawn_w = c.frame.z * w, drawn_h = c.frame.w * h;
  const float left = (c.frame.x - c.frame.z + 1) * w / 2;
  const float top = (1 - c.frame.y - c.frame.w) * h / 2;
  const std::uint32_t cw = std::max(s.width / 2, 1u), ch = std::max(s.height / 2, 1u);
  const Axes a{taps(out_width, 0, left, drawn_w, c.view.x, c.view.z, s.width),
               taps(out_height, 0, top, drawn_h, c.view.y, c.view.w, s.height),
               taps(out_width, 0, left, drawn_w, c.view.x, c.view.z, cw),
               taps(out_height, 0, top, drawn_h, c.view.y, c.view.w, ch)};
  const std::vector<Spread> across = halved_weights(out_width, halvings);
  const std::vector<Spread> down = halved_weights(out_height, halvings);
  const Shrunk size{std::uint32_t(across.size()), std::uint32_t(down.size())};
  rgba.resize(std::size_t(size.width) * size.height * 4);
  by_rows(size.height, std::size_t(out_width) * out_height,
          [&](std::uint32_t from, std::uint32_t to) {
            shrunk_rows(a, across, down, s, cw, from, to, rgba.data());
          });
  return size;
}

}  // namespace qm_engine::compositor
