// The share of the framed picture that the timeline's zoom blocks show at a time, as the scene
// applies it to a video's view: the looks' zoom window, in the scene's rectangle form.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "qm/core/model/zoom.hpp"

namespace qm_engine::scene {

// x, y, width, height as shares of the picture.
using ZoomRect = std::array<float, 4>;

// The window shown at `time`, following `cursor` (shares of the picture) when a block asks to.
ZoomRect zoom_at(std::span<const qm_core::model::zoom::ZoomBlock> blocks, qm_core::Time time,
                 std::optional<std::array<float, 2>> cursor);

}  // namespace qm_engine::scene
