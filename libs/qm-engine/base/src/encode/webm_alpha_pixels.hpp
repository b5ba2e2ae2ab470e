// RGBA to BT.709 limited-range YUVA 4:2:0 for the see-through writer. Chroma is weighted by
// alpha, so an edge block takes its colour from its visible pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm_engine::encode::alpha {

struct YuvaPlanes {
  std::uint8_t* y;
  std::size_t y_stride;
  std::uint8_t* u;
  std::size_t u_stride;
  std::uint8_t* v;
  std::size_t v_stride;
  std::uint8_t* a;
  std::size_t a_stride;
};

// `rgba` holds width x height x 4 bytes; chroma planes are ceil(width/2) x ceil(height/2).
void rgba_to_yuva(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                  const YuvaPlanes& out);

// The same conversion with the rows split in bands converted at the same time (four bands of
// an even number of rows, so each band owns its chroma rows) for pictures over 99,999 pixels;
// smaller ones, or when the band threads cannot be started, on the calling thread.
void rgba_to_yuva_in_bands(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                           const YuvaPlanes& out);

}  // namespace qm_engine::encode::alpha
