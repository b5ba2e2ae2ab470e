/*
 * Answers small questions for choosing and filling scene items, each from its arguments alone.
 * Word tests cut a text into runs of letters and digits. Blanks are traced in two steps: a fill
 * puts a numbered marker into each blank, then a search of the built text for the same numbers
 * tells which blanks appear, and a list of seen names decides which blanks are offered. The rest
 * turn JSON strings, text clips and aspects into plain text.
 */
#include "tools/choose/items.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include <fmt/format.h>

#include "qm/core/text/utf8.hpp"
#include "tools/text/utf8.hpp"

namespace qm_mcp::choose {

using qm_core::catalog::presets::PresetValue;
using qm_core::model::project::Aspect;

namespace {

bool is_word_char(char32_t c) { return text::is_alphabetic(c) || text::is_numeric(c); }

}  // namespace

// Only whole pieces count: in "art, party" the word "art" is found, but "part" is absent. A word
// that holds a separator, such as "24/7", equals no piece, so it counts as absent even from a text
// that contains it.
bool word_absent_from(std::string_view text, std::string_view word) {
  const std::string wanted = text::lower(word);
  std::string piece;
  for (char32_t c : text::chars(text)) {
    if (is_word_char(c)) {
      qm_core::text::utf8::append(piece, c);
      continue;
    }
    if (piece == wanted) return false;
    piece.clear();
  }
  // The last piece has no separator after it, so it is compared here instead of in the loop.
  return piece != wanted;
}

std::optional<std::string> first_words(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& s = value.get_ref<const std::string&>();
  // Without a space find gives npos, and substr then takes the whole string; a leading space gives
  // an empty string.
  return s.substr(0, s.find(' '));
}

std::optional<std::string> text_clip_full_text(const qm_core::model::clip::Clip& clip) {
  if (!clip.content) return std::nullopt;
  const auto* text = std::get_if<qm_core::model::clip::TextContent>(&*clip.content);
  if (!text) return std::nullopt;
  std::string out = text->text;
  // The space is added even without spans: "Hi" alone gives "Hi " and with spans "A" and "B" it
  // gives "Hi AB".
  out.push_back(' ');
  for (const auto& span : text->spans) out += span.text;
  return out;
}

// The closing "x" keeps markers apart: "zq1" would also be found inside "zq12x", while "zq1x" is
// not.
std::string blank_marker(std::size_t position) { return fmt::format("zq{}x", position); }

std::vector<std::pair<std::string, std::string>> blank_markers(std::span<const std::string> names) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) out.emplace_back(names[k], blank_marker(k));
  return out;
}

// `position` must be the index the blank had in the list given to blank_markers, or another
// blank's marker is searched for.
bool blank_marker_shown(std::string_view built_text, std::size_t position, std::string_view key) {
  if (key == "icons" || key == "ends_in" || key == "qr_url") return true;
  return built_text.find(blank_marker(position)) != std::string_view::npos;
}

std::optional<std::pair<std::string, std::string>> spell_pairs(const std::string& key,
                                                               const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return std::pair{text::lower(key), value.get<std::string>()};
}

bool slot_is_counter_number(const PresetValue& blank) {
  if (blank.kind != "number" && blank.kind != "number_list") return false;
  static constexpr std::array<std::string_view, 6> names{"from",   "value", "values",
                                                         "number", "was",   "now"};
  return std::find(names.begin(), names.end(), blank.name) != names.end();
}

bool is_picture_blank(const PresetValue& blank) {
  return blank.kind == "image" || blank.kind == "images" || blank.kind == "media_list";
}

bool slot_listed_for_fill(std::span<const std::string> seen, const PresetValue& blank) {
  if (is_picture_blank(blank)) return true;
  if (std::find(seen.begin(), seen.end(), blank.name) != seen.end()) return true;
  return slot_is_counter_number(blank);
}

std::string aspect_text(const Aspect& aspect) {
  switch (aspect.shape) {
    case Aspect::Shape::wide:
      return "Landscape";
    case Aspect::Shape::tall:
      return "Portrait";
    case Aspect::Shape::square:
      return "Square";
    case Aspect::Shape::portrait:
      return "Feed";
    case Aspect::Shape::custom:
      break;
  }
  return fmt::format("Custom({}, {})", aspect.width, aspect.height);
}

}  // namespace qm_mcp::choose
