/*
 * Cleans text for use as a package folder name. safe_file_name works in a fixed order: replace
 * refused characters, trim the ends, then test for device names, since trimming can uncover one.
 */
#include "package/text_rules.hpp"

#include <array>

#include "qm/core/text/utf8.hpp"

namespace qm_library::package {

namespace utf8 = qm_core::text::utf8;

namespace {

// One character and its length in bytes; a byte that starts no well-formed sequence reads as
// itself.
char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  // `i` is a copy, so the caller must step by `len`. It is at least 1, which keeps the caller's
  // loop moving over broken bytes.
  len = utf8::sequence_length(s, i);
  if (len == 0) {
    len = 1;
    return static_cast<unsigned char>(s[i]);
  }
  return utf8::next(s, i);
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) { return utf8::trim_white_space(s); }

std::string_view first_chars(std::string_view s, std::size_t n) { return utf8::first_chars(s, n); }

std::string safe_file_name(std::string_view name) {
  std::string mapped;
  mapped.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    std::size_t len = 0;
    const char32_t c = decode(name, i, len);
    // Covers the control characters too: below 0x20, and 0x7F to 0x9F.
    const bool refused = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'"' || c == U'*' ||
                         c == U'/' || c == U':' || c == U'<' || c == U'>' || c == U'?' ||
                         c == U'\\' || c == U'|';
    if (refused)
      mapped += '-';
    else
      mapped.append(name.substr(i, len));
    i += len;
  }
  // Control characters are already "-" here, so a tab at the end stays as a dash. A name of dots
  // alone comes out empty.
  std::string_view s = trim_unicode_space(mapped);
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.remove_suffix(1);

  // Device names are matched without regard to ASCII case, but the result keeps its own: "con"
  // becomes "_con".
  std::string upper(s);
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  static constexpr std::array<std::string_view, 4> fixed{"CON", "PRN", "AUX", "NUL"};
  bool reserved = false;
  for (auto r : fixed) reserved = reserved || upper == r;
  // COM or LPT with exactly one digit: "lpt1" is reserved, "COM10" is not.
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
      upper[3] >= '0' && upper[3] <= '9')
    reserved = true;
  return reserved ? "_" + std::string(s) : std::string(s);
}

}  // namespace qm_library::package
