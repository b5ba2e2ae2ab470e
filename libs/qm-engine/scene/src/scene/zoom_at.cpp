/*
 * Hands the zoom blocks, the time and an optional cursor point to the looks' zoom window and
 * returns its x, y, w and h as an array.
 */
#include "scene/zoom_at.hpp"

#include "looks/zoom_window.hpp"

namespace qm_engine::scene {

ZoomRect zoom_at(std::span<const qm_core::model::zoom::ZoomBlock> blocks, qm_core::Time time,
                 std::optional<std::array<float, 2>> cursor) {
  std::optional<looks::CursorSample> sample;
  if (cursor) sample = looks::CursorSample{(*cursor)[0], (*cursor)[1]};
  const looks::ZoomWindow w = looks::zoom_window_at(blocks, time, sample);
  return {w.x, w.y, w.w, w.h};
}

}  // namespace qm_engine::scene
