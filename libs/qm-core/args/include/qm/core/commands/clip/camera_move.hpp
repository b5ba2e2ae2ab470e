// Arguments of camera_move_add: a camera clip that plays one of the built-in moves.
#pragma once

#include <cstdint>
#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::camera_move {

enum class CameraMove : std::uint8_t { push_in, orbit, drift, split, fly_past };

struct CameraMoveAdd {
  CameraMove move{};
  Time start{};
  Time duration = Time::from_us(3000000);
  std::optional<GroupId> group_id;  // the group `split` spreads apart
  std::optional<float> spacing;     // `split`: px at 1080p between layers; none: 160
  bool operator==(const CameraMoveAdd&) const = default;
};

const rec::EnumDesc& describe(const CameraMove*);
const rec::RecordDesc& describe(const CameraMoveAdd*);

// The body (commands/clip/camera_tour_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const CameraMoveAdd& args);

}  // namespace qm_core::commands::clip::camera_move
