/*
 * Brings a word to a form that can be compared: it is decoded to code points, stripped to letters,
 * digits and apostrophes, lower-cased and encoded again, and word_matches compares the result with
 * a target. Separately, member_differs hands one member of two JSON values to a caller's
 * comparison, with null standing in for a missing one.
 */
#include "qm/core/model/clip/compare_steps.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "model/clip/unicode_case.hpp"

namespace qm_core::model::clip {

namespace {

// Decodes UTF-8; a byte that starts no valid sequence is dropped.
std::u32string decode(std::string_view s) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // Stays 0 for a continuation byte or a lead byte that valid UTF-8 does not use, which fails
    // the check below.
    std::size_t n = 0;
    char32_t c = 0;
    if (b0 < 0x80)
      n = 1, c = b0;
    else if (b0 >= 0xC2 && b0 < 0xE0)
      n = 2, c = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 < 0xF0)
      n = 3, c = b0 & 0x0F;
    else if (b0 >= 0xF0 && b0 < 0xF5)
      n = 4, c = b0 & 0x07;
    bool ok = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      ok = (b & 0xC0) == 0x80;
      c = (c << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    ok = ok && !(n == 3 && c < 0x800) && !(n == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
         !(c >= 0xD800 && c <= 0xDFFF);
    if (!ok) {
      // Skips one byte, not n, so a good character right after a broken lead byte is kept: E2 41
      // still yields "A".
      ++i;
      continue;
    }
    out.push_back(c);
    i += n;
  }
  return out;
}

void encode(std::string& out, char32_t c) {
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

// Capital sigma ends a word when a cased letter comes before it and none after it (case-
// ignorable characters between do not count).
bool sigma_ends_word(const std::u32string& s, std::size_t i) {
  bool cased_before = false;
  for (std::size_t k = i; k-- > 0;) {
    if (unicode::is_case_ignorable(s[k])) continue;
    cased_before = unicode::is_cased(s[k]);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t k = i + 1; k < s.size(); ++k) {
    if (unicode::is_case_ignorable(s[k])) continue;
    return !unicode::is_cased(s[k]);
  }
  return true;
}

}  // namespace

// Punctuation goes first, so capital sigma is judged on the filtered word: "ΟΔΟΣ." becomes "οδος"
// with a final sigma.
std::string normalise_word(std::string_view word) {
  std::u32string kept;
  for (char32_t c : decode(word))
    if (c == U'\'' || unicode::is_alphanumeric(c)) kept.push_back(c);
  std::u32string lower;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] == U'\u03A3') {
      lower.push_back(sigma_ends_word(kept, i) ? U'\u03C2' : U'\u03C3');
      continue;
    }
    unicode::append_lower(lower, kept[i]);
  }
  std::string out;
  for (char32_t c : lower) encode(out, c);
  return out;
}

// `target` is compared as it stands, so it must already be in normalised form.
bool word_matches(std::string_view target, std::string_view word) {
  return normalise_word(word) == target;
}

bool member_differs(const nlohmann::json& a, const nlohmann::json& b, std::string_view key,
                    JsonDiffers differs) {
  // Static because the lambda returns a reference to it; a non-object and a missing key look the
  // same to `differs` as an explicit null.
  static const nlohmann::json null_value;
  auto member = [&](const nlohmann::json& o) -> const nlohmann::json& {
    if (!o.is_object()) return null_value;
    const auto it = o.find(key);
    return it == o.end() ? null_value : *it;
  };
  return differs(member(a), member(b), key);
}

}  // namespace qm_core::model::clip
