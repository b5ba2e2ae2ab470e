// The speech clean-up plan in its JSON forms, for callers outside the core: a request tagged by
// "kind" ("dead_air" with "min_gap" and "keep" in microseconds; "retakes" with "match_words" and
// "window"; "fillers" with "words"; each with an optional "media_id") and the proposed cuts as
// {"start", "end", "kind", "text", "word", "suggested"} ("text" and "word" left out when empty).
// The project is only read.
#pragma once

#include <expected>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::logic {

// A request that can't be read answers its reader's text; a planner's refusal its CoreError.
using SpeechCleanupFailure = std::variant<std::string, edit::CoreError>;

std::expected<nlohmann::json, SpeechCleanupFailure> plan_speech_cleanup(
    const model::project::Project& project, const nlohmann::json& request);

}  // namespace qm_core::logic
