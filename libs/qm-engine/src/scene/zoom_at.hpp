// The share of a picture that the timeline's zoom blocks show at a time: the whole visible area
// outside them, the block's magnified window while it holds, and eased moves in and out.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "qm/core/model/zoom.hpp"

namespace qm_engine::scene {

// x, y, width, height as shares of the picture.
using ZoomRect = std::array<float, 4>;

// How long a block's motion zooms in and out when it names no time, in seconds.
float own_zoom_seconds(qm_core::model::zoom::ZoomMotion motion);

// The window shown at `time`. A block at full strength s shows 1/s of `bounds` each way, centred
// on its target (or on `cursor` when it follows the cursor and one is known) and kept inside
// `bounds`. Blocks whose end and next start lie within 100,000 µs are chained: the camera
// eases from one framing to the next without zooming out, and holds across the gap. Entry and
// exit each take at most half the block.
ZoomRect zoom_at(std::span<const qm_core::model::zoom::ZoomBlock> blocks, qm_core::Time time,
                 std::optional<std::array<float, 2>> cursor, ZoomRect bounds = {0, 0, 1, 1});

}  // namespace qm_engine::scene
