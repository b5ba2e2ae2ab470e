/*
 * Thin forwards to the UTF-8 helpers, joined into one rule for names.
 */
#include "commands/text_cleanup.hpp"

#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::text {

namespace utf8 = qm_core::text::utf8;

std::string_view trim_space(std::string_view text) { return utf8::trim_white_space(text); }

std::string first_chars(std::string_view text, std::size_t count) {
  return std::string(utf8::first_chars(text, count));
}

// Trimmed first, so leading white space uses up none of the 60.
std::string clean_name(std::string_view text) { return first_chars(trim_space(text), 60); }

}  // namespace qm_core::commands::text
