#include "package/text_rules.hpp"

#include <array>

#include "qm/core/text/utf8.hpp"

namespace qm_library::package {

namespace utf8 = qm_core::text::utf8;

namespace {

// Decodes one code point of UTF-8 at `i` (valid text assumed; a stray byte reads as itself).
char32_t decode(std::string_view s, std::size_t i, std::size_t& len) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0xC0) {
    len = 1;
    return c;
  }
  len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (i + len > s.size()) {
    len = 1;
    return c;
  }
  char32_t cp = c & (0x3F >> (len - 1));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (b(k) & 0x3F);
  return cp;
}

// Length of the last code point of `s` (non-empty).
std::size_t last_len(std::string_view s) {
  std::size_t k = 1;
  while (k < s.size() && k < 4 && (static_cast<unsigned char>(s[s.size() - k]) & 0xC0) == 0x80) ++k;
  return k;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t len = 0;
  while (!s.empty() && utf8::is_white_space(decode(s, 0, len))) s.remove_prefix(len);
  while (!s.empty()) {
    const std::size_t k = last_len(s);
    std::size_t got = 0;
    if (!utf8::is_white_space(decode(s, s.size() - k, got)) || got != k) break;
    s.remove_suffix(k);
  }
  return s;
}

std::string_view first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < n; ++count) {
    std::size_t len = 0;
    decode(s, i, len);
    i += len;
  }
  return s.substr(0, i);
}

std::string safe_file_name(std::string_view name) {
  std::string mapped;
  mapped.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    std::size_t len = 0;
    const char32_t c = decode(name, i, len);
    const bool refused = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == U'"' || c == U'*' ||
                         c == U'/' || c == U':' || c == U'<' || c == U'>' || c == U'?' ||
                         c == U'\\' || c == U'|';
    if (refused)
      mapped += '-';
    else
      mapped.append(name.substr(i, len));
    i += len;
  }
  std::string_view s = trim_unicode_space(mapped);
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && (s.back() == '.' || s.back() == ' ')) s.remove_suffix(1);

  std::string upper(s);
  for (char& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  static constexpr std::array<std::string_view, 4> fixed{"CON", "PRN", "AUX", "NUL"};
  bool reserved = false;
  for (auto r : fixed) reserved = reserved || upper == r;
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
      upper[3] >= '0' && upper[3] <= '9')
    reserved = true;
  return reserved ? "_" + std::string(s) : std::string(s);
}

}  // namespace qm_library::package
