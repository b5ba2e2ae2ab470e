// Arguments of clip_set_follow: what a layer follows in a video, or stopping it.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/follow.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_follow {

struct ClipSetFollow {
  ClipId clip_id{};
  std::optional<model::follow::Follow> follow;  // none stops following, keeping the keys
  bool operator==(const ClipSetFollow&) const = default;
};

const rec::RecordDesc& describe(const ClipSetFollow*);

// The body (commands/clip/clip_set_follow_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetFollow& args);

}  // namespace qm_core::commands::clip::clip_set_follow
