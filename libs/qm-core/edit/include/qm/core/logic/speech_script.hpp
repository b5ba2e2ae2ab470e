// What is said on the timeline as it plays now, for editing a video by its words: the words of
// one transcribed recording (none given: the first on the timeline) in lines, each word with its
// timeline start and end in microseconds and fillers marked, and the caption clips.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::logic {

// {"transcribed": false when no spoken word is on the timeline, "lines": [{"start", "end",
// "text", "words": [{"text", "start", "end", "filler" (only when true)}]}], "captions":
// [{"clip_id", "start", "end", "text"}]}. A line ends after a word that ends a sentence (. ? !)
// and before a pause of 0.7 s or more.
nlohmann::json speech_script_snapshot(const model::project::Project& project, std::optional<MediaId> media);

}  // namespace qm_core::logic
