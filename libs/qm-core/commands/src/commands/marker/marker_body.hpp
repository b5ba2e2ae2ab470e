// Command bodies of this module (see body.hpp), and those of the transcript word fix, restored
// speech and closed lane gaps.
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/captions/speech_restore.hpp"
#include "qm/core/commands/captions/transcript_word_set.hpp"
#include "qm/core/commands/marker/marker_delete.hpp"
#include "qm/core/commands/marker/marker_modify.hpp"
#include "qm/core/commands/timeline/remove_gaps.hpp"

namespace qm_core::commands::marker::marker_delete {
Result run(const Project& project, const MarkerDelete& args);
}

namespace qm_core::commands::marker::marker_modify {
Result run(const Project& project, const MarkerModify& args);
}

namespace qm_core::commands::captions::transcript_word_set {
Result run(const Project& project, const TranscriptWordSet& args);
}

namespace qm_core::commands::captions::speech_restore {
Result run(const Project& project, const SpeechRestore& args);
}

namespace qm_core::commands::timeline::remove_gaps {
Result run(const Project& project, const TimelineRemoveGaps& args);
}
