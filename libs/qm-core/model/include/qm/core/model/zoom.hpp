// Zoom blocks: spans of the timeline during which the camera magnifies one point of the canvas.
// Blocks that touch end to start form steps: the camera moves on without zooming out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/easing.hpp"
#include "qm/core/range.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::zoom {

// How the camera moves into and out of a zoom.
enum class ZoomMotion : std::uint8_t { cinematic, smooth, snap, whip, slide, basic, cut };

struct ZoomBlock {
  ZoomId id{};
  Range range{};
  float target_x = 0;  // 0–1 of the canvas width
  float target_y = 0;  // 0–1 of the canvas height
  float strength = 0;  // magnification, 1–4 as the commands allow
  bool follow_cursor = false;
  ZoomMotion motion = ZoomMotion::cinematic;
  bool manual = false;
  std::optional<float> entry{};  // seconds to zoom in; none: the motion's own
  std::optional<float> exit{};   // seconds to zoom out; none: the motion's own
  std::optional<animation::Easing> entry_easing{};
  std::optional<animation::Easing> exit_easing{};  // none: follows the curve in
  std::optional<bool> blur{};                      // none: the motion's own
  bool operator==(const ZoomBlock&) const = default;
};

// A start and a length of time.
struct TimeSpan {
  Time start{};
  Time length{};
  bool operator==(const TimeSpan&) const = default;
};

// The shortest piece a split may leave and the shortest block a move may leave.
inline constexpr Time min_zoom_piece = Time::from_ms(200);

// Strength 1–4, then target x and y 0–1 (bounds inclusive, NaN out of range): the first that
// fails, as an out-of-range error.
std::optional<edit::CoreError> check_zoom_values(float strength, float target_x, float target_y);

// The time between spans that stay (before the first too, not after the last).
std::vector<TimeSpan> removed_time_between(std::span<const TimeSpan> kept);

const rec::EnumDesc& describe(const ZoomMotion*);
const rec::RecordDesc& describe(const ZoomBlock*);

}  // namespace qm_core::model::zoom
