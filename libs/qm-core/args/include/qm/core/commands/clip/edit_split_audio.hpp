// Arguments of `edit_split_audio` (J and L cuts).
#pragma once

#include <optional>
#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::edit_split_audio {

struct EditSplitAudio {
  ClipId clip_id{};
  std::string kind;  // "j" or "l"; anything else is refused by the applier, not the reader
  std::optional<Time> lead{};  // none: 500000
  bool operator==(const EditSplitAudio&) const = default;
};

const rec::RecordDesc& describe(const EditSplitAudio*);

// The body (commands/clip/edit_split_audio_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const EditSplitAudio& args);

}  // namespace qm_core::commands::clip::edit_split_audio
