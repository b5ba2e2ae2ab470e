// The size check of a new layer's rectangle on the canvas.
#pragma once

#include <expected>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/edit/core_error.hpp"

namespace qm_core::logic {

using commands::clip::clip_add_content::CanvasRect;

// Invalid "rect width and height must be positive" unless both are above 0.
std::expected<CanvasRect, edit::CoreError> check_rect_size(const CanvasRect& rect);

}  // namespace qm_core::logic
