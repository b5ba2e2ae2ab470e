// Small tests and readers that the choose tools walk their lists with: whole words, the first
// word of a text, a text clip's whole text, blank markers shown in a built scene, the captions
// tool's spellings, the blanks offered for filling and the text form of an aspect. None keeps
// state or reports an error.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/aspect.hpp"

namespace qm_mcp::choose {

// True when `word`, lower-cased, is none of the pieces of `text` cut at every character that is
// neither a letter nor a digit (pieces may be empty; `text` itself is not lower-cased).
bool word_absent_from(std::string_view text, std::string_view word);

// A JSON string up to its first U+0020 (the whole string without one); none for other kinds.
std::optional<std::string> first_words(const nlohmann::json& value);

// A text clip's text, one space, then its spans' texts end to end; none for other clips.
std::optional<std::string> text_clip_full_text(const qm_core::model::clip::Clip& clip);

// The marker written into the blank at `position` of a trial build: "zq<position>x".
std::string blank_marker(std::size_t position);
// Each blank name with its marker, in order: the fill that finds the blanks' words again.
std::vector<std::pair<std::string, std::string>> blank_markers(std::span<const std::string> names);
// "icons", "ends_in" and "qr_url" always count as shown; any other blank when the built text
// (already lower-cased) holds its marker.
bool blank_marker_shown(std::string_view built_text, std::size_t position, std::string_view key);

// One member of the captions tool's "spell" object: (key lower-cased, the value) when the value
// is a string.
std::optional<std::pair<std::string, std::string>> spell_pairs(const std::string& key,
                                                               const nlohmann::json& value);

// A counter number blank: kind "number" or "number_list" named "from", "value", "values",
// "number", "was" or "now".
bool slot_is_counter_number(const qm_core::catalog::presets::PresetValue& blank);
// Pictures blanks, blanks the trial build showed, and counter numbers are offered for filling.
bool slot_listed_for_fill(std::span<const std::string> seen,
                          const qm_core::catalog::presets::PresetValue& blank);
// A blank of kind "image", "images" or "media_list".
bool is_picture_blank(const qm_core::catalog::presets::PresetValue& blank);

// "Landscape", "Portrait", "Square", "Feed", or "Custom(W, H)".
std::string aspect_text(const qm_core::model::project::Aspect& aspect);

}  // namespace qm_mcp::choose
