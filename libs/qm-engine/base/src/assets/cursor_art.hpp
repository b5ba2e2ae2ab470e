// How the built-in cursor pictures are drawn: a few filled and outlined paths each, placed by
// one scale and offset. The pixel looks are the same drawings rastered at a quarter of their
// size without smoothing, enlarged back by whole pixels and stored with a palette.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "qm/engine/picture/picture.hpp"

namespace qm_engine::assets {

struct ArtLayer {
  std::string_view path;               // absolute M L C A Z path text, art units
  std::array<std::uint8_t, 4> fill{};  // straight RGBA; alpha 0: not filled
  std::array<std::uint8_t, 4> stroke{};
  float stroke_width = 0;  // art units; round joins and caps
};

struct CursorArt {
  std::string_view name;
  std::uint32_t width = 0, height = 0;  // the picture's size, px
  float scale = 1;                      // art units to px
  std::array<float, 2> offset{};        // px, applied after the scale
  std::uint32_t cell = 0;               // pixel looks: px per drawn pixel; 0: smooth drawing
  std::span<const ArtLayer> layers;
};

std::span<const CursorArt> cursor_arts();
const CursorArt* cursor_art(std::string_view name);

// The picture, straight-alpha RGBA at the art's size.
sprite::Picture draw_cursor_art(const CursorArt& art);

}  // namespace qm_engine::assets
