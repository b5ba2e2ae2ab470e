#include "qm/engine/compositor/planes.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "compositor/footage_copy.hpp"
#include "qm/engine/gpu/context.hpp"

namespace qm_engine::compositor {

namespace {

MaskTexture mask_texture(gpu::Device& device, gpu::BindGroupLayout layout, std::uint32_t width,
                         std::uint32_t height, const char* label) {
  MaskTexture m;
  m.width = std::max(width, 1u);
  m.height = std::max(height, 1u);
  m.texture = {&device, device.create_texture({.label = label,
                                               .width = m.width,
                                               .height = m.height,
                                               .format = gpu::TextureFormat::R8Unorm,
                                               .usage = gpu::texture_usage::CopyDst |
                                                        gpu::texture_usage::TextureBinding})};
  m.view = {&device, device.create_view(m.texture.get())};
  m.bind_group = {&device, device.create_bind_group({label, layout, {{0, m.view.get()}}})};
  return m;
}

}  // namespace

MaskTexture layer_mask_texture(gpu::Device& device, gpu::BindGroupLayout layout,
                               std::uint32_t width, std::uint32_t height) {
  return mask_texture(device, layout, width, height, "layer masks");
}

MaskTexture color_layer_mask_texture(gpu::Device& device, gpu::BindGroupLayout layout,
                                     std::uint32_t width, std::uint32_t height) {
  return mask_texture(device, layout, width, height, "color layer masks");
}

MatteBinding matte_bind_group(gpu::Device& device, gpu::BindGroupLayout layout,
                              gpu::Texture texture) {
  MatteBinding m;
  m.view = {&device, device.create_view(texture)};
  m.bind_group = {&device, device.create_bind_group({"matte", layout, {{0, m.view.get()}}})};
  return m;
}

std::expected<void, std::string> read_plane(gpu::Device& device, const ReadablePlane& plane,
                                            std::vector<std::uint8_t>& out,
                                            gpu::SubmissionIndex submission) {
  auto mapped = device.map_read(plane.buffer, submission, gpu::kReadbackWaitMs);
  if (!mapped) return std::unexpected(mapped.error());
  const std::size_t row = std::size_t(plane.width) * plane.bytes_per_pixel;
  if (plane.rows > 0 && row > 0 &&
      std::size_t(plane.rows - 1) * plane.stride + row > mapped->size()) {
    device.unmap(plane.buffer);
    return std::unexpected(std::string("plane is larger than its readback buffer"));
  }
  out.assign(row * plane.rows, 0);
  for (std::uint32_t r = 0; r < plane.rows && row > 0; ++r)
    std::memcpy(out.data() + r * row, mapped->data() + std::size_t(r) * plane.stride, row);
  device.unmap(plane.buffer);
  return {};
}

std::expected<void, std::string> read_plane_pair(gpu::Device& device, const ReadablePlane& plane,
                                                 std::vector<std::uint8_t>& first,
                                                 std::vector<std::uint8_t>& second,
                                                 gpu::SubmissionIndex submission) {
  if (plane.bytes_per_pixel != 2)
    return std::unexpected(std::string("only a plane of two bytes a pixel splits in two"));
  auto mapped = device.map_read(plane.buffer, submission, gpu::kReadbackWaitMs);
  if (!mapped) return std::unexpected(mapped.error());
  const std::size_t row = std::size_t(plane.width) * 2;
  if (plane.rows > 0 && row > 0 &&
      std::size_t(plane.rows - 1) * plane.stride + row > mapped->size()) {
    device.unmap(plane.buffer);
    return std::unexpected(std::string("plane is larger than its readback buffer"));
  }
  const std::size_t count = std::size_t(plane.width) * plane.rows;
  first.resize(count);
  second.resize(count);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(mapped->data());
  for (std::uint32_t r = 0; r < plane.rows; ++r) {
    const std::uint8_t* in = bytes + std::size_t(r) * plane.stride;
    std::uint8_t* a = first.data() + std::size_t(r) * plane.width;
    std::uint8_t* b = second.data() + std::size_t(r) * plane.width;
    for (std::uint32_t x = 0; x < plane.width; ++x) {
      a[x] = in[2 * x];
      b[x] = in[2 * x + 1];
    }
  }
  device.unmap(plane.buffer);
  return {};
}

namespace {

// BT.709 limited range in 16-bit fixed point, from bytes: luma = 16 + (0.2126 R + 0.7152 G +
// 0.0722 B) x 219 / 255; chroma = 128 + (B - luma') / 1.8556 x 224 / 255 (and R over 1.5748),
// luma' being the full-range luma.
constexpr double kLumaScale = 219.0 / 255.0 * 65536.0;
constexpr double kCbScale = 224.0 / 255.0 / 1.8556 * 65536.0;
constexpr double kCrScale = 224.0 / 255.0 / 1.5748 * 65536.0;
constexpr std::int32_t fixed(double x) {
  return static_cast<std::int32_t>(x < 0 ? x - 0.5 : x + 0.5);
}
constexpr std::int32_t kYr = fixed(0.2126 * kLumaScale), kYg = fixed(0.7152 * kLumaScale),
                       kYb = fixed(0.0722 * kLumaScale);
constexpr std::int32_t kCbR = fixed(-0.2126 * kCbScale), kCbG = fixed(-0.7152 * kCbScale),
                       kCbB = fixed(0.9278 * kCbScale);
constexpr std::int32_t kCrR = fixed(0.7874 * kCrScale), kCrG = fixed(-0.7152 * kCrScale),
                       kCrB = fixed(-0.0722 * kCrScale);

std::uint8_t clamp_byte(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

std::uint8_t cb_of(std::int32_t r, std::int32_t g, std::int32_t b) {
  return clamp_byte((kCbR * r + kCbG * g + kCbB * b + (128 << 18) + (1 << 17)) >> 18);
}
std::uint8_t cr_of(std::int32_t r, std::int32_t g, std::int32_t b) {
  return clamp_byte((kCrR * r + kCrG * g + kCrB * b + (128 << 18) + (1 << 17)) >> 18);
}

#if defined(__SSE2__)
// Every factor fits a signed 16-bit multiply but green's luma weight, which is even: green goes
// in twice at half its weight.
static_assert(kYr <= 32767 && kYb <= 32767 && kYg % 2 == 0 && kYg / 2 <= 32767);
static_assert(kCbR >= -32768 && kCbG >= -32768 && kCbB <= 32767 && kCrR <= 32767 &&
              kCrG >= -32768 && kCrB >= -32768);

// The products of each 32-bit pair summed: [a0 + a1, a2 + a3, b0 + b1, b2 + b3].
inline __m128i pair_sums(__m128i a, __m128i b) {
  const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// The luma of four pixels (16 bytes of RGBA) as 32-bit values, the same as the scalar road.
inline __m128i luma4(__m128i px) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_setr_epi16(kYr, kYg / 2, kYb, kYg / 2, kYr, kYg / 2, kYb, kYg / 2);
  const auto products = [&](__m128i h) {  // r g b a -> r g b g
    h = _mm_shufflelo_epi16(h, _MM_SHUFFLE(1, 2, 1, 0));
    return _mm_madd_epi16(_mm_shufflehi_epi16(h, _MM_SHUFFLE(1, 2, 1, 0)), w);
  };
  const __m128i sums =
      pair_sums(products(_mm_unpacklo_epi8(px, zero)), products(_mm_unpackhi_epi8(px, zero)));
  return _mm_srli_epi32(_mm_add_epi32(sums, _mm_set1_epi32((16 << 16) + (1 << 15))), 16);
}

// Cb Cr of two blocks (two pixels of each of two rows each) as 32-bit values, in output order.
inline __m128i chroma2(__m128i top, __m128i bottom) {
  const __m128i zero = _mm_setzero_si128();
  const auto block = [](__m128i t, __m128i b) {  // the low half: one block's R G B sums
    const __m128i s = _mm_add_epi16(t, b);
    return _mm_add_epi16(s, _mm_srli_si128(s, 8));
  };
  const __m128i sums =
      _mm_unpacklo_epi64(block(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero)),
                         block(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero)));
  const __m128i cb = _mm_madd_epi16(sums, _mm_setr_epi16(kCbR, kCbG, kCbB, 0, kCbR, kCbG, kCbB, 0));
  const __m128i cr = _mm_madd_epi16(sums, _mm_setr_epi16(kCrR, kCrG, kCrB, 0, kCrR, kCrG, kCrB, 0));
  const __m128i v =
      _mm_srai_epi32(_mm_add_epi32(pair_sums(cb, cr), _mm_set1_epi32((128 << 18) + (1 << 17))), 18);
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0));  // cb0 cr0 cb1 cr1
}

// The same twice over where AVX2 is there: each 128-bit lane works as the SSE2 road does, so
// the bytes are the same.
__attribute__((target("avx2"))) inline __m256i pair_sums(__m256i a, __m256i b) {
  const __m256 fa = _mm256_castsi256_ps(a), fb = _mm256_castsi256_ps(b);
  return _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                          _mm256_castps_si256(_mm256_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

__attribute__((target("avx2"))) inline __m256i luma_products(__m256i h) {  // r g b a -> r g b g
  const __m256i w = _mm256_setr_epi16(kYr, kYg / 2, kYb, kYg / 2, kYr, kYg / 2, kYb, kYg / 2, kYr,
                                      kYg / 2, kYb, kYg / 2, kYr, kYg / 2, kYb, kYg / 2);
  h = _mm256_shufflelo_epi16(h, _MM_SHUFFLE(1, 2, 1, 0));
  return _mm256_madd_epi16(_mm256_shufflehi_epi16(h, _MM_SHUFFLE(1, 2, 1, 0)), w);
}

// Eight pixels' luma (32 bytes of RGBA), in 32-bit lanes: pixels 0 to 3 low, 4 to 7 high.
__attribute__((target("avx2"))) inline __m256i luma8(const std::uint8_t* in) {
  const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)),
                zero = _mm256_setzero_si256();
  const __m256i sums = pair_sums(luma_products(_mm256_unpacklo_epi8(px, zero)),
                                 luma_products(_mm256_unpackhi_epi8(px, zero)));
  return _mm256_srli_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32((16 << 16) + (1 << 15))), 16);
}

// One block's R G B sums in each lane's low half.
__attribute__((target("avx2"))) inline __m256i block_sums(__m256i t, __m256i b) {
  const __m256i s = _mm256_add_epi16(t, b);
  return _mm256_add_epi16(s, _mm256_srli_si256(s, 8));
}

// Cb Cr of four blocks (eight pixels of each of two rows), in output order: blocks 0 and 1
// low, 2 and 3 high; the sums of their weighted colours, before the offset and the shift.
__attribute__((target("avx2"))) inline __m256i chroma4_sums(const std::uint8_t* top,
                                                            const std::uint8_t* bottom) {
  const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom)),
                zero = _mm256_setzero_si256();
  const __m256i sums = _mm256_unpacklo_epi64(
      block_sums(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero)),
      block_sums(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero)));
  const __m256i cb =
      _mm256_madd_epi16(sums, _mm256_setr_epi16(kCbR, kCbG, kCbB, 0, kCbR, kCbG, kCbB, 0, kCbR,
                                                kCbG, kCbB, 0, kCbR, kCbG, kCbB, 0));
  const __m256i cr =
      _mm256_madd_epi16(sums, _mm256_setr_epi16(kCrR, kCrG, kCrB, 0, kCrR, kCrG, kCrB, 0, kCrR,
                                                kCrG, kCrB, 0, kCrR, kCrG, kCrB, 0));
  return _mm256_shuffle_epi32(pair_sums(cb, cr), _MM_SHUFFLE(3, 1, 2, 0));
}

// The same rounded to code values.
__attribute__((target("avx2"))) inline __m256i chroma4(const std::uint8_t* top,
                                                       const std::uint8_t* bottom) {
  return _mm256_srai_epi32(
      _mm256_add_epi32(chroma4_sums(top, bottom), _mm256_set1_epi32((128 << 18) + (1 << 17))), 18);
}

// Four sets of eight values packed to bytes in order, from lanes that packing leaves apart.
__attribute__((target("avx2"))) inline __m256i bytes_in_order(__m256i a, __m256i b, __m256i c,
                                                              __m256i d) {
  const __m256i v = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
  return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Thirty-two pixels' luma at a time; answers how many pixels it did.
__attribute__((target("avx2"))) std::uint32_t luma_row_wide(const std::uint8_t* in,
                                                            std::uint8_t* out,
                                                            std::uint32_t width) {
  std::uint32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const std::uint8_t* p = in + 4 * x;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        bytes_in_order(luma8(p), luma8(p + 32), luma8(p + 64), luma8(p + 96)));
  }
  return x;
}

// Sixteen blocks at a time; answers how many blocks it did.
__attribute__((target("avx2"))) std::uint32_t chroma_row_wide(const std::uint8_t* top,
                                                              const std::uint8_t* bottom,
                                                              std::uint8_t* out,
                                                              std::uint32_t pairs) {
  std::uint32_t i = 0;
  for (; i + 16 <= pairs; i += 16) {
    const std::size_t a = std::size_t(8) * i;
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + 2 * i),
        bytes_in_order(chroma4(top + a, bottom + a), chroma4(top + a + 32, bottom + a + 32),
                       chroma4(top + a + 64, bottom + a + 64),
                       chroma4(top + a + 96, bottom + a + 96)));
  }
  return i;
}

bool wide() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}
#endif

void luma_row(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width) {
  std::uint32_t x = 0;
#if defined(__SSE2__)
  if (wide()) x = luma_row_wide(in, out, width);
  for (; x + 16 <= width; x += 16) {
    const auto four = [&](std::uint32_t k) {
      return luma4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * (x + k))));
    };
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + x),
        _mm_packus_epi16(_mm_packs_epi32(four(0), four(4)), _mm_packs_epi32(four(8), four(12))));
  }
#endif
  for (; x < width; ++x) {
    const std::int32_t v = kYr * in[4 * x] + kYg * in[4 * x + 1] + kYb * in[4 * x + 2];
    out[x] = static_cast<std::uint8_t>((v + (16 << 16) + (1 << 15)) >> 16);
  }
}

// `pairs` blocks of two pixels of two rows, each row holding at least 2 x `pairs` pixels.
void chroma_row(const std::uint8_t* top, const std::uint8_t* bottom, std::uint8_t* out,
                std::uint32_t pairs) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  if (wide()) i = chroma_row_wide(top, bottom, out, pairs);
  for (; i + 8 <= pairs; i += 8) {
    const auto two = [&](std::uint32_t k) {
      return chroma2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 8 * (i + k))),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 8 * (i + k))));
    };
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out + 2 * i),
        _mm_packus_epi16(_mm_packs_epi32(two(0), two(2)), _mm_packs_epi32(two(4), two(6))));
  }
#endif
  for (; i < pairs; ++i) {
    const std::size_t a = std::size_t(8) * i, b = a + 4;
    const std::int32_t r = top[a] + top[b] + bottom[a] + bottom[b];
    const std::int32_t g = top[a + 1] + top[b + 1] + bottom[a + 1] + bottom[b + 1];
    const std::int32_t bl = top[a + 2] + top[b + 2] + bottom[a + 2] + bottom[b + 2];
    out[2 * i] = cb_of(r, g, bl);
    out[2 * i + 1] = cr_of(r, g, bl);
  }
}

}  // namespace

void pack_nv12_rows(const std::uint8_t* rgba, std::size_t stride, std::uint32_t width,
                    std::uint32_t height, std::vector<std::uint8_t>& luma,
                    std::vector<std::uint8_t>& chroma) {
  luma.resize(std::size_t(width) * height);
  chroma.resize(std::size_t(std::max(width / 2, 1u)) * std::max(height / 2, 1u) * 2);
  pack_nv12_area({rgba, stride}, width, height, {0, 0, width, height}, luma.data(), chroma.data());
}

void pack_nv12_area(PlaneRows rgba, std::uint32_t width, std::uint32_t height, PlaneArea area,
                    std::uint8_t* luma, std::uint8_t* chroma) {
  const auto x1 = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(area.x) + area.width, width));
  const auto y1 =
      std::uint32_t(std::min<std::uint64_t>(std::uint64_t(area.y) + area.height, height));
  if (area.x >= x1 || area.y >= y1) return;
  // Pixel (x, y) of the picture, at or right and below the rows' first.
  const auto at = [&](std::uint32_t x, std::uint32_t y) {
    return rgba.first + std::size_t(y - rgba.top) * rgba.stride + std::size_t(x - rgba.left) * 4;
  };
  for (std::uint32_t y = area.y; y < y1; ++y)
    luma_row(at(area.x, y), luma + std::size_t(y) * width + area.x, x1 - area.x);
  const std::uint32_t cw = std::max(width / 2, 1u), ch = std::max(height / 2, 1u);
  // The blocks the area touches: a block on its edge is packed whole.
  const std::uint32_t i0 = std::min(area.x / 2, cw - 1), i1 = std::min((x1 + 1) / 2, cw);
  const std::uint32_t j0 = std::min(area.y / 2, ch - 1), j1 = std::min((y1 + 1) / 2, ch);
  for (std::uint32_t j = j0; j < j1; ++j) {
    // A picture one row high or one pixel wide repeats its edge into the block.
    const std::uint32_t top = std::min(2 * j, height - 1), bottom = std::min(2 * j + 1, height - 1);
    std::uint8_t* out = chroma + std::size_t(j) * cw * 2;
    if (width >= 2) {
      chroma_row(at(2 * i0, top), at(2 * i0, bottom), out + std::size_t(i0) * 2, i1 - i0);
      continue;
    }
    const std::uint8_t *t = at(0, top), *b = at(0, bottom);
    const std::int32_t r = 2 * (t[0] + b[0]), g = 2 * (t[1] + b[1]), bl = 2 * (t[2] + b[2]);
    out[0] = cb_of(r, g, bl);
    out[1] = cr_of(r, g, bl);
  }
}

void covered_spans(PlaneRows rgba, std::uint32_t width, std::uint32_t height,
                   std::vector<PlaneSpan>& spans) {
  spans.assign(height / 2, {});
  const auto clear = [&](std::uint32_t x, std::uint32_t y) {
    std::uint32_t v = 0;
    std::memcpy(&v, rgba.first + std::size_t(y) * rgba.stride + std::size_t(x) * 4, 4);
    return v == 0;
  };
  for (std::uint32_t j = 0; j < height / 2; ++j) {
    std::uint32_t x0 = width, x1 = 0;
    for (std::uint32_t y = 2 * j; y < 2 * j + 2; ++y) {
      std::uint32_t a = 0;
      while (a < std::min(x0, width) && clear(a, y)) ++a;
      x0 = std::min(x0, a);
      std::uint32_t b = width;
      while (b > std::max(x1, a) && clear(b - 1, y)) --b;
      x1 = std::max(x1, b);
    }
    if (x1 > x0) spans[j] = {x0 & ~1u, std::min((x1 + 1) & ~1u, width)};
  }
}

namespace {

// The blocks of a block row the layers cover, in whole blocks.
PlaneSpan span_of(std::span<const PlaneSpan> spans, std::uint32_t j, std::uint32_t width) {
  return j < spans.size() && spans[j].x1 > spans[j].x0
             ? PlaneSpan{spans[j].x0 & ~1u, std::min(spans[j].x1, width)}
             : PlaneSpan{0, 0};
}

// Luma of the layers over the footage's: theirs plus the footage's times one less their alpha
// (as a fraction of 65536: 257 / 65535 of each step).
std::uint8_t luma_over(const std::uint8_t* p, std::int32_t footage) {
  const std::int32_t a = p[3];
  return clamp_byte(
      (kYr * p[0] + kYg * p[1] + kYb * p[2] + (16 * a + (255 - a) * footage) * 257 + (1 << 15)) >>
      16);
}

// Two rows of luma: the footage's, the layers' laid over it in the span.
#if defined(__SSE2__)
// `luma_over` of eight pixels, in 32-bit lanes in order.
__attribute__((target("avx2"))) inline __m256i luma_over8(const std::uint8_t* layers,
                                                          const std::uint8_t* footage) {
  const __m256i alpha =
      _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(layers)), 24);
  const __m256i under =
      _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(footage)));
  // Both factors are below 256, so the low 16 bits of each lane hold the whole product.
  const __m256i mixed =
      _mm256_add_epi32(_mm256_slli_epi32(alpha, 4),
                       _mm256_mullo_epi16(_mm256_sub_epi32(_mm256_set1_epi32(255), alpha), under));
  const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layers)),
                zero = _mm256_setzero_si256();
  const __m256i colour = pair_sums(luma_products(_mm256_unpacklo_epi8(px, zero)),
                                   luma_products(_mm256_unpackhi_epi8(px, zero)));
  return _mm256_srli_epi32(
      _mm256_add_epi32(
          _mm256_add_epi32(colour, _mm256_add_epi32(_mm256_slli_epi32(mixed, 8), mixed)),
          _mm256_set1_epi32(1 << 15)),
      16);
}

// `luma_over` of pixels [x, x1) of a row, thirty-two at a time; answers where it stopped.
__attribute__((target("avx2"))) std::uint32_t luma_over_wide(const std::uint8_t* row,
                                                             const std::uint8_t* footage,
                                                             std::uint8_t* out, std::uint32_t x,
                                                             std::uint32_t x1) {
  for (; x + 32 <= x1; x += 32) {
    const std::uint8_t* p = row + std::size_t(x) * 4;
    const std::uint8_t* f = footage + x;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        bytes_in_order(luma_over8(p, f), luma_over8(p + 32, f + 8),
                                       luma_over8(p + 64, f + 16), luma_over8(p + 96, f + 24)));
  }
  return x;
}

// For four blocks, the footage's chroma under each row's two pixels as 16-bit pairs (left
// pixel's, right pixel's) of Cb, then of Cr, block by block, times one less the layers' alpha
// over each: the footage's part of each block's Cb Cr sums, in `chroma4_sums`' order.
__attribute__((target("avx2"))) inline __m256i under_row4(const std::uint8_t* layers,
                                                          __m128i pairs) {
  const __m256i alpha =
      _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(layers)), 24);
  const __m256i clear = _mm256_sub_epi32(_mm256_set1_epi32(255), alpha);
  const __m256i two = _mm256_packs_epi32(clear, clear);  // each block's pair of 16-bit values
  const __m256i chroma = _mm256_sub_epi16(_mm256_cvtepu8_epi16(pairs), _mm256_set1_epi16(128));
  return _mm256_madd_epi16(_mm256_unpacklo_epi32(two, two), chroma);
}

// `chroma_over` of four blocks, in output order; `top` and `bottom` are the pairs `under_row4`
// takes for each row.
__attribute__((target("avx2"))) inline __m256i chroma_over4(const std::uint8_t* top_layers,
                                                            const std::uint8_t* bottom_layers,
                                                            __m128i top, __m128i bottom) {
  const __m256i under =
      _mm256_add_epi32(under_row4(top_layers, top), under_row4(bottom_layers, bottom));
  const __m256i sums = _mm256_add_epi32(chroma4_sums(top_layers, bottom_layers),
                                        _mm256_add_epi32(_mm256_slli_epi32(under, 8), under));
  return _mm256_srai_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32((128 << 18) + (1 << 17))), 18);
}

// `chroma_over` of blocks [i, i1), sixteen at a time, the footage's chroma of each pixel read
// by `pairs(row, block)` as `under_row4` takes it; answers where it stopped.
template <class Pairs>
__attribute__((target("avx2"))) inline __m256i chroma_over_at(const std::uint8_t* const rows[2],
                                                              const Pairs& pairs, std::uint32_t b) {
  const std::size_t at = std::size_t(2 * b) * 4;
  return chroma_over4(rows[0] + at, rows[1] + at, pairs(0, b), pairs(1, b));
}

template <class Pairs>
__attribute__((target("avx2"))) std::uint32_t chroma_over_wide(const std::uint8_t* const rows[2],
                                                               const Pairs& pairs,
                                                               std::uint8_t* out, std::uint32_t i,
                                                               std::uint32_t i1) {
  for (; i + 16 <= i1; i += 16)
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + 2 * std::size_t(i)),
        bytes_in_order(chroma_over_at(rows, pairs, i), chroma_over_at(rows, pairs, i + 4),
                       chroma_over_at(rows, pairs, i + 8), chroma_over_at(rows, pairs, i + 12)));
  return i;
}

// Four blocks' pixels of a row of chroma one pair a pixel, as `under_row4` takes them.
inline __m128i pixel_pairs4(const std::uint8_t* row) {
  // Each block's left and right pixel's pair, then the left pairs apart from the right ones.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
  const __m128i apart = _mm_shuffle_epi32(
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0)),
      _MM_SHUFFLE(3, 1, 2, 0));
  return _mm_unpacklo_epi8(apart, _mm_srli_si128(apart, 8));
}

// Blocks given one a 64-bit lane, their two rows' 16-bit sums: each one's rounded mean of its
// left and right pixels, in the low halves of the lanes.
__attribute__((target("avx2"))) inline __m256i block_means(__m256i rows) {
  const __m256i sums = _mm256_add_epi16(rows, _mm256_srli_epi64(rows, 32));
  return _mm256_shuffle_epi32(_mm256_srli_epi16(_mm256_add_epi16(sums, _mm256_set1_epi16(2)), 2),
                              _MM_SHUFFLE(2, 0, 2, 0));
}

// Each of eight blocks' mean of its four pixels' chroma (a pair a pixel), rounded, in output
// order.
__attribute__((target("avx2"))) inline __m128i pixel_means8(const std::uint8_t* top,
                                                            const std::uint8_t* bottom) {
  const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom)),
                zero = _mm256_setzero_si256();
  const __m256i v = _mm256_unpacklo_epi64(
      block_means(_mm256_add_epi16(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero))),
      block_means(_mm256_add_epi16(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero))));
  return _mm256_castsi256_si128(
      _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), _MM_SHUFFLE(3, 1, 2, 0)));
}

// `pixel_means8` of blocks [i, i1), eight at a time; answers where it stopped.
__attribute__((target("avx2"))) std::uint32_t pixel_means_wide(const std::uint8_t* top,
                                                               const std::uint8_t* bottom,
                                                               std::uint8_t* out, std::uint32_t i,
                                                               std::uint32_t i1) {
  for (; i + 8 <= i1; i += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * std::size_t(i)),
                     pixel_means8(top + 4 * std::size_t(i), bottom + 4 * std::size_t(i)));
  return i;
}
#endif

// The share-out's measure of packing layers over footage: in runs of 32 bytes a pixel costs
// about a thirtieth of one resampled texel by texel, what the measure counts. A frame up to about
// six megapixels is then packed on the calling thread, where helpers started for it would cost
// more processor time than the half millisecond they save.
std::size_t packing_work(std::uint32_t width, std::uint32_t height) {
  const std::size_t pixels = std::size_t(width) * height;
#if defined(__SSE2__)
  if (wide()) return pixels / 32;
#endif
  return pixels;
}

void luma_rows_over(PlaneRows layers, const PlaneSpan& s, const std::uint8_t* footage_luma,
                    std::uint32_t width, std::uint32_t j, std::uint8_t* luma) {
  for (std::uint32_t k = 0; k < 2; ++k) {
    const std::uint8_t* row = layers.first + std::size_t(2 * j + k) * layers.stride;
    const std::size_t at = std::size_t(2 * j + k) * width;
    std::memcpy(luma + at, footage_luma + at, width);
    std::uint32_t x = s.x0;
#if defined(__SSE2__)
    if (wide()) x = luma_over_wide(row, footage_luma + at, luma + at, x, s.x1);
#endif
    for (; x < s.x1; ++x) luma[at + x] = luma_over(row + std::size_t(x) * 4, footage_luma[at + x]);
  }
}

// Block i's Cb Cr of the layers' two rows over the footage's four pixels' chroma, pixel (dx,
// dy) at `under[dy][dx]`, Cb then Cr.
void chroma_over(const std::uint8_t* const rows[2], std::uint32_t i,
                 const std::uint8_t* const under[2][2], std::uint8_t* out) {
  std::int32_t r = 0, g = 0, b = 0, under_cb = 0, under_cr = 0;
  for (std::uint32_t k = 0; k < 4; ++k) {
    const std::uint8_t* p = rows[k / 2] + std::size_t(2 * i + k % 2) * 4;
    const std::uint8_t* u = under[k / 2][k % 2];
    r += p[0];
    g += p[1];
    b += p[2];
    under_cb += (255 - p[3]) * (u[0] - 128);
    under_cr += (255 - p[3]) * (u[1] - 128);
  }
  out[0] =
      clamp_byte((kCbR * r + kCbG * g + kCbB * b + 257 * under_cb + (128 << 18) + (1 << 17)) >> 18);
  out[1] =
      clamp_byte((kCrR * r + kCrG * g + kCrB * b + 257 * under_cr + (128 << 18) + (1 << 17)) >> 18);
}

}  // namespace

void pack_nv12_over_footage(PlaneRows layers, std::span<const PlaneSpan> spans,
                            const std::uint8_t* footage_luma, const std::uint8_t* footage_chroma,
                            std::uint32_t width, std::uint32_t height, std::uint8_t* luma,
                            std::uint8_t* chroma) {
  const std::uint32_t cw = width / 2;
  by_rows(height / 2, packing_work(width, height), [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t j = from; j < to; ++j) {
      const PlaneSpan s = span_of(spans, j, width);
      luma_rows_over(layers, s, footage_luma, width, j, luma);
      const std::uint8_t* rows[2] = {layers.first + std::size_t(2 * j) * layers.stride,
                                     layers.first + std::size_t(2 * j + 1) * layers.stride};
      const std::uint8_t* top = footage_chroma + std::size_t(2 * j) * width * 2;
      const std::uint8_t* bottom = top + std::size_t(width) * 2;
      std::uint8_t* out = chroma + std::size_t(j) * cw * 2;
      const auto mean = [&](std::uint32_t i, std::uint32_t to) {
#if defined(__SSE2__)
        if (wide()) i = pixel_means_wide(top, bottom, out, i, to);
#endif
        for (; i < to; ++i)
          for (std::uint32_t c = 0; c < 2; ++c)
            out[2 * i + c] = std::uint8_t((top[4 * i + c] + top[4 * i + 2 + c] + bottom[4 * i + c] +
                                           bottom[4 * i + 2 + c] + 2) >>
                                          2);
      };
      const std::uint32_t i0 = s.x0 / 2, i1 = std::min((s.x1 + 1) / 2, cw);
      mean(0, i0);
      mean((s.x1 + 1) / 2, cw);
      std::uint32_t i = i0;
#if defined(__SSE2__)
      if (wide()) {
        const auto pairs = [&](std::uint32_t dy, std::uint32_t b) {
          return pixel_pairs4((dy == 0 ? top : bottom) + 4 * std::size_t(b));
        };
        i = chroma_over_wide(rows, pairs, out, i, i1);
      }
#endif
      for (; i < i1; ++i) {
        const std::uint8_t* const under[2][2] = {{top + 4 * i, top + 4 * i + 2},
                                                 {bottom + 4 * i, bottom + 4 * i + 2}};
        chroma_over(rows, i, under, out + 2 * i);
      }
    }
  });
}

void pack_nv12_over_own_grid(PlaneRows layers, std::span<const PlaneSpan> spans,
                             const std::uint8_t* footage_luma,
                             const std::uint8_t* footage_half_chroma, std::uint32_t width,
                             std::uint32_t height, std::uint8_t* luma, std::uint8_t* chroma) {
  const std::uint32_t cw = width / 2;
  by_rows(height / 2, packing_work(width, height), [&](std::uint32_t from, std::uint32_t to) {
    OwnGridChroma under(footage_half_chroma, cw, height / 2);
    for (std::uint32_t j = from; j < to; ++j) {
      const PlaneSpan s = span_of(spans, j, width);
      luma_rows_over(layers, s, footage_luma, width, j, luma);
      std::uint8_t* out = chroma + std::size_t(j) * cw * 2;
      under.means(j, out);
      const std::uint32_t i0 = s.x0 / 2, i1 = std::min((s.x1 + 1) / 2, cw);
      if (i1 <= i0) continue;
      under.pixels(j, i0, i1);
      const std::uint8_t* rows[2] = {layers.first + std::size_t(2 * j) * layers.stride,
                                     layers.first + std::size_t(2 * j + 1) * layers.stride};
      std::uint32_t i = i0;
#if defined(__SSE2__)
      if (wide()) {
        // Each row's left and right pixels' pairs, block by block.
        const auto pairs = [&](std::uint32_t dy, std::uint32_t b) {
          const std::size_t k = std::size_t(b - i0) * 2;
          const auto eight = [](const std::uint8_t* p) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
          };
          return dy == 0
                     ? _mm_unpacklo_epi8(eight(under.tl.data() + k), eight(under.tr.data() + k))
                     : _mm_unpacklo_epi8(eight(under.bl.data() + k), eight(under.br.data() + k));
        };
        i = chroma_over_wide(rows, pairs, out, i, i1);
      }
#endif
      for (; i < i1; ++i) {
        const std::size_t k = std::size_t(i - i0) * 2;
        const std::uint8_t* const pixels[2][2] = {{under.tl.data() + k, under.tr.data() + k},
                                                  {under.bl.data() + k, under.br.data() + k}};
        chroma_over(rows, i, pixels, out + 2 * i);
      }
    }
  });
}

void unpremultiply_rgba(std::span<std::uint8_t> px) {
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    const unsigned a = px[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c)
      px[i + c] = std::uint8_t(std::min((a / 2 + px[i + c] * 255u) / a, 255u));
  }
}

std::uint32_t padded_row_bytes(std::uint32_t width, std::uint32_t bytes_per_pixel) {
  // A width of 0 still copies one pixel column: a zero pitch would make a zero-byte buffer.
  return gpu::align_up(std::max(width, 1u) * bytes_per_pixel, gpu::kCopyRowAlignment);
}

std::expected<PackPlane, std::string> PackPlane::create(
    gpu::Device& device, gpu::ShaderModule module, gpu::BindGroupLayout pack_layout,
    gpu::TextureView output, gpu::Sampler sampler, const std::string& name, std::uint32_t width,
    std::uint32_t height, gpu::TextureFormat format, std::uint32_t bytes_per_pixel) {
  PackPlane p;
  p.name = name;
  p.width = width;
  p.height = height;
  p.bytes_per_pixel = bytes_per_pixel;
  p.padded_row_bytes = compositor::padded_row_bytes(width, bytes_per_pixel);
  p.texture = {&device, device.create_texture({.label = name,
                                               .width = std::max(width, 1u),
                                               .height = std::max(height, 1u),
                                               .format = format,
                                               .usage = gpu::texture_usage::RenderAttachment |
                                                        gpu::texture_usage::CopySrc})};
  p.view = {&device, device.create_view(p.texture.get())};
  auto pipeline = gpu::gpu_render_pipeline(device, module, "pack_vs", name, {&pack_layout, 1},
                                           format, std::nullopt, {});
  if (!pipeline) return std::unexpected(pipeline.error());
  p.pipeline = *pipeline;
  p.bind_group = {&device,
                  device.create_bind_group({name, pack_layout, {{0, output}, {1, sampler}}})};
  p.readback = {
      &device, device.create_buffer({name, std::uint64_t(p.padded_row_bytes) * std::max(height, 1u),
                                     gpu::buffer_usage::MapRead | gpu::buffer_usage::CopyDst})};
  return p;
}

void PackPlane::record(gpu::CommandList& list) const {
  list.push(gpu::cmd::BeginRenderPass{name, view.get(), gpu::LoadOp::Clear, {}});
  list.push(gpu::cmd::SetPipeline{pipeline});
  list.push(gpu::cmd::SetBindGroup{0, bind_group.get(), {}});
  list.push(gpu::cmd::Draw{6, 1, 0, 0});
  list.push(gpu::cmd::EndRenderPass{});
  list.push(gpu::cmd::CopyTextureToBuffer{texture.get(), 0, readback.get(), 0, padded_row_bytes,
                                          std::max(width, 1u), std::max(height, 1u)});
}

ReadablePlane PackPlane::readable() const {
  return {readback.get(), width, height, bytes_per_pixel, padded_row_bytes};
}

}  // namespace qm_engine::compositor
