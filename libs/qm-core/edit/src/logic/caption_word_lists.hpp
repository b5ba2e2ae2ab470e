// Word lists of the caption commands: the texts of timed words, captions' words cleaned of
// white space and trailing commas, words reduced to comparable forms, and word counts.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "qm/core/logic/caption_style.hpp"
#include "qm/core/model/media/word_lists.hpp"

namespace qm_core::logic {

// Each word's text, fully lower-cased when `lower`.
std::vector<std::string> caption_word_texts(std::span<const CaptionWord> words, bool lower);

// Each word trimmed of white space and then of every trailing ","; words left empty are
// dropped, the rest keep their times.
std::vector<CaptionWord> clean_caption_words(std::span<const CaptionWord> words);

// The caption words of a caption line's words: each word's text at its start, cleaned as
// `clean_caption_words` cleans them.
std::vector<CaptionWord> caption_line_words(
    std::span<const model::media::TimelineWord* const> words);

// Each word with only its letters, numbers and apostrophes, fully lower-cased (a word of
// punctuation only becomes empty and stays in the list).
std::vector<std::string> cleanup_texts_lowercase(std::span<const std::string> words);

// The number of runs between white space in each text.
std::vector<std::size_t> word_counts(std::span<const std::string> texts);

}  // namespace qm_core::logic
