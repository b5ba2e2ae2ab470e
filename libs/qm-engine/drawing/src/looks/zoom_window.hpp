#pragma once

// Which window of the frame a zoom block shows at one time: it ramps in, holds and ramps out,
// may follow the cursor and may chain into a neighbour (a slide pans on, a cut jumps on).

#include <array>
#include <optional>
#include <span>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/time.hpp"

namespace qm_engine::looks {

struct ZoomRamps {
  float in = 0, out = 0;  // seconds
  qm_core::model::animation::Easing in_easing, out_easing;
};
// The motion's own ramps, or the block's own durations (held to 0.05-5 s) and easings.
ZoomRamps zoom_ramps(const qm_core::model::zoom::ZoomBlock&);

struct ZoomArea {
  std::array<float, 2> origin{0, 0};
  std::array<float, 2> size{1, 1};   // in the units of the blocks' targets
  std::array<float, 4> bounds{0, 0, 1, 1};  // min x, min y, max x, max y while following
};
struct CursorSample {
  float x = 0, y = 0;  // 0-1
};
struct ZoomWindow {
  float x = 0, y = 0, w = 1, h = 1;  // frame fractions, w == h
  bool operator==(const ZoomWindow&) const = default;
};

ZoomWindow zoom_window_at(std::span<const qm_core::model::zoom::ZoomBlock> blocks, qm_core::Time t,
                          std::optional<CursorSample> cursor, const ZoomArea& area = {});

}  // namespace qm_engine::looks
