/*
 * Builds plain lists from caption words, one pass per function, with the input left untouched.
 * Timed words reach the caption form through the cleaning step, which can shorten the list. The
 * other functions return one entry per input word or text, so their results can be matched to the
 * input by index.
 */
#include "logic/caption_word_lists.hpp"

#include <string_view>

#include "qm/core/model/clip/compare_steps.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::logic {

std::vector<std::string> caption_word_texts(std::span<const CaptionWord> words, bool lower) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const CaptionWord& w : words)
    out.push_back(lower ? model::clip::apply_case(w.text, model::clip::TextCase::lower) : w.text);
  return out;
}

std::vector<CaptionWord> clean_caption_words(std::span<const CaptionWord> words) {
  std::vector<CaptionWord> out;
  out.reserve(words.size());
  for (const CaptionWord& w : words) {
    // The view points into the input word, so the kept part is copied into a new string below.
    // Trimming comes first so that commas followed by white space are reached: " hi,, " gives
    // "hi".
    std::string_view t = text::utf8::trim_white_space(w.text);
    while (!t.empty() && t.back() == ',') t.remove_suffix(1);
    if (!t.empty()) out.push_back(CaptionWord{std::string(t), w.start});
  }
  return out;
}

std::vector<CaptionWord> caption_line_words(
    std::span<const model::media::TimelineWord* const> words) {
  std::vector<CaptionWord> said;
  said.reserve(words.size());
  for (const model::media::TimelineWord* w : words) said.push_back({w->text, w->start});
  // Cleaning may drop words, so the result can be shorter than the input and its indexes need not
  // match.
  return clean_caption_words(said);
}

std::vector<std::string> cleanup_texts_lowercase(std::span<const std::string> words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const std::string& w : words) out.push_back(model::clip::normalise_word(w));
  return out;
}

std::vector<std::size_t> word_counts(std::span<const std::string> texts) {
  std::vector<std::size_t> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(text::utf8::split_white_space(t).size());
  return out;
}

}  // namespace qm_core::logic
