// The rules a text clip's words and style keep, whichever road writes them: the adding command,
// a restyle, a whole new content, or a file read from elsewhere (reported by the validator).
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/text_content.hpp"

namespace qm_core::model::clip {

// Invalid "text can't be empty" when the trimmed text (or, without one, the spans' joined text)
// is empty and the effect is not a counter, which shows its own digits.
std::expected<void, edit::CoreError> check_text_words(const TextContent& content);

// "" (no colour) or "#RRGGBB", the "#" optional, after trimming white space; otherwise Invalid
// "<colour> isn't a colour like #FF5A36".
std::expected<void, edit::CoreError> check_text_colour(std::string_view colour);

// The colour a stored text may hold: as above, or "#RRGGBBAA" (recipes write see-through text,
// and the renderer reads its alpha); otherwise Invalid "<colour> isn't a colour like #FF5A36 or
// #FF5A3680".
std::expected<void, edit::CoreError> check_stored_text_colour(std::string_view colour);

// Invalid "size must be a finite number above 0 (got …)".
std::expected<void, edit::CoreError> check_text_size(float size);

// OutOfRange "weight must be 100–900 (got …)".
std::expected<void, edit::CoreError> check_text_weight(std::uint16_t weight);

// What an edit may give a text beyond what a stored one holds, so that it can be drawn: a size
// of at most `largest_text_size`, Invalid "size must be at most 2000 (got …)". (The length of
// its words is capped by the document, for every command that writes them.)
inline constexpr float largest_text_size = 2000;
std::expected<void, edit::CoreError> check_text_limits(const TextContent& content);

// The first failing of the four checks above the limits, in that order, then the limits.
std::expected<void, edit::CoreError> check_text_content(const TextContent& content);

}  // namespace qm_core::model::clip
