// The cuts a speech cut makes: each non-empty cut, its start held at 0 or later, and with the
// `natural` flag widened into the silence round the words it holds (120 ms of room left after
// the word before, 80 ms before the word after, or half the gap when it is shorter).
#pragma once

#include <span>
#include <vector>

#include "qm/core/commands/captions/speech_cleanup.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/core/range.hpp"

namespace qm_core::logic {

std::vector<Range> natural_cut_bounds(
    std::span<const commands::captions::speech_cleanup::CutRange> cuts,
    const commands::captions::speech_cleanup::SpeechCut& args,
    std::span<const model::media::TimelineWord> words);

}  // namespace qm_core::logic
