// Match grades of the emoji and icon searches, the sentence rule of the template fill and the
// text of one JSON list item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_core::model::catalog {

// One entry of the emoji catalogue, as far as searching reads it.
struct Emoji {
  std::string id;
  std::string name;
  std::vector<std::string> keywords;
  std::string glyph;
  bool operator==(const Emoji&) const = default;
};

// The forms of an emoji query that every entry is graded against; computed once per search.
struct EmojiQuery {
  std::string lower;    // trimmed, then Unicode lower case
  std::string slug;     // `lower` with each U+0020 turned into "-"
  std::string trimmed;  // as typed, trimmed
  std::vector<std::string> words;  // `lower` split at white space
  bool operator==(const EmojiQuery&) const = default;
};
EmojiQuery emoji_query(std::string_view typed);

struct EmojiMatch {
  std::uint8_t grade = 0;  // 0 best … 4
  std::size_t position = 0;  // in the catalogue, for the stable order of equal grades
  const Emoji* emoji = nullptr;  // the graded entry (the catalogue outlives the search)
};
std::optional<EmojiMatch> emoji_match_grade(const EmojiQuery& query, std::size_t position,
                                            const Emoji& emoji);

struct IconQuery {
  std::string key;                 // trimmed, lower case, each U+0020 turned into "-"
  std::vector<std::string> words;  // as typed, split at white space, letter case kept
  bool operator==(const IconQuery&) const = default;
};
IconQuery icon_query(std::string_view typed);

struct IconMatch {
  std::uint8_t grade = 0;
  std::string_view name;  // the graded icon's name (the icon set outlives the search)
};
std::optional<IconMatch> icon_match_grade(const IconQuery& query, std::string_view name,
                                          std::span<const std::string> tags);

// One spoken sentence of a transcript.
struct Sentence {
  std::string text;
  double seconds = 0.0;
  bool operator==(const Sentence&) const = default;
};
// Whether sentences[i] may fill a template's text slots; false for a position past the end.
bool is_candidate_sentence(std::span<const Sentence> sentences, std::size_t i);

// Unicode lower case of a whole text (full mappings, final sigma by context).
std::string lower_text(std::string_view s);

// A string's own text; any other value as compact JSON text.
std::string json_item_text(const nlohmann::json& value);

}  // namespace qm_core::model::catalog
