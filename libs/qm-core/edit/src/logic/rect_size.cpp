/*
 * Passes a rectangle through unchanged when both sides are above zero, and returns an error
 * otherwise.
 */
#include "qm/core/logic/rect_size.hpp"

namespace qm_core::logic {

std::expected<CanvasRect, edit::CoreError> check_rect_size(const CanvasRect& rect) {
  if (rect.width > 0 && rect.height > 0) return rect;
  return std::unexpected(edit::CoreError::invalid("rect width and height must be positive"));
}

}  // namespace qm_core::logic
