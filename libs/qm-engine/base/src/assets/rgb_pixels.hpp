// Opaque RGB bytes widened to the RGBA pixels pictures are kept in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qm_engine::assets {

// `before`, then every three bytes (r, g, b) as (r, g, b, 255), then `after`; the RGBA bytes
// before and after are copied as they are. A trailing partial pixel is dropped.
std::vector<std::uint8_t> rgb_to_rgba(std::span<const std::uint8_t> rgb,
                                      std::span<const std::uint8_t> before = {},
                                      std::span<const std::uint8_t> after = {});

}  // namespace qm_engine::assets
