// UTF-8 helpers: file names as text, and code points for white-space splitting.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qm_library::assets::utf8 {

// `bytes` with every ill-formed sequence replaced by U+FFFD (one per maximal invalid subpart).
std::string lossy(std::string_view bytes);
bool valid(std::string_view bytes);

// A path, or one of its components, as text.
std::string path_text(const std::filesystem::path& path);

// Reads the code point at `at` and moves past it; an ill-formed byte reads as U+FFFD and
// moves one byte on.
char32_t next(std::string_view text, std::size_t& at);
void append(std::string& out, char32_t c);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

}  // namespace qm_library::assets::utf8
