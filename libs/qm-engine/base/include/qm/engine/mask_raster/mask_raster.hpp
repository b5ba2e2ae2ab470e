#pragma once

// A layer's drawn masks at one moment as one 8-bit coverage picture, drawn on the CPU at 512
// pixels on the long side whatever the output size. The last twelve pictures are kept,
// keyed by everything they depend on, so a still mask is drawn once.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qm/core/model/mask/mask.hpp"

namespace qm_engine::mask_raster {

struct MaskRaster {
  std::shared_ptr<const std::vector<std::uint8_t>> coverage;  // width x height, top row first
  std::uint64_t key = 0;  // equal keys, equal bytes
  std::uint32_t width = 0, height = 0;
};

// Raster size for a frame aspect (width / height); non-positive or non-finite aspects are
// taken as 16/9.
std::pair<std::uint32_t, std::uint32_t> raster_size(float aspect);

// Nothing when every mask is hidden (or there are none): the layer is not masked at all.
std::optional<MaskRaster> rasterize(std::span<const qm_core::model::mask::LayerMask> masks,
                                    std::int64_t time, float aspect);

inline constexpr std::size_t kCachedRasters = 12;

}  // namespace qm_engine::mask_raster
