/*
 * Decodes and encodes UTF-8 by hand and leaves character properties and lower-casing to ICU. chars
 * is the strict decoder behind is_valid_utf8, valid_utf8 and trim; char_count and first_chars only
 * tell lead bytes from continuation bytes, so they neither check nor repair the text.
 */
#include "tools/text/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qm_mcp::text {

std::vector<char32_t> chars(std::string_view text, bool* valid) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  while (i < text.size()) {
    const unsigned char b = byte(i);
    std::size_t len = 0;
    char32_t c = 0;
    // The lead byte gives the length and the top bits. A stray continuation byte, or 0xF8 and
    // above, leaves `len` at 0 and counts as malformed.
    if (b < 0x80) {
      len = 1;
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      c = b & 0x07;
    }
    // The length is checked before the loop, so it never reads past the end.
    bool ok = len != 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80)
        ok = false;
      else
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // The smallest character that needs each length. C0 80 decodes to 0, below 0x80, so this
    // overlong form is refused, as are surrogates.
    static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      // Only ever cleared, so the caller must set it to true first.
      if (valid) *valid = false;
      out.push_back(0xFFFD);
      // Steps one byte, not `len`: a cut-off E2 82 gives two U+FFFD.
      ++i;
      continue;
    }
    out.push_back(c);
    i += len;
  }
  return out;
}

// U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_valid_utf8(std::string_view text) {
  bool valid = true;
  chars(text, &valid);
  return valid;
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : chars(text)) append_utf8(out, c);
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char b : text)
    if ((b & 0xC0) != 0x80) ++n;
  return n;
}

std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  std::size_t seen = 0;
  while (i < text.size()) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops at the lead byte after the nth character, so that character's continuation bytes are
      // kept.
      if (seen == n) break;
      ++seen;
    }
    ++i;
  }
  return std::string(text.substr(0, i));
}

std::string lower(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  // The root locale keeps the result the same whatever the computer's language; Turkish rules
  // would change "I".
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  const auto t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

std::string trim(std::string_view text) {
  // Trimming works on decoded characters, so malformed bytes come back as U+FFFD.
  const std::vector<char32_t> cs = chars(text);
  std::size_t a = 0;
  std::size_t b = cs.size();
  while (a < b && is_white_space(cs[a])) ++a;
  while (b > a && is_white_space(cs[b - 1])) --b;
  std::string out;
  for (std::size_t i = a; i < b; ++i) append_utf8(out, cs[i]);
  return out;
}

}  // namespace qm_mcp::text
