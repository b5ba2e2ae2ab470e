// Characters (Unicode scalar values) of UTF-8 text, for cuts that never split one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm_mcp::text {

// Decodes the text; a malformed byte counts as U+FFFD and clears `valid`.
std::vector<char32_t> chars(std::string_view text, bool* valid = nullptr);
void append_utf8(std::string& out, char32_t c);

bool is_valid_utf8(std::string_view text);
// The text with every malformed byte replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

std::size_t char_count(std::string_view text);
// The first `n` characters.
std::string first_chars(std::string_view text, std::size_t n);

// Full Unicode lower-casing.
std::string lower(std::string_view text);
bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No.
bool is_numeric(char32_t c);
bool is_white_space(char32_t c);
// White space trimmed from both ends.
std::string trim(std::string_view text);

}  // namespace qm_mcp::text
