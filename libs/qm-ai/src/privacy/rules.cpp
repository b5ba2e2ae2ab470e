/*
 * Finds private text in one recognised line of a picture and tells where it sits and how to label
 * it without showing it. Each requested kind runs its pattern over the line, and most add checks
 * such as a checksum or a digit count before a candidate is collected. Overlapping candidates are
 * then thinned, longest first, and the survivors are put in reading order, given a masked label
 * and mapped to a box. Offsets are bytes into the line's text throughout, while labels are cut by
 * whole characters.
 */
#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "qm/ai/collection.hpp"
#include "qm/ai/privacy/privacy.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::privacy {

namespace utf8 = qm_core::text::utf8;

// Joins the boxes of the word runs that the byte range touches. Right and bottom edges are tracked
// apart from the box, because its width and height would go stale as x and y move.
Box match_box(const TextLine& line, std::uint64_t start, std::uint64_t end) {
  std::optional<Box> joined;
  float right = 0, bottom = 0;
  for (const vision::TextWord* run : runs_in_byte_range(line.words, start, end)) {
    const vision::TextWord& w = *run;
    if (!joined) {
      joined = w.box;
      right = w.box.x + w.box.width;
      bottom = w.box.y + w.box.height;
      continue;
    }
    joined->x = std::min(joined->x, w.box.x);
    joined->y = std::min(joined->y, w.box.y);
    right = std::max(right, w.box.x + w.box.width);
    bottom = std::max(bottom, w.box.y + w.box.height);
  }
  if (joined) return {joined->x, joined->y, right - joined->x, bottom - joined->y};
  // Without runs the box is estimated as if every byte were equally wide: bytes 5 to 10 of a
  // 20-byte line that is 200 wide start 50 in and span 50. The minimum of 1 avoids dividing by
  // zero on empty text.
  auto length = static_cast<float>(std::max<std::size_t>(line.text.size(), 1));
  return {line.box.x + line.box.width * static_cast<float>(start) / length, line.box.y,
          line.box.width * static_cast<float>(end - start) / length, line.box.height};
}

namespace rules {

namespace {

constexpr std::string_view bullets = "\u2022\u2022\u2022";

// utf8::next moves `at` forward itself, so the loop has no step of its own.
std::vector<char32_t> chars_of(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < text.size();) out.push_back(utf8::next(text, at));
  return out;
}
std::string text_of(const std::vector<char32_t>& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (auto i = from; i < to && i < chars.size(); ++i) utf8::append(out, chars[i]);
  return out;
}
std::string first_char(std::string_view text) {
  auto c = chars_of(text);
  return text_of(c, 0, 1);
}
std::string last_chars(std::string_view text, std::size_t n) {
  auto c = chars_of(text);
  return text_of(c, c.size() > n ? c.size() - n : 0, c.size());
}

// Lower case for ASCII and the Latin-1 letters, which is what screen text in these rules holds.
std::string lower(std::string_view text) {
  std::string out;
  for (auto c : chars_of(text)) {
    // Capitals in both ranges lie 32 below their small letters, as U+00C9 and U+00E9 do; 0xD7 is
    // the multiplication sign and has no case.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c += 32;
    utf8::append(out, c);
  }
  return out;
}

// A word character for the person's words: ASCII letters, digits and underscore, and every
// letter beyond ASCII (the pattern engine's own boundary knows ASCII only).
bool word_char(char32_t c) {
  // From 0xAA up everything counts as a letter except white space and the listed punctuation
  // blocks.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         (c >= 0xAA && !qm_core::text::utf8::is_white_space(c) && c != 0x2022 &&
          !(c >= 0x2000 && c <= 0x206F) && !(c >= 0x3000 && c <= 0x303F) &&
          !(c >= 0xFF00 && c <= 0xFF0F));
}
// True when exactly one side of the offset is a word character; the ends of the text count as
// none. So "ann" inside "hannah" has no boundary on either side. The character before is found by
// stepping back over continuation bytes to its lead byte.
bool word_boundary(std::string_view text, std::size_t at) {
  bool before = false, after = false;
  if (at > 0) {
    std::size_t back = at - 1;
    while (back > 0 && utf8::is_continuation(text[back])) --back;
    std::size_t p = back;
    before = word_char(utf8::next(text, p));
  }
  if (at < text.size()) {
    std::size_t p = at;
    after = word_char(utf8::next(text, p));
  }
  return before != after;
}

// A candidate as a half-open byte range. The text is a normalised form for some kinds (lower case,
// digits alone, spaces removed), so its length can differ from end - start.
struct RuleMatch {
  std::size_t start = 0, end = 0;
  FindKind kind;
  std::string text;
};

// Returns a shared pattern by index: 0 email, 1 keys with a known prefix, 2 long unbroken tokens,
// 3 IBAN shape, 4 runs of digits with separators, 5 a value after a label such as "password:".
// Each is compiled on first use, once even with several threads, and is never freed. A pattern
// that fails to compile gives null, which callers treat as no matches.
const RE2* fixed(int which) {
  static const RE2* patterns[6] = {};
  static std::once_flag once[6];
  static const char* sources[6] = {
      "(?i)[a-z0-9._%+\\-]+@[a-z0-9\\-]+(?:\\.[a-z0-9\\-]+)*\\.[a-z]{2,}",
      "\\b(?:sk-[A-Za-z0-9_\\-]{16,}|sk_(?:live|test)_[A-Za-z0-9]{12,}|pk_(?:live|test)_[A-Za-z0-9]"
      "{12,}|"
      "rk_(?:live|test)_[A-Za-z0-9]{12,}|gh[pousr]_[A-Za-z0-9]{20,}|github_pat_[A-Za-z0-9_]{20,}|"
      "AKIA[A-Z0-9]{16}|xox[bpars]-[A-Za-z0-9\\-]{10,}|AIza[A-Za-z0-9_\\-]{30,}|glpat-[A-Za-z0-9_"
      "\\-]{16,}|"
      "eyJ[A-Za-z0-9_\\-]{8,}\\.[A-Za-z0-9_\\-]{8,}\\.[A-Za-z0-9_\\-]{8,})",
      "[A-Za-z0-9_\\-+/]{24,}={0,2}",
      "\\b[A-Z]{2}\\d{2}(?: ?[A-Z0-9]){11,30}\\b",
      "\\+?\\(?\\d[\\d \\-.()]{5,}\\d",
      "(?i)\\b(?:password|passwd|passcode|pass|pin|secret|token|api[ _-]?key)\\s*[:=]\\s*(\\S+)",
  };
  std::call_once(once[which], [&] {
    RE2::Options options;
    options.set_log_errors(false);
    auto* re = new RE2(sources[which], options);  // kept for the process
    if (re->ok())
      patterns[which] = re;
    else
      delete re;
  });
  return patterns[which];
}

template <class F>
void each_match(const RE2& re, std::string_view text, F&& f) {
  re2::StringPiece input(text.data(), text.size());
  re2::StringPiece groups[2];
  // Asks for the whole match and at most the first capture; RE2 fails the match if asked for more
  // groups than the pattern has.
  int count = std::min(2, re.NumberOfCapturingGroups() + 1);
  std::size_t at = 0;
  // Searches on from an offset in the full text instead of a shortened view, so \b still sees the
  // character before it.
  while (at <= text.size() && re.Match(input, at, text.size(), RE2::UNANCHORED, groups, count)) {
    auto start = static_cast<std::size_t>(groups[0].data() - text.data());
    auto end = start + groups[0].size();
    f(groups, text.data());
    if (end == start) {
      // An empty match must still move on, by a whole character, or the loop would never end.
      at = end + std::max<std::size_t>(1, utf8::sequence_length(text, end));
    } else {
      at = end;
    }
  }
}

bool has(const FindOptions& o, FindKind k) {
  return std::find(o.kinds.begin(), o.kinds.end(), k) != o.kinds.end();
}

// Shannon entropy in bits per character. It can't exceed log2 of the number of distinct
// characters, so 24 characters made of two equally frequent ones give 1.0 and 24 different ones
// about 4.58. Empty text gives 0.
double entropy(std::string_view text) {
  auto chars = chars_of(text);
  std::map<char32_t, std::size_t> counts;
  for (auto c : chars) ++counts[c];
  double h = 0;
  for (auto& [c, n] : counts) {
    double p = static_cast<double>(n) / static_cast<double>(chars.size());
    h -= p * std::log2(p);
  }
  return h;
}

// The mod 97 check: the first four characters go to the end, letters count as 10 to 35, and the
// whole number must leave 1.
bool iban_checks(const std::string& compact) {
  if (compact.size() < 15 || compact.size() > 34) return false;
  auto chars = chars_of(compact);
  // Relies on the length test above, as rotating by four needs at least four characters.
  std::rotate(chars.begin(), chars.begin() + 4, chars.end());
  int r = 0;
  for (auto c : chars) {
    if (c >= '0' && c <= '9')
      r = (r * 10 + static_cast<int>(c - '0')) % 97;
    else if (c >= 'A' && c <= 'Z')
      r = (r * 100 + static_cast<int>(c - 'A' + 10)) % 97;
    else
      return false;
  }
  return r == 1;
}

// Counts from the right and doubles every second digit, taking 9 off results above 9, so 7 becomes
// 14 and then 5. For "18" the sum is 8 + 2 = 10, which passes. Expects digits only; an empty
// string passes, so the caller checks the length first.
bool luhn(const std::string& digits) {
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    int d = digits[digits.size() - 1 - i] - '0';
    sum += i % 2 == 0 ? d : (d < 5 ? 2 * d : 2 * d - 9);
  }
  return sum % 10 == 0;
}

// Makes the person's words match literally, so the dot in "a.b" doesn't match any character.
std::string escape_literal(std::string_view word) {
  return RE2::QuoteMeta(re2::StringPiece(word.data(), word.size()));
}

}  // namespace

std::string find_label(FindKind kind, std::string_view slice) {
  std::string b(bullets);
  switch (kind) {
    case FindKind::email: {
      auto at = slice.find('@');
      auto local = slice.substr(0, at);
      std::string_view domain =
          at == std::string_view::npos ? std::string_view{} : slice.substr(at + 1);
      auto dot = domain.rfind('.');
      std::string_view last =
          dot == std::string_view::npos ? std::string_view{} : domain.substr(dot + 1);
      return first_char(local) + b + "@" + first_char(domain) + b + "." + std::string(last);
    }
    case FindKind::phone:
      return b + " " + last_chars(slice, 2);
    case FindKind::card:
      return b + " " + last_chars(slice, 4);
    case FindKind::iban:
      return text_of(chars_of(slice), 0, 2) + b + " " + last_chars(slice, 2);
    case FindKind::key: {
      std::string head;
      // Keeps at most four leading characters and stops at the first that is no letter, "_" or
      // "-": "sk-ab12" keeps "sk-a", "AB1C" keeps "AB".
      for (char c : slice.substr(0, 4)) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-')) break;
        head += c;
      }
      return head + b;
    }
    case FindKind::password:
      // Shows nothing of the value, and the fixed width doesn't give away its length.
      return b + b;
    case FindKind::words:
      return first_char(slice) + b;
  }
  return b;
}

// The order in which kinds are tried matters: the sorts below are stable, so of two candidates
// with the same range the one added first wins. A prefixed key after "token=" is therefore
// reported as a key when both kinds are on.
std::vector<LineFind> find_private_text(const TextLine& line, const FindOptions& options) {
  const std::string_view text = line.text;
  std::vector<RuleMatch> matches;
  // Turns a group into offsets by pointer difference, which holds because each_match searches this
  // same buffer.
  auto span = [&](const re2::StringPiece& g) {
    auto start = static_cast<std::size_t>(g.data() - text.data());
    return std::pair{start, start + g.size()};
  };
  if (has(options, FindKind::email))
    if (const auto* re = fixed(0))
      each_match(*re, text, [&](const re2::StringPiece* g, const char*) {
        auto [s, e] = span(g[0]);
        matches.push_back({s, e, FindKind::email, lower(text.substr(s, e - s))});
      });
  if (has(options, FindKind::key)) {
    if (const auto* re = fixed(1))
      each_match(*re, text, [&](const re2::StringPiece* g, const char*) {
        auto [s, e] = span(g[0]);
        matches.push_back({s, e, FindKind::key, std::string(text.substr(s, e - s))});
      });
    if (const auto* re = fixed(2))
      each_match(*re, text, [&](const re2::StringPiece* g, const char*) {
        auto [s, e] = span(g[0]);
        auto m = text.substr(s, e - s);
        bool digit = std::any_of(m.begin(), m.end(), [](char c) { return c >= '0' && c <= '9'; });
        bool letter = std::any_of(m.begin(), m.end(), [](char c) {
          return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
        // Long paths, links and plain words also fit this pattern. A key must mix digits and
        // letters, hold few slashes and look random: 12 distinct characters reach at most 3.585
        // bits, so at least 13 are needed.
        if (!digit || !letter || m.find("//") != std::string_view::npos ||
            std::count(m.begin(), m.end(), '/') > 2 || entropy(m) < 3.6)
          return;
        matches.push_back({s, e, FindKind::key, std::string(m)});
      });
  }
  if (has(options, FindKind::iban))
    if (const auto* re = fixed(3))
      each_match(*re, text, [&](const re2::StringPiece* g, const char*) {
        auto [s, e] = span(g[0]);
        std::string compact;
        for (char c : text.substr(s, e - s))
          if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
            compact += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (iban_checks(compact)) matches.push_back({s, e, FindKind::iban, compact});
      });
  // Cards and phone numbers share one pattern, and the digits decide between them, with card tried
  // first.
  bool card = has(options, FindKind::card), phone = has(options, FindKind::phone);
  if (card || phone)
    if (const auto* re = fixed(4))
      each_match(*re, text, [&](const re2::StringPiece* g, const char*) {
        auto [s, e] = span(g[0]);
        auto m = text.substr(s, e - s);
        std::string digits;
        for (char c : m)
          if (c >= '0' && c <= '9') digits += c;
        auto n = digits.size();
        // Falls through when the checksum fails: 13 to 15 digits may still count as a phone
        // number, 16 or more are dropped.
        if (card && n >= 13 && n <= 19 && luhn(digits)) {
          matches.push_back({s, e, FindKind::card, digits});
          return;
        }
        if (!phone || n < 7 || n > 15) return;
        // Ten bytes with two dashes or two dots have the shape of a numeric date, such as
        // 01.02.2003.
        if (m.size() == 10 &&
            (std::count(m.begin(), m.end(), '-') == 2 || std::count(m.begin(), m.end(), '.') == 2))
          return;
        bool marked = m.front() == '+' || m.find_first_of("( -") != std::string_view::npos;
        // A plus sign, bracket, space or dash is enough from 7 digits on. Without one it takes 9
        // digits and no dot, so "12345678" and "123.456.789" are both passed over.
        if (marked || (n >= 9 && m.find('.') == std::string_view::npos))
          matches.push_back({s, e, FindKind::phone, digits});
      });
  if (has(options, FindKind::password))
    if (const auto* re = fixed(5))
      each_match(*re, text, [&](const re2::StringPiece* g, const char*) {
        if (g[1].data() == nullptr) return;
        // Takes the captured value alone, so in "pin: 4821" the label stays visible and only
        // "4821" is boxed.
        auto [s, e] = span(g[1]);
        matches.push_back({s, e, FindKind::password, std::string(text.substr(s, e - s))});
      });
  for (const auto& word : options.words) {
    auto trimmed = utf8::trim_white_space(word);
    // A blank word would make an empty pattern, which matches everywhere.
    if (trimmed.empty()) continue;
    RE2::Options o;
    o.set_log_errors(false);
    RE2 re("(?i)" + escape_literal(trimmed), o);
    if (!re.ok()) continue;
    each_match(re, text, [&](const re2::StringPiece* g, const char*) {
      auto [s, e] = span(g[0]);
      // Boundaries are tested here rather than with \b in the pattern, so that letters beyond
      // ASCII count as part of a word.
      if (!word_boundary(text, s) || !word_boundary(text, e)) return;
      matches.push_back({s, e, FindKind::words, lower(text.substr(s, e - s))});
    });
  }

  // Longest first, so an email address is kept ahead of a listed word found inside it.
  std::stable_sort(matches.begin(), matches.end(), [](const RuleMatch& a, const RuleMatch& b) {
    auto la = a.end - a.start, lb = b.end - b.start;
    if (la != lb) return la > lb;
    return a.start < b.start;
  });
  std::vector<RuleMatch> kept;
  for (auto& m : matches) {
    // Ranges are half-open, so 3 to 8 and 8 to 12 only touch and both stay.
    bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const RuleMatch& k) {
      return m.start < k.end && k.start < m.end;
    });
    if (!overlaps) kept.push_back(std::move(m));
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const RuleMatch& a, const RuleMatch& b) { return a.start < b.start; });
  // The whole line is boxed in this mode, so one find is enough; the leftmost stands for the rest,
  // not the longest.
  if (options.whole_lines && kept.size() > 1) kept.resize(1);
  std::vector<LineFind> finds;
  for (auto& m : kept) {
    // The label is cut from the line's own text, so moving m.text out first does no harm.
    finds.push_back({std::move(m.text), find_label(m.kind, text.substr(m.start, m.end - m.start)),
                     options.whole_lines ? line.box : match_box(line, m.start, m.end), m.kind});
  }
  return finds;
}

}  // namespace rules
}  // namespace qm_ai::privacy
