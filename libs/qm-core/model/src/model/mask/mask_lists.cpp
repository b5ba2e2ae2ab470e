/*
 * Prepares masks for use as a list: works on a copy, fills in missing names by position and puts
 * each mask's keys in time order.
 */
#include "qm/core/model/mask/mask_lists.hpp"

#include <algorithm>
#include <string>

namespace qm_core::model::mask {

std::vector<LayerMask> numbered_masks(std::span<const LayerMask> masks) {
  std::vector<LayerMask> out(masks.begin(), masks.end());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].name.empty()) out[i].name = "mask-" + std::to_string(i + 1);
    // The stable sort keeps keys with equal times in list order, which LayerMask::points_at
    // depends on.
    std::stable_sort(out[i].keys.begin(), out[i].keys.end(),
                     [](const MaskKey& a, const MaskKey& b) { return a.time < b.time; });
  }
  return out;
}

}  // namespace qm_core::model::mask
