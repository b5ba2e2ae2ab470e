/*
 * Decodes, repairs, measures and slices UTF-8 text that may be malformed, and converts big-endian
 * UTF-16 into it. One validator judges the sequence at a position; lossy, valid and next rest on
 * it, and the Unicode trimming, splitting and character-counting functions walk the text through
 * next. A malformed run therefore counts as one U+FFFD in those walks and in the repaired text
 * alike. Functions that return string_view hand out slices of the caller's text, which must
 * outlive them.
 */
#include "qm/core/text/utf8.hpp"

#include <algorithm>
#include <string>
#include <string_view>

namespace qm_core::text::utf8 {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or 0 with `skip` set to the length of the
// maximal subpart to replace.
std::size_t sequence(std::string_view s, std::size_t at, std::size_t& skip) {
  // Reads without a bounds check, so callers keep `at` below s.size().
  const auto b = static_cast<unsigned char>(s[at]);
  skip = 1;
  if (b < 0x80) return 1;
  std::size_t need = 0;
  // These bounds are narrowed for the second byte only, which is where overlong forms, surrogates
  // and values past U+10FFFF show: E0 80 fails against A0, ED A0 against 9F.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    need = 2;
  } else if (b == 0xED) {
    need = 2, hi = 0x9F;
  } else if (b == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    need = 3;
  } else if (b == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    // Stray continuation bytes, C0, C1 and F5 to FF cannot start a sequence, so skip stays 1.
    return 0;
  }
  std::size_t j = at + 1;
  for (std::size_t k = 0; k < need; ++k, ++j) {
    if (j >= s.size()) break;
    const auto c = static_cast<unsigned char>(s[j]);
    if (c < lo || c > hi) break;
    lo = 0x80, hi = 0xBF;
  }
  if (j - at == need + 1) return need + 1;
  // For E2 82 followed by 'A', j stops two past `at`: both bytes are replaced together and 'A' is
  // read afresh.
  skip = j - at;
  return 0;
}

}  // namespace

std::string lossy(std::string_view s) {
  std::string out;
  // Enough for well-formed input; a single bad byte grows to three, so the string may still
  // reallocate.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t skip = 0;
    if (const std::size_t n = sequence(s, i, skip)) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append(replacement);
      i += skip;
    }
  }
  return out;
}

bool valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t skip = 0;
    const std::size_t n = sequence(s, i, skip);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string path_text(const std::filesystem::path& path) { return lossy(path.native()); }

char32_t next(std::string_view s, std::size_t& at) {
  std::size_t skip = 0;
  const std::size_t n = sequence(s, at, skip);
  // `at` moves by at least one byte even here, which is what lets the callers' loops end. A real
  // U+FFFD in the text returns the same value.
  if (n == 0) {
    at += skip;
    return 0xFFFD;
  }
  const auto b0 = static_cast<unsigned char>(s[at]);
  // The masks strip the length bits from the lead byte: E2 82 AC starts as 2, becomes 0x82, then
  // 0x20AC.
  char32_t c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
  at += n;
  return c;
}

std::size_t sequence_length(std::string_view s, std::size_t at) {
  std::size_t skip = 0;
  return sequence(s, at, skip);
}

std::string from_utf16be(std::string_view bytes) {
  std::string out;
  const auto unit = [&](std::size_t at) {
    return static_cast<char32_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                 static_cast<unsigned char>(bytes[at + 1]));
  };
  const std::size_t units = bytes.size() / 2;
  for (std::size_t k = 0; k < units; ++k) {
    char32_t c = unit(2 * k);
    if (c >= 0xD800 && c < 0xDC00 && k + 1 < units) {
      const char32_t lo = unit(2 * k + 2);
      if (lo >= 0xDC00 && lo < 0xE000) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra ++k then steps over the
        // low half.
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++k;
      }
    }
    // A surrogate still here has no partner, and append would encode it as three invalid bytes.
    append(out, c >= 0xD800 && c < 0xE000 ? char32_t{0xFFFD} : c);
  }
  if (bytes.size() % 2) append(out, 0xFFFD);
  return out;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The code points with Unicode's White_Space property; the zero-width space U+200B is not one.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (!is_white_space(next(text, at))) break;
    begin = at;
  }
  // Decoding only runs forwards, so the second pass remembers the end of the last character that
  // is not white space. Text of nothing but white space leaves end equal to begin, an empty slice.
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();)
    if (!is_white_space(next(text, at))) end = at;
  return text.substr(begin, end - begin);
}

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view space = " \t\n\v\f\r";
  const std::size_t begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return text.substr(text.size());
  return text.substr(begin, text.find_last_not_of(space) + 1 - begin);
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) next(text, at);
  return text.substr(0, at);
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); ++n) next(text, at);
  return n;
}

// Backs up from `most` to the start of the character it would split: for 'a' then E2 82 AC, a
// limit of 2 gives 1.
std::size_t cut_at_char(std::string_view text, std::size_t most) {
  std::size_t end = std::min(most, text.size());
  while (end > 0 && end < text.size() && is_continuation(text[end])) --end;
  return end;
}

// Cheaper than char_count but not equal on malformed text: a stray continuation byte adds nothing
// here and one there.
std::size_t lead_byte_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += is_continuation(c) ? 0 : 1;
  return n;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < text.size()) {
    // next moves i past the character, so its start is kept as the place where a word begins or
    // ends.
    const std::size_t at = i;
    if (is_white_space(next(text, i))) {
      if (in_word) out.push_back(text.substr(start, at - start));
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      start = at;
    }
  }
  // A word that runs to the end of the text has no white space to close it.
  if (in_word) out.push_back(text.substr(start));
  return out;
}

}  // namespace qm_core::text::utf8
