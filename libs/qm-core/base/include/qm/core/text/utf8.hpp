// UTF-8 checks and repair shared by everything that takes text from outside: file names,
// documents, protocol lines.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm_core::text::utf8 {

bool valid(std::string_view bytes);
// `bytes` with each maximal ill-formed subpart replaced by one U+FFFD, as decoders following
// the Unicode standard's recommendation do.
std::string lossy(std::string_view bytes);

// A path, or one of its components, as text.
std::string path_text(const std::filesystem::path& path);

// Reads the code point at `at` and moves past it; an ill-formed subpart reads as U+FFFD and
// moves past that subpart.
char32_t next(std::string_view text, std::size_t& at);
// The length of the well-formed sequence at `at`; 0 where an ill-formed subpart starts.
std::size_t sequence_length(std::string_view text, std::size_t at);
void append(std::string& out, char32_t c);
// Big-endian UTF-16 as UTF-8: a surrogate without its partner, or an odd last byte, becomes one
// U+FFFD.
std::string from_utf16be(std::string_view bytes);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without the white space at either end.
std::string_view trim_white_space(std::string_view text);
// `text` without ASCII white space at either end (space, tab, line feed, vertical tab, form
// feed, carriage return), for texts whose rules know no other.
std::string_view trim_ascii_space(std::string_view text);

// The first `count` characters, as `next` reads them (an ill-formed subpart is one); a text
// with fewer is returned whole.
std::string_view first_chars(std::string_view text, std::size_t count);
// The number of characters, as `next` reads them.
std::size_t char_count(std::string_view text);

// Whether the byte carries on a character (10xxxxxx) rather than starting one.
constexpr bool is_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}
// The byte count that keeps `text` whole up to at most `most` bytes: `most` moved back to where
// a character starts (the end of the text when it is shorter).
std::size_t cut_at_char(std::string_view text, std::size_t most);
// The number of bytes that start a character (every byte but continuations): the character
// count of well-formed text without decoding it.
std::size_t lead_byte_count(std::string_view text);

// The runs of text between white space, in order; none for blank text.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace qm_core::text::utf8
