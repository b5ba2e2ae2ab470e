// The speaker's own words as project templates use them: a take's transcript cut into numbered
// lines an agent picks by number, how long a run of words takes to say, timed caption phrases,
// the strongest few words of a line, and the loosely typed members agents write into a fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/catalog/template_records.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/time.hpp"

namespace qm_core::catalog::project_template {

using model::media::Word;

struct PhraseLine {
  std::string text;              // non-filler words, trimmed, joined with single spaces
  std::uint32_t line_number = 0;  // from 1, counting kept lines only
  std::size_t first_word = 0;    // into the take's words, fillers included
  std::size_t end_word = 0;      // one past the last word
  Time start{};                  // of the first word of the range, even a filler
  Time end{};
  bool operator==(const PhraseLine&) const = default;
};

struct SpeechSpan {
  Time start{};
  Time length{};
  bool operator==(const SpeechSpan&) const = default;
};

struct CaptionChunk {
  std::string text;
  Time start{};
  Time length{};
  bool operator==(const CaptionChunk&) const = default;
};

std::vector<PhraseLine> phrase_lines(std::span<const Word> words);

// Runs of speech without long pauses and fillers, each padded a little at both ends; the sum of
// the lengths is how long the words take to say.
std::vector<SpeechSpan> speech_spans(std::span<const Word> words);
// The spoken seconds of one phrase line (its words' speech spans).
double spoken_seconds(const PhraseLine& line, std::span<const Word> words);

std::vector<CaptionChunk> caption_chunks(std::span<const Word> words, Time shortest, Time longest);

// The run of `n` words with the most characters (1 when n is 0), with short words trimmed off
// its ends.
std::string key_phrase(std::string_view text, std::size_t n);

// A fill member as text: strings trimmed (none when blank), numbers as JSON writes them, arrays
// as their items joined with ", "; anything else, or an absent member, is none.
std::optional<std::string> json_text_field(const JsonMap& object, std::string_view key);
std::optional<std::string> json_text_field(const nlohmann::json& object, std::string_view key);
// The non-negative whole numbers of the member "lines", in order; others are skipped.
std::vector<std::uint64_t> json_lines_field(const JsonMap& object);
std::vector<std::uint64_t> json_lines_field(const nlohmann::json& object);

}  // namespace qm_core::catalog::project_template
