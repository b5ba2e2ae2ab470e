// Pictures resized for sending to a service: RGBA rows resampled with a separable filter whose
// reach widens with the reduction (triangle or three-lobed Lanczos).
#pragma once

#include <cstdint>

#include "qm/engine/picture/picture.hpp"

namespace qm_ai::picture {

enum class Filter : std::uint8_t { triangle, lanczos3 };

// The picture at exactly `width` x `height` (both at least 1); the same size is a copy.
qm_engine::sprite::Picture resample(const qm_engine::sprite::Picture& picture, std::uint32_t width,
                                    std::uint32_t height, Filter filter);

// The size that fits inside `longest` x `longest` with the aspect kept (the longer side becomes
// `longest`); a picture that already fits keeps its size.
std::pair<std::uint32_t, std::uint32_t> fit_inside(std::uint32_t width, std::uint32_t height,
                                                   std::uint32_t longest);

}  // namespace qm_ai::picture
