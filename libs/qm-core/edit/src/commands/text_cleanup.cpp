#include "commands/text_cleanup.hpp"

#include <cstdint>

#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::text {

namespace utf8 = qm_core::text::utf8;

namespace {

// Length of the UTF-8 sequence starting at `i` and its code point; a broken sequence is one
// byte long and decodes to nothing useful.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 0x2) {
      cp = 0xFFFD;
      return 1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

}  // namespace

std::string_view trim_space(std::string_view text) { return utf8::trim_white_space(text); }

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t taken = 0; i < text.size() && taken < count; ++taken) {
    char32_t cp = 0;
    i += decode(text, i, cp);
  }
  return std::string(text.substr(0, i));
}

std::string clean_name(std::string_view text) { return first_chars(trim_space(text), 60); }

}  // namespace qm_core::commands::text
