// The clip_modify step of the per-clip modify routine (listed_clips.hpp): what the command does
// to one copied clip. It cannot fail; the applier checks the arguments before the routine runs.
#pragma once

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"

namespace qm_core::commands::clip {

using model::clip::Clip;

// What the clip_modify applier prepares once for every listed clip.
struct ModifyInputs {
  const clip_modify::ClipModify* args = nullptr;
  bool placing = false;  // x, y, width or height given
  std::span<const model::media::MediaRef> media{};
  std::optional<model::clip::BackdropKey> backdrop{};  // the argument, normalised
  // The style pass's content per clip id; the first pair for a clip wins.
  std::span<const std::pair<ClipId, model::clip::ClipContent>> styled{};
};

void modify_step(Clip& clip, const ModifyInputs& in);

}  // namespace qm_core::commands::clip
