#pragma once

// A layer that has drawn masks of its own and sits in a group with drawn masks shows only where
// both let it: the two pictures are multiplied into one over the layer's box, which a blur
// ramp carries as its single mask picture.

#include <cstdint>
#include <optional>

#include "qm/engine/draw_list/scene.hpp"

namespace qm_engine::scene {

// `own` lies over `box` (centre and half size in output pixels) turned by `turn` radians, as a
// ramp's mask picture does; `frame_wide` spans the whole width x height output unturned. The
// result lies over the same box and turn as `own`, at its resolution; its id changes whenever
// either picture, the box, the turn or the output size does. The last few products are kept.
draw_list::RampMask multiply_masks(const draw_list::RampMask& own, const draw_list::Vec4& box,
                                   float turn, const draw_list::RampMask& frame_wide,
                                   std::uint32_t width, std::uint32_t height);

inline constexpr std::size_t kKeptMaskProducts = 8;

}  // namespace qm_engine::scene
