/*
 * Checks whether text reads as a web address, and whether it will do as a login name once trimmed.
 */
#include "qm/core/model/capture_text.hpp"

#include <cstddef>
#include <string>

#include "model/clip/unicode_case.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::model {

namespace utf8 = text::utf8;

bool is_web_address(std::string_view text) {
  if (text.size() > 2048) return false;
  for (std::size_t at = 0; at < text.size();)
    if (utf8::is_white_space(utf8::next(text, at))) return false;
  const std::string_view t = utf8::trim_white_space(text);
  if (t.size() < 8) return false;
  std::string head(t.substr(0, 8));
  for (char& c : head)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return head.starts_with("https://") || head.starts_with("http://");
}

bool login_name_ok(std::string_view text) {
  const std::string_view t = utf8::trim_white_space(text);
  // The limit counts bytes, not letters: 64 bytes hold only 32 two-byte letters.
  if (t.empty() || t.size() > 64) return false;
  for (std::size_t at = 0; at < t.size();) {
    const char32_t c = utf8::next(t, at);
    if (!(clip::unicode::is_alphanumeric(c) || c == U' ' || c == U'.' || c == U'-' || c == U'_'))
      return false;
  }
  return true;
}

}  // namespace qm_core::model
