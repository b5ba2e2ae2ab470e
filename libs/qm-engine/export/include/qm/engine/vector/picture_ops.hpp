// The two picture steps of the vector export: RGBA pixels as PNG bytes, and a picture cut to a
// wanted aspect ratio around its centre.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qm/engine/picture/picture.hpp"

namespace qm_engine::vector {

// 8-bit RGBA PNG; a side of 0 is written as 1. None when the pixels don't match the size or
// the encoding fails.
std::optional<std::vector<std::uint8_t>> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                         std::span<const std::uint8_t> pixels);

// The centre of the picture at the aspect tw : th; an unchanged copy with `keep` set or a
// target side that is not above 0.
sprite::Picture crop_to_aspect(const sprite::Picture& picture, float tw, float th, bool keep);

}  // namespace qm_engine::vector
