// Arguments of `speech_cut`: timeline ranges cut out of the speech.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::captions::speech_cleanup {

struct CutRange {
  Time start{};
  Time end{};
  bool operator==(const CutRange&) const = default;
};

struct SpeechCut {
  std::optional<MediaId> media_id{};  // none: the first transcribed speech media
  std::vector<CutRange> cuts{};
  bool natural = false;   // widen each range to the pauses round its words
  bool close_gap = true;  // false lifts: the gaps stay
  bool operator==(const SpeechCut&) const = default;
};

const rec::RecordDesc& describe(const CutRange*);
const rec::RecordDesc& describe(const SpeechCut*);

// The body (commands/captions/speech_cleanup_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const SpeechCut& args);

}  // namespace qm_core::commands::captions::speech_cleanup
