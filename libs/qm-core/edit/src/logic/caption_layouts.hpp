// The captions that set a big key word with the words before and after it as smaller rows
// around it (`tucked`, `serif_tail`, `scribble`, `recede`, `lockup`), and the word picks the
// caption styles share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/logic/caption_style.hpp"
#include "qm/core/model/clip/text.hpp"

namespace qm_core::logic {

// Code points in UTF-8 text.
std::size_t char_count(std::string_view text);

// The texts of words `from` to `to` (not included) joined by single spaces.
std::string joined_words(std::span<const CaptionWord> words, std::size_t from, std::size_t to);

// A run of a caption with its own colour, size and weight.
model::clip::TextSpan caption_span(std::string text, const std::string& color, float size,
                                   std::uint16_t weight);

struct LongestWord {
  std::size_t index = 0;
  std::size_t count = 0;  // letters and digits of any script
  bool operator==(const LongestWord&) const = default;
};

// The word with the most letters and digits: the first of equals, or the last of them; none
// for no words.
std::optional<LongestWord> longest_word_first(std::span<const CaptionWord> words);
std::optional<LongestWord> longest_word_last(std::span<const CaptionWord> words);

// The styled rows of a composed caption and the sizes the builder goes on with.
struct ComposedRows {
  std::vector<model::clip::TextSpan> spans{};
  float size = 0;       // the smallest span's size: the content's size
  float min_lines = 0;  // the spans' sizes added up, in contents' sizes
  float key_size = 0;
};

// `style` is one of the five composed styles; `font` is the look's; `d` the size base
// (a 360th of the canvas's short side, times the look's scale).
ComposedRows compose_caption_rows(CaptionStyle style, std::span<const CaptionWord> words,
                                  const std::string& text_color, const std::string& accent,
                                  const std::optional<std::string>& font, float canvas_width,
                                  float width_fraction, float d);

}  // namespace qm_core::logic
