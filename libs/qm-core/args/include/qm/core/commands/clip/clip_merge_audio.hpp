// Arguments of clip_merge_audio: a video's extracted sound put back on it.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_merge_audio {

struct ClipMergeAudio {
  std::vector<ClipId> clip_ids;
  bool operator==(const ClipMergeAudio&) const = default;
};

const rec::RecordDesc& describe(const ClipMergeAudio*);

// The body (commands/clip/clip_merge_audio_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipMergeAudio& args);

}  // namespace qm_core::commands::clip::clip_merge_audio
