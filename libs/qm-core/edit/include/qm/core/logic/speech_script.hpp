// What is said on the timeline as it plays now, for editing a video by its words: the words of
// one transcribed recording (none given: the first on the timeline) with their timeline start and
// end and fillers marked.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::logic {

// The media item's words as they play now (after cuts and moves), by timeline start, a word with
// the same start and text as the one before it dropped. Without a media item: the first clip's
// on a speech track whose media has a transcript; none when nothing qualifies.
std::vector<model::media::TimelineWord> script_words(const model::project::Project& project,
                                                     std::optional<MediaId> media);

}  // namespace qm_core::logic
