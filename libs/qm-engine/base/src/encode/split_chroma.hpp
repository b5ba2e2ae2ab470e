// One row of interleaved Cb Cr pairs split into its Cb and Cr planes, as the VP9 writers hand
// them to libvpx. The writers call it for every chroma row of every frame on the encoder's own
// thread, which is an export's slowest road: sixteen pairs go at a time where SSE2 is there.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qm_engine::encode {

inline void split_chroma_row(const std::uint8_t* pairs, std::uint8_t* cb, std::uint8_t* cr,
                             std::size_t count) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi16(0x00ff);
  for (; i + 16 <= count; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + 2 * i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + i),
                     _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + i),
                     _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)));
  }
#endif
  for (; i < count; ++i) {
    cb[i] = pairs[2 * i];
    cr[i] = pairs[2 * i + 1];
  }
}

}  // namespace qm_engine::encode
