// Pairing a clip of one clip list with its counterpart in another, for clips laid out in flex
// slots: the n-th like clip of one list pairs with the n-th like clip of the other.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "qm/core/model/clip/clip.hpp"

namespace qm_core::logic {

struct Counterpart {
  bool text = false;                     // the clip shows text
  std::array<float, 4> box{};            // the clip's resting x, y, width, height
  std::array<float, 4> counterpart_box{};  // the counterpart's
  bool operator==(const Counterpart&) const = default;
};

// Like clips are those on the clip's track in the same flex slot (or, for a clip without a flex
// place, those without one). `clip` stands at position `n` of `from`; the clips of `from` before
// it are counted, so `n` past the end counts them all. None when `to` holds too few.
std::optional<Counterpart> clip_counterpart(std::span<const model::clip::Clip> from,
                                            std::span<const model::clip::Clip> to, std::size_t n,
                                            const model::clip::Clip& clip);

}  // namespace qm_core::logic
