// Bodies of the commands that edit speech by its words: speech_cut (timeline ranges cut out of
// the speech), fillers_remove (every suggested filler cut) and speech_move (words moved).
#pragma once

#include "commands/body.hpp"
#include "qm/core/commands/captions/fillers_remove.hpp"
#include "qm/core/commands/captions/speech_cleanup.hpp"
#include "qm/core/commands/captions/speech_move.hpp"

namespace qm_core::commands::captions::speech_cleanup {
Result run(const Project& project, const SpeechCut& args);
}

namespace qm_core::commands::captions::fillers_remove {
Result run(const Project& project, const FillersRemove& args);
}

namespace qm_core::commands::captions::speech_move {
Result run(const Project& project, const SpeechMove& args);
}
