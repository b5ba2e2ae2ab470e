/*
 * Works on UTF-8 text by characters instead of bytes. Decoding, counting, cutting and trimming go
 * to the core's utf8 functions, while case and character classes come from ICU and so follow its
 * Unicode data.
 */
#include "tools/text/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "qm/core/text/utf8.hpp"

namespace qm_mcp::text {

namespace utf8 = qm_core::text::utf8;

std::vector<char32_t> chars(std::string_view text) {
  std::vector<char32_t> out;
  // A character takes at least one byte, so the byte count is an upper bound.
  out.reserve(text.size());
  // next moves i past what it decoded, so the loop has no step of its own.
  for (std::size_t i = 0; i < text.size();) out.push_back(utf8::next(text, i));
  return out;
}

std::size_t char_count(std::string_view text) { return utf8::char_count(text); }

std::string first_chars(std::string_view text, std::size_t n) {
  return std::string(utf8::first_chars(text, n));
}

namespace {

template <typename Case>
std::string recased(std::string_view text, Case apply) {
  // The case change runs on a UTF-16 copy and may alter the length: "ß" upper-cases to "SS".
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  apply(u);
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string lower(std::string_view text) {
  // The root locale keeps the result the same on every machine; Turkish rules would turn "I" into
  // a dotless "ı".
  return recased(text, [](icu::UnicodeString& u) { u.toLower(icu::Locale::getRoot()); });
}

std::string upper(std::string_view text) {
  return recased(text, [](icu::UnicodeString& u) { u.toUpper(icu::Locale::getRoot()); });
}

bool is_alphabetic(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t c) {
  const auto t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// Ill-formed bytes come back replaced, so the result is always well-formed text.
std::string trim(std::string_view text) { return utf8::lossy(utf8::trim_white_space(text)); }

}  // namespace qm_mcp::text
