// Mask lists as the mask commands hand them on.
#pragma once

#include <span>
#include <vector>

#include "qm/core/model/mask/mask.hpp"

namespace qm_core::model::mask {

// Copies of the masks, an unnamed one named "mask-<its 1-based place>", keys in time order.
std::vector<LayerMask> numbered_masks(std::span<const LayerMask> masks);

}  // namespace qm_core::model::mask
