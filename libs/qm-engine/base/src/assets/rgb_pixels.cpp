/*
 * Widens RGB to opaque RGBA in one buffer, reserved up front at its final size.
 */
#include "assets/rgb_pixels.hpp"

namespace qm_engine::assets {

std::vector<std::uint8_t> rgb_to_rgba(std::span<const std::uint8_t> rgb,
                                      std::span<const std::uint8_t> before,
                                      std::span<const std::uint8_t> after) {
  std::vector<std::uint8_t> out;
  out.reserve(before.size() + rgb.size() / 3 * 4 + after.size());
  out.insert(out.end(), before.begin(), before.end());
  // Seven input bytes give two pixels: i = 6 fails the test because 9 > 7.
  for (std::size_t i = 0; i + 3 <= rgb.size(); i += 3)
    out.insert(out.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

}  // namespace qm_engine::assets
