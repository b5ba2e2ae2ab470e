// The letters of a text on a path, already placed and turned along it, drawn from the text's
// raster (the glyph atlas) into one transparent picture: what the vector export shows when the
// letters don't become outlines of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qm_engine::vector {

struct PlacedLetter {
  float atlas_left = 0, atlas_top = 0;  // the letter's rectangle in the atlas
  float width = 0, height = 0;          // px
  float x = 0, y = 0;                   // its centre
  float angle = 0;                      // radians
};

struct LettersPicture {
  std::vector<std::uint8_t> png;
  float x = 0, y = 0, width = 0, height = 0;  // half the raster's lengths (drawn at twice the size)
};

// None when the letters cover nothing, more than 16384 px on a side, or the PNG fails.
std::optional<LettersPicture> letters_to_picture(std::span<const PlacedLetter> letters,
                                                 std::span<const std::uint8_t> atlas,
                                                 std::uint32_t atlas_width,
                                                 std::uint32_t atlas_height);

}  // namespace qm_engine::vector
