// Emoji pixels: premultiplied RGBA back to the straight RGBA pictures are kept in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qm_engine::emoji {

// Every pixel (c0, c1, c2, a) of `premultiplied` in straight colour: opaque pixels as they are,
// else each colour c / (a / 255) rounded to the nearest (in doubles) and held to 0..255, alpha
// kept. With alpha 0 a colour of 0 stays 0 and any other colour becomes 255. A trailing partial
// pixel is dropped.
std::vector<std::uint8_t> unpremultiply(std::span<const std::uint8_t> premultiplied);

}  // namespace qm_engine::emoji
