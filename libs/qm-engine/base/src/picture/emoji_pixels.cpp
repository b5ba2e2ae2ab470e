/*
 * Undoes alpha premultiplication pixel by pixel, appending four bytes for each whole pixel to a
 * buffer reserved at its final size.
 */
#include "picture/emoji_pixels.hpp"

#include <algorithm>
#include <cmath>

namespace qm_engine::emoji {

std::vector<std::uint8_t> unpremultiply(std::span<const std::uint8_t> premultiplied) {
  const std::size_t pixels = premultiplied.size() / 4;
  std::vector<std::uint8_t> out;
  out.reserve(pixels * 4);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = premultiplied.data() + i * 4;
    const std::uint8_t a = p[3];
    for (int c = 0; c < 3; ++c) {
      if (a == 255) {
        out.push_back(p[c]);
      } else if (a == 0) {
        // c / 0 is 0/0 for black and endless for any colour: 0 and 255 once held.
        out.push_back(p[c] == 0 ? 0 : 255);
      } else {
        // Adding 0.5 before the floor rounds to the nearest: colour 100 at alpha 128 gives 199.2,
        // so 199. A colour above its alpha overshoots, 200 at alpha 100 giving 510, which the
        // clamp holds to 255 before the narrowing.
        const double v = std::floor(double(p[c]) / (double(a) / 255.0) + 0.5);
        out.push_back(std::uint8_t(std::clamp(v, 0.0, 255.0)));
      }
    }
    out.push_back(a);
  }
  return out;
}

}  // namespace qm_engine::emoji
