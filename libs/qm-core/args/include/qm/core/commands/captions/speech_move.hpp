// Arguments of `speech_move`: editing by text, moving words.
#pragma once

#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::captions::speech_move {

struct SpeechMove {
  std::optional<MediaId> media_id{};  // none: the first transcribed speech media
  Time start{};                       // timeline times
  Time end{};
  Time to{};  // before `start` or after `end`
  bool operator==(const SpeechMove&) const = default;
};

const rec::RecordDesc& describe(const SpeechMove*);

// The body (commands/captions/speech_move_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const SpeechMove& args);

}  // namespace qm_core::commands::captions::speech_move
