// Cutting spoken words into caption lines: how many words, how long a pause and how long a line
// the caption styles allow, closing a line, and the lines of a stretch of speech. Also the span
// list of a composed caption block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/logic/caption_style.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// One caption line: when it shows and its words, their starts on the timeline.
struct CaptionLine {
  Time start{};
  Time end{};
  std::vector<CaptionWord> words{};
  bool operator==(const CaptionLine&) const = default;
};

// A line stays on screen at least this long.
inline constexpr Time shortest_caption_line = Time::from_ms(300);

// Ends the line being collected in `buffer`: filler words dropped when `skip_fillers`, and
// a line from the first kept word's start to the last one's end (at least
// `shortest_caption_line`) appended when any word is kept. The buffer is emptied in every case.
void caption_line_close(std::vector<model::media::TimelineWord>& buffer, bool skip_fillers,
                        std::vector<CaptionLine>& lines);

// The words a line of `style` holds when the caller names no number: 3 to 6.
std::uint8_t style_words_per_line(CaptionStyle style);

// What closes a caption line.
struct CaptionLimits {
  std::optional<std::size_t> words{};  // counted words; none: no limit (whole sentences)
  Time gap{};                          // a longer silence starts a new line
  Time length{};                       // a line may not run longer
  bool operator==(const CaptionLimits&) const = default;
};

// The limits of `style` for `max_words` (0: whole sentences; else held to 1–12) and `lines`
// shown at once (0 or none: 1; at most 3).
CaptionLimits caption_limits(CaptionStyle style, std::optional<std::uint8_t> max_words,
                             std::optional<std::uint8_t> lines);

// The lines of `words` (sorted by start): a line closes before a word when it already holds the
// word limit (fillers not counted when `skip_fillers`), when the silence before the word or
// the line's length with it would pass the limits, or after a word ending a sentence. Each
// line ends where the next begins at the latest; lines left without length are dropped.
std::vector<CaptionLine> cut_caption_lines(std::span<const model::media::TimelineWord> words,
                                           const CaptionLimits& limits, bool skip_fillers);

// Appends `span` with its `size` to a composed caption block unless its text is blank, adding
// the size to the block's running total and keeping the smallest size (a NaN size leaves it).
void caption_span_add(float& size_total, float& smallest_size,
                      std::vector<model::clip::TextSpan>& spans, model::clip::TextSpan span,
                      float size);

}  // namespace qm_core::logic
