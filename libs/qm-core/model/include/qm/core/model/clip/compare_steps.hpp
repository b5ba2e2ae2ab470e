// Two small comparison steps of the edit commands: whether a spoken word is a given word,
// ignoring case and punctuation, and one member of the script-aware comparison of two JSON
// objects.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace qm_core::model::clip {

// The word with only its letters, digits and ASCII apostrophes kept, fully lower-cased.
std::string normalise_word(std::string_view word);

// Whether `word` normalises to `target` (itself given normalised).
bool word_matches(std::string_view target, std::string_view word);

// The recursive comparison that the member step hands each pair of members to.
using JsonDiffers = bool (*)(const nlohmann::json& a, const nlohmann::json& b,
                             std::string_view member);

// Compares the members of two objects under `key` (a missing member counts as null) by
// `differs`, with the key as the member's name.
bool member_differs(const nlohmann::json& a, const nlohmann::json& b, std::string_view key,
                    JsonDiffers differs);

}  // namespace qm_core::model::clip
