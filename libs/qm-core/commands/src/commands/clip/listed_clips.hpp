// The per-clip modify routine of the clip-setting commands (logic/listed_clips.hpp), on the
// project's timeline.
#pragma once

#include <span>
#include <utility>

#include "commands/body.hpp"
#include "logic/listed_clips.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

using logic::empty_clip_ids_error;

template <class Step>
Result modify_listed_clips(const Project& project, std::span<const ClipId> clip_ids, Step&& step) {
  return logic::modify_listed_clips(project.timeline, clip_ids, std::forward<Step>(step));
}

}  // namespace qm_core::commands::clip
