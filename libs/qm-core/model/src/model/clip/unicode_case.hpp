// Unicode character properties and full case mappings that letter-case display needs.
#pragma once

#include <string>

namespace qm_core::model::clip::unicode {

bool is_alphanumeric(char32_t c);  // Alphabetic, or a number (Nd, Nl, No)
bool is_alphabetic(char32_t c);
bool is_uppercase(char32_t c);  // the Uppercase property
bool is_white_space(char32_t c);
bool is_cased(char32_t c);
bool is_case_ignorable(char32_t c);

// Append the full mapping of `c` (one to three characters; `c` itself when it has none).
void append_upper(std::u32string& out, char32_t c);
void append_lower(std::u32string& out, char32_t c);

}  // namespace qm_core::model::clip::unicode
