// Characters (Unicode scalar values) of UTF-8 text, for cuts that never split one. Decoding,
// encoding and repair come from qm/core/text/utf8.hpp; these add what the tools need on top.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm_mcp::text {

// Decodes the text; each ill-formed subpart reads as U+FFFD.
std::vector<char32_t> chars(std::string_view text);

std::size_t char_count(std::string_view text);
// The first `n` characters.
std::string first_chars(std::string_view text, std::size_t n);

// Full Unicode lower-casing.
std::string lower(std::string_view text);
std::string upper(std::string_view text);
bool is_alphabetic(char32_t c);
// General categories Nd, Nl and No.
bool is_numeric(char32_t c);
// White space trimmed from both ends.
std::string trim(std::string_view text);

}  // namespace qm_mcp::text
