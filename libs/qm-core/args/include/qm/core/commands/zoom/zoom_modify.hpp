// Arguments of `zoom_modify`: only the values given change.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::zoom::zoom_modify {

struct ZoomModify {
  ZoomId zoom_id{};
  std::optional<Range> range{};
  std::optional<float> strength{};
  std::optional<float> target_x{};
  std::optional<float> target_y{};
  std::optional<bool> follow_cursor{};
  std::optional<model::zoom::ZoomMotion> motion{};
  std::optional<float> entry{};  // seconds; 0 goes back to the motion's own
  std::optional<float> exit{};
  std::optional<model::animation::Easing> entry_easing{};
  std::optional<model::animation::Easing> exit_easing{};
  bool link_exit = false;
  std::optional<bool> blur{};
  bool operator==(const ZoomModify&) const = default;
};

const rec::RecordDesc& describe(const ZoomModify*);

// The body (commands/zoom/zoom_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ZoomModify& args);

}  // namespace qm_core::commands::zoom::zoom_modify
