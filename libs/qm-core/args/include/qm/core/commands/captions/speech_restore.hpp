// Arguments of `speech_restore`: words cut from the speech brought back.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::captions::speech_restore {

struct SpeechRestore {
  std::optional<MediaId> media_id{};  // none: the first transcribed speech media
  Time start{};                       // times of the recording itself, from the file's start
  Time end{};
  bool operator==(const SpeechRestore&) const = default;
};

const rec::RecordDesc& describe(const SpeechRestore*);

// The body (commands/captions/speech_restore_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const SpeechRestore& args);

}  // namespace qm_core::commands::captions::speech_restore
