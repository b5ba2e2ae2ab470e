// Texts and small JSON lists turned into lists of words, lines and names: what recipes, presets,
// captions, brand kits, icon search, the LUT reader and the media folders read their list
// arguments with. Each reads its input once, in order, and returns a new list; none fails.
//
// White space is Unicode white space unless a function says ASCII; upper and lower case are the
// full Unicode mappings (one character may become several); alphanumeric is an ASCII letter or
// digit, or from U+00AA on any alphabetic or numeric character.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_core::model::text_lists {

std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);

// Split at white space, empty pieces dropped; the case forms change each piece.
std::vector<std::string> text_words(std::string_view text);
std::vector<std::string> upper_case_words(std::string_view text);
std::vector<std::string> lower_case_words(std::string_view text);
// The maximal runs of alphanumeric characters, lower-cased: "Wi-Fi router" gives wi, fi, router.
std::vector<std::string> lower_case_alnum_words(std::string_view text);

// Split at each "\n", a "\r" before it removed, no empty last line after a final "\n".
std::vector<std::string> text_lines(std::string_view text);
// Split at each "\n", each piece trimmed and upper-cased, blank ones dropped.
std::vector<std::string> upper_case_lines(std::string_view text);
// Split at each "," (comma items) or each "\n" (line items), each piece trimmed, empty ones
// dropped.
std::vector<std::string> comma_list_items(std::string_view text);
std::vector<std::string> line_list_items(std::string_view text);
// A list argument given as JSON: an array gives its string items, a string holding a line feed
// its lines, any other string its comma items, anything else nothing.
std::vector<std::string> list_argument_items(const nlohmann::json& value);

std::vector<std::string> json_strings(std::span<const nlohmann::json> values);
// A string item's own text, any other item's compact JSON text.
std::vector<std::string> json_array_texts(std::span<const nlohmann::json> values);

// One data line of a colour lookup table: split at ASCII white space (space, tab, line feed, form
// feed, carriage return; not vertical tab), each piece read as a 32-bit float (sign, exponent,
// inf, infinity and nan in any case); none where a piece doesn't read.
std::vector<std::optional<float>> cube_line_numbers(std::string_view line);

// Byte-exact filters.
std::vector<std::string> strings_except(std::span<const std::string> texts, std::string_view text);
// The folders that are neither `folder` nor below it: "a/bc" survives "a/b", "a/b/c" doesn't.
std::vector<std::string> folders_outside(std::span<const std::string> folders,
                                         std::string_view folder);
std::vector<std::string> upper_case_all_but(std::span<const std::string> texts, std::size_t at);
template <class T>
std::vector<T> refs_all_but(std::span<const T> refs, std::size_t at) {
  std::vector<T> out;
  for (std::size_t i = 0; i < refs.size(); ++i)
    if (i != at) out.push_back(refs[i]);
  return out;
}
std::vector<const std::string*> words_longer_than_three(std::span<const std::string> texts);

// Stop colours that read as "#RRGGBB" (either case), each channel from 0 to 1; others left out.
std::vector<std::array<float, 3>> gradient_stop_colours(std::span<const std::string> stops);

// White-space-separated words trimmed to their first and last alphanumeric character; words
// without one left out: "(hello), -- world!" gives hello, world.
std::vector<std::string> trimmed_words(std::string_view text);
// The non-empty white-space-separated words, at most `limit` of them.
std::vector<std::string_view> split_words(std::string_view text,
                                          std::size_t limit = static_cast<std::size_t>(-1));
// The run of non-alphanumeric characters ending the text, last character first.
std::u32string trailing_non_alnum_chars(std::string_view text);

}  // namespace qm_core::model::text_lists
