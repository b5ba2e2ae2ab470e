/*
 * Splits, trims and changes the case of UTF-8 text, and turns loosely formed input such as JSON
 * values, number lines and colour stops into lists. Most of the word functions go through runs(),
 * which finds stretches of matching characters, and the comma and line lists go through
 * trimmed_pieces(). Case changes pass through mapped(), which decodes, maps and encodes again.
 * Nothing here keeps state between calls; some results are views or pointers into the caller's
 * data and last only as long as it does.
 */
#include "qm/core/model/clip/text_lists.hpp"

#include <charconv>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "model/clip/unicode_case.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::model::text_lists {

namespace {

namespace utf8 = qm_core::text::utf8;
namespace unicode = clip::unicode;

// ASCII is settled by ranges without a table lookup. U+0080 to U+00A9 hold no letters or digits,
// so the lookup starts at U+00AA.
bool alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return c >= 0xAA && unicode::is_alphanumeric(c);
}

template <class Map>
std::string mapped(std::string_view text, Map map) {
  // The map appends to a list instead of returning one character, because a case change can
  // lengthen text: ß in capitals is SS.
  std::u32string chars;
  for (std::size_t at = 0; at < text.size();) map(chars, utf8::next(text, at));
  std::string out;
  out.reserve(text.size());
  for (char32_t c : chars) utf8::append(out, c);
  return out;
}

// Calls `piece(begin, end)` for each run of characters for which `inside` holds.
template <class Inside, class Piece>
void runs(std::string_view text, Inside inside, Piece piece) {
  // npos means no run is open. For "ab  cd" with not_space, the first space closes "ab", the
  // second finds nothing open, and a new run starts at 4.
  std::size_t start = std::string_view::npos;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t here = at;
    const char32_t c = utf8::next(text, at);
    if (inside(c)) {
      if (start == std::string_view::npos) start = here;
    } else if (start != std::string_view::npos) {
      piece(text.substr(start, here - start));
      start = std::string_view::npos;
    }
  }
  // A run that reaches the end has no closing character, so it is delivered here.
  if (start != std::string_view::npos) piece(text.substr(start));
}

bool not_space(char32_t c) { return !utf8::is_white_space(c); }

std::vector<std::string> trimmed_pieces(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t from = 0;
  // The <= lets a final empty piece be looked at, and from = to + 1 then ends the loop. "a, ,b"
  // split at commas gives "a" and "b", as the blank middle piece is dropped.
  while (from <= text.size()) {
    std::size_t to = text.find(separator, from);
    if (to == std::string_view::npos) to = text.size();
    const std::string_view piece = utf8::trim_white_space(text.substr(from, to - from));
    if (!piece.empty()) out.emplace_back(piece);
    from = to + 1;
  }
  return out;
}

// Vertical tab isn't counted as a space here, unlike in std::isspace.
bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::optional<float> read_float(std::string_view piece) {
  // from_chars doesn't accept a leading plus, so one is removed first; "++1" is still refused.
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty() || piece.front() == '+') return std::nullopt;
  float v = 0;
  const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
  // Out of range reads as the float it rounds to, as the standard readers do.
  if (end != piece.data() + piece.size()) return std::nullopt;
  // from_chars leaves v untouched when the number is out of range, so returning v would report
  // 1e40 as 0. Reading again as a double avoids that, and 1e-50 still becomes 0.
  if (ec == std::errc::result_out_of_range) {
    const double d = std::strtod(std::string(piece).c_str(), nullptr);
    return static_cast<float>(d);
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string upper_case(std::string_view text) {
  return mapped(text, [](std::u32string& out, char32_t c) { unicode::append_upper(out, c); });
}

std::string lower_case(std::string_view text) {
  return mapped(text, [](std::u32string& out, char32_t c) { unicode::append_lower(out, c); });
}

std::vector<std::string> text_words(std::string_view text) {
  std::vector<std::string> out;
  runs(text, not_space, [&](std::string_view w) { out.emplace_back(w); });
  return out;
}

std::vector<std::string> upper_case_words(std::string_view text) {
  std::vector<std::string> out;
  runs(text, not_space, [&](std::string_view w) { out.push_back(upper_case(w)); });
  return out;
}

std::vector<std::string> lower_case_words(std::string_view text) {
  std::vector<std::string> out;
  runs(text, not_space, [&](std::string_view w) { out.push_back(lower_case(w)); });
  return out;
}

// Punctuation splits words here, so "Don't stop" gives "don", "t" and "stop".
std::vector<std::string> lower_case_alnum_words(std::string_view text) {
  std::vector<std::string> out;
  runs(text, alphanumeric, [&](std::string_view w) { out.push_back(lower_case(w)); });
  return out;
}

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = text.find('\n', from);
    const bool last = to == std::string_view::npos;
    if (last) to = text.size();
    std::string_view line = text.substr(from, to - from);
    // A \r is dropped only as part of \r\n. "a\r\nb\r" gives "a" and "b\r", and a closing newline
    // adds no empty line, though empty lines in between are kept.
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    from = to + 1;
  }
  return out;
}

std::vector<std::string> upper_case_lines(std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& line : trimmed_pieces(text, '\n')) out.push_back(upper_case(line));
  return out;
}

std::vector<std::string> comma_list_items(std::string_view text) {
  return trimmed_pieces(text, ',');
}

std::vector<std::string> line_list_items(std::string_view text) {
  return trimmed_pieces(text, '\n');
}

std::vector<std::string> list_argument_items(const nlohmann::json& value) {
  if (value.is_array()) {
    // json_strings needs its values side by side in memory as a span, hence the copy. Strings from
    // an array are neither trimmed nor dropped when empty.
    std::vector<nlohmann::json> items(value.begin(), value.end());
    return json_strings(items);
  }
  if (!value.is_string()) return {};
  const std::string& text = value.get_ref<const std::string&>();
  // One newline makes the whole text a line list, so "a, b\nc" gives "a, b" and "c".
  return text.find('\n') != std::string::npos ? line_list_items(text) : comma_list_items(text);
}

// Values that aren't strings are dropped, so positions may shift; json_array_texts keeps one entry
// per value instead.
std::vector<std::string> json_strings(std::span<const nlohmann::json> values) {
  std::vector<std::string> out;
  for (const nlohmann::json& v : values)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// Strings come out without quotes and other values as compact JSON. The replace handler swaps
// invalid UTF-8 for a replacement character, where the default would throw.
std::vector<std::string> json_array_texts(std::span<const nlohmann::json> values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const nlohmann::json& v : values)
    out.push_back(v.is_string() ? v.get<std::string>()
                                : v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return out;
}

std::vector<std::optional<float>> cube_line_numbers(std::string_view line) {
  std::vector<std::optional<float>> out;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && ascii_space(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !ascii_space(line[at])) ++at;
    // An unreadable piece is kept as an empty optional, so the count and positions of the columns
    // survive. Trailing spaces leave at equal to start and add nothing.
    if (at > start) out.push_back(read_float(line.substr(start, at - start)));
  }
  return out;
}

std::vector<std::string> strings_except(std::span<const std::string> texts, std::string_view text) {
  std::vector<std::string> out;
  for (const std::string& t : texts)
    if (t != text) out.push_back(t);
  return out;
}

std::vector<std::string> folders_outside(std::span<const std::string> folders,
                                         std::string_view folder) {
  std::vector<std::string> out;
  for (const std::string& f : folders) {
    // The slash test keeps siblings apart: for folder "a", "a/b" is below it but "ab" isn't.
    // Testing the size first keeps the index in range.
    const bool below = f.size() > folder.size() && f.starts_with(folder) && f[folder.size()] == '/';
    if (f != folder && !below) out.push_back(f);
  }
  return out;
}

// An index past the end leaves nothing out.
std::vector<std::string> upper_case_all_but(std::span<const std::string> texts, std::size_t at) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < texts.size(); ++i)
    if (i != at) out.push_back(upper_case(texts[i]));
  return out;
}

// Length is counted in bytes, and the pointers refer to the caller's strings, which must outlive
// the result.
std::vector<const std::string*> words_longer_than_three(std::span<const std::string> texts) {
  std::vector<const std::string*> out;
  for (const std::string& t : texts)
    if (t.size() > 3) out.push_back(&t);
  return out;
}

std::vector<std::array<float, 3>> gradient_stop_colours(std::span<const std::string> stops) {
  std::vector<std::array<float, 3>> out;
  for (const std::string& s : stops) {
    if (s.size() != 7 || s[0] != '#') continue;
    std::array<float, 3> rgb{};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      const int hi = hex_value(s[1 + 2 * i]), lo = hex_value(s[2 + 2 * i]);
      ok = hi >= 0 && lo >= 0;
      // For "#FF5A36" this gives 255/255 = 1, 90/255 ≈ 0.353 and 54/255 ≈ 0.212. A bad digit also
      // writes a number, but ok then keeps the stop out of the result.
      rgb[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    if (ok) out.push_back(rgb);
  }
  return out;
}

std::vector<std::string> trimmed_words(std::string_view text) {
  std::vector<std::string> out;
  runs(text, not_space, [&](std::string_view word) {
    std::size_t first = std::string_view::npos, last_end = 0;
    for (std::size_t at = 0; at < word.size();) {
      const std::size_t here = at;
      if (alphanumeric(utf8::next(word, at))) {
        if (first == std::string_view::npos) first = here;
        last_end = at;
      }
    }
    // For "(don't)" first is 1 and last_end is 6, giving "don't": inner marks stay and outer ones
    // go. A word with no letter or digit is dropped.
    if (first != std::string_view::npos) out.emplace_back(word.substr(first, last_end - first));
  });
  return out;
}

// Words past the limit are dropped, not joined to the last one. The views point into text.
std::vector<std::string_view> split_words(std::string_view text, std::size_t limit) {
  std::vector<std::string_view> out;
  runs(text, not_space, [&](std::string_view w) {
    if (out.size() < limit) out.push_back(w);
  });
  return out;
}

// The result runs from the end backwards: "hi?!" gives "!?". Spaces count as non-alphanumeric too.
std::u32string trailing_non_alnum_chars(std::string_view text) {
  std::u32string chars;
  for (std::size_t at = 0; at < text.size();) chars.push_back(utf8::next(text, at));
  std::u32string out;
  for (auto it = chars.rbegin(); it != chars.rend() && !alphanumeric(*it); ++it) out.push_back(*it);
  return out;
}

}  // namespace qm_core::model::text_lists
