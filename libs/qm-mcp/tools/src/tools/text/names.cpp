/*
 * Turns a name into a file stem and compares names. The stem is built in steps, trim, lower-case,
 * replace, then join the pieces between dashes, so different names can share one stem.
 */
#include "tools/text/names.hpp"

#include <algorithm>

#include "qm/core/text/utf8.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::text {

std::string file_slug_chars(std::string_view text) {
  std::string out;
  for (const char32_t c : chars(text)) {
    const bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const bool kept = ascii || (c >= 0xAA && is_alphabetic(c)) || (c >= 0xB2 && is_numeric(c));
    if (kept)
      qm_core::text::utf8::append(out, c);
    else
      out += '-';
  }
  return out;
}

std::string name_file_stem(std::string_view name) {
  std::string out;
  const std::string slug = file_slug_chars(lower(trim(name)));
  // " My  Look! " has the slug "my--look-": the empty piece between the two dashes is skipped and
  // the result is "my-look".
  for (std::size_t at = 0; at < slug.size();) {
    // Without a further dash find gives npos; min makes that the size, so the last piece is taken
    // and the loop ends.
    const std::size_t dash = std::min(slug.find('-', at), slug.size());
    if (dash > at) out += (out.empty() ? "" : "-") + slug.substr(at, dash - at);
    at = dash + 1;
  }
  return out;
}

bool same_name_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto fold = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  return std::ranges::equal(a, b, [&](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace qm_mcp::text
