// The built-in filler vocabulary, per language: filler sounds, words that are often fillers,
// words said twice by accident, and the ones of those that may be doubled on purpose.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm_core::fillers {

// The comparison form of a word: its letters and digits (any script) and apostrophes,
// lower-cased; every other character dropped.
std::string normalise_word(std::string_view word);

// Each tests the comparison form of `word` in the lists of `language` (a transcript's language
// text; none reads as English).
bool is_filler(const std::optional<std::string>& language, std::string_view word);
bool is_maybe_filler(const std::optional<std::string>& language, std::string_view word);
bool is_repeat_word(const std::optional<std::string>& language, std::string_view word);

}  // namespace qm_core::fillers
