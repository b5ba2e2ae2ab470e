// Arguments of clip_extract_audio: a video's sound moved to a clip of its own.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_extract_audio {

struct ClipExtractAudio {
  std::vector<ClipId> clip_ids;
  bool operator==(const ClipExtractAudio&) const = default;
};

const rec::RecordDesc& describe(const ClipExtractAudio*);

// The body (commands/clip/extract_audio_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipExtractAudio& args);

}  // namespace qm_core::commands::clip::clip_extract_audio
