/*
 * Proposes stretches of a talk that could stand alone as shorts. Timeline words are grouped into
 * sentences, and each run of sentences that fits the length limits and ends on a closing mark
 * becomes a scored candidate. `suggest` then takes the best candidates that clash neither with one
 * another nor with existing shorts, and returns them in timeline order. Times are held in
 * microseconds, and the arithmetic on them saturates instead of overflowing.
 */
#include "qm/core/logic/shorts_suggest.hpp"

#include "qm/core/model/media/word_lists.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/text_cleanup.hpp"
#include "logic/speech_words.hpp"
#include "model/clip/unicode_case.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic::shorts_suggest {

const rec::EnumDesc& describe(const SuggestReason*) {
  static constexpr rec::EnumValue values[] = {
      {"opens_on_question", "It opens on a question."},
      {"quick_hook", "Its first sentence is short."},
      {"dense", "It is spoken briskly."},
      {"ends_cleanly", "It ends on the end of a sentence."},
      {"few_fillers", "It has hardly any filler words."},
  };
  static constexpr auto desc = rec::enum_desc<SuggestReason>(
      "SuggestReason", values, "Why a suggested short scored as it did.",
      "qm_core::logic::shorts_suggest::SuggestReason");
  return desc;
}

const rec::RecordDesc& describe(const ShortSuggestion*) {
  using T = ShortSuggestion;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::range>("range", rec::required, "Where it lies on the timeline."),
      rec::field<&T::title>("title", rec::required, "Its first words, as a title."),
      rec::field<&T::score>("score", rec::required, "0–100."),
      rec::field<&T::reasons>("reasons", rec::required, "What earned the score."),
  };
  static constexpr rec::RecordDesc desc{"ShortSuggestion", fields,
                                        "A stretch of the talk that would make a good short.",
                                        "qm_core::logic::shorts_suggest::ShortSuggestion"};
  return desc;
}

namespace {

using model::media::TimelineWord;
using model::project::Project;

constexpr std::int64_t kPauseBreak = 700'000;  // a longer pause ends a sentence
// The lead-in and tail widen a candidate by 0.15 s before its first word and 0.25 s after its
// last.
constexpr std::int64_t kLeadIn = 150'000;
constexpr std::int64_t kTail = 250'000;
constexpr std::uint64_t kMaxCount = 20;

// `words` counts fillers too, while `text` leaves them out, so a sentence made of fillers has a
// count but no text.
struct Sentence {
  std::string text;
  Time start{};
  Time end{};
  std::uint64_t words = 0;
  std::uint64_t fillers = 0;
  bool question = false;
  bool terminal = false;
};

struct Candidate {
  ShortSuggestion suggestion;
  std::int64_t score = 0;
};

// The spoken words; when no speech track carries any, the words of every transcribed clip.
std::vector<TimelineWord> words_of(const Project& project) {
  std::vector<TimelineWord> words = speech_words(project, std::nullopt);
  if (!words.empty()) return words;
  for (const auto& c : project.timeline.clips) {
    auto more = model::media::clip_media_words(project.media, c);
    if (!more) continue;
    words.insert(words.end(), std::make_move_iterator(more->begin()),
                 std::make_move_iterator(more->end()));
  }
  // Words were gathered clip by clip, so they need sorting before `sentences_of` can measure the
  // pauses between neighbours.
  std::stable_sort(words.begin(), words.end(),
                   [](const TimelineWord& a, const TimelineWord& b) { return a.start < b.start; });
  model::media::dedup_words_by_text_and_start(words);
  return words;
}

bool ends_in(std::string_view text, std::string_view marks) {
  return !text.empty() && marks.find(text.back()) != std::string_view::npos;
}

// A sentence closes at the last word, at a word ending in a closing mark, or before a pause longer
// than 0.7 s. A word ending at 2.0 s followed by one at 2.7 s stays in the same sentence; one at
// 2.71 s opens a new one.
std::vector<Sentence> sentences_of(const std::vector<TimelineWord>& words) {
  std::vector<Sentence> out;
  std::optional<Sentence> open;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const TimelineWord& w = words[i];
    if (!open) {
      open.emplace();
      open->start = w.start;
    }
    ++open->words;
    open->end = w.end;
    // Trimmed before the filler test because a filler such as "um." closes the sentence as well.
    const std::string_view trimmed = commands::text::trim_space(w.text);
    if (w.filler) {
      ++open->fillers;
    } else {
      if (!open->text.empty()) open->text += ' ';
      open->text += trimmed;
    }
    const bool last = i + 1 == words.size();
    const bool pause = !last && time::saturating_sub(words[i + 1].start.us, w.end.us) > kPauseBreak;
    if (last || pause || ends_in(trimmed, ".?!")) {
      open->question = ends_in(trimmed, "?");
      // Stays false when only a pause or the end of the words closed the sentence; `suggest` does
      // not end a candidate there.
      open->terminal = ends_in(trimmed, ".?!");
      out.push_back(std::move(*open));
      open.reset();
    }
  }
  return out;
}

bool ascii_punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// The first six words of the sentence, without punctuation at the end, capitalised.
std::string title_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0, word_start = 0;
  bool in_word = false;
  while (at < text.size() && words.size() < 6) {
    // `next` moves `at` past the character, so its starting offset has to be saved to cut the word
    // off before the space.
    const std::size_t here = at;
    const bool space = text::utf8::is_white_space(text::utf8::next(text, at));
    if (space && in_word) words.push_back(text.substr(word_start, here - word_start));
    if (!space && !in_word) word_start = here;
    in_word = !space;
  }
  // A word that runs to the end of the text has no space after it to trigger the push in the loop.
  if (in_word && words.size() < 6) words.push_back(text.substr(word_start));

  std::string title;
  for (std::string_view w : words) {
    if (!title.empty()) title += ' ';
    title += w;
  }
  while (!title.empty() && ascii_punctuation(title.back())) title.pop_back();
  // Covers a sentence made only of fillers or punctuation, and guarantees a first character for
  // the upper-casing below.
  if (title.empty()) return "Short";

  std::size_t rest = 0;
  const char32_t first = text::utf8::next(title, rest);
  // Upper-casing one character can give several, so the result is collected in a string.
  std::u32string upper;
  model::clip::unicode::append_upper(upper, first);
  std::string out;
  for (char32_t c : upper) text::utf8::append(out, c);
  out.append(title, rest, std::string::npos);
  return out;
}

// Adds up points for the opening, pace, ending and fillers. A 30 s range with 75 words and one
// filler, opening on a six-word question of 3 s, gets 55 + 10 for the opening, 20 for a pace of
// 2.5 words a second, 10 for the ending and 5 for few fillers: 100.
Candidate scored(const Sentence& first, Range range, std::uint64_t words, std::uint64_t fillers) {
  Candidate c;
  auto& reasons = c.suggestion.reasons;
  const double d = static_cast<double>(time::saturating_sub(range.end.us, range.start.us)) / 1e6;

  std::int64_t base = 40;
  if (first.question) {
    base = 55;
    reasons.push_back(SuggestReason::opens_on_question);
  }
  if (time::saturating_sub(first.end.us, first.start.us) <= 8'000'000 && first.words <= 20) {
    base += 10;
    reasons.push_back(SuggestReason::quick_hook);
  }
  // `d` cannot be zero here, because `suggest` passes ranges of at least one second.
  const double pace = static_cast<double>(words) / d;
  const std::int64_t pace_points = time::round_saturating(std::min(pace / 2.5, 1.0) * 20);
  if (pace >= 2.2) reasons.push_back(SuggestReason::dense);
  // The 10 points and the `ends_cleanly` reason need no test, since `suggest` scores only ranges
  // whose last sentence is terminal.
  std::int64_t score = pace_points + base + 10;
  reasons.push_back(SuggestReason::ends_cleanly);
  if (static_cast<double>(fillers) / static_cast<double>(std::max<std::uint64_t>(words, 1)) <
      0.03) {
    score += 5;
    reasons.push_back(SuggestReason::few_fillers);
  }
  // Lengths from 25 to 50 s, both included, avoid this deduction.
  if (d < 25 || d > 50) score -= 5;

  c.score = std::clamp<std::int64_t>(score, 0, 100);
  c.suggestion.range = range;
  c.suggestion.title = title_of(first.text);
  c.suggestion.score = static_cast<std::uint8_t>(c.score);
  return c;
}

// Ranges that merely touch do not overlap.
bool overlap(Range a, Range b) { return a.start < b.end && b.start < a.end; }

std::int64_t length_of(Range r) { return time::saturating_sub(r.end.us, r.start.us); }

// Sharing more than half of the shorter of the two.
bool mostly_inside(Range piece, Range candidate) {
  const std::int64_t o = time::saturating_sub(std::min(piece.end, candidate.end).us,
                                              std::max(piece.start, candidate.start).us);
  if (o <= 0) return false;
  const std::int64_t shorter = std::min(length_of(piece), length_of(candidate));
  // Doubling the shared length avoids the rounding of an integer half. Sharing 5 s of a 10 s piece
  // is exactly half and does not count.
  return shorter < time::saturating_add(o, o);
}

}  // namespace

// Tries each sentence as an opening and extends it one sentence at a time, so one opening can
// yield several candidates of different lengths. No words means an empty result.
std::vector<ShortSuggestion> suggest(const Project& project, const SuggestRequest& request) {
  // A requested count of 0 is treated as 1, and anything above 20 as 20.
  const std::uint64_t count = std::clamp<std::uint64_t>(request.count, 1, kMaxCount);
  const std::int64_t min_length = std::max<std::int64_t>(request.min_length.us, 1'000'000);
  const std::int64_t max_length = std::max(request.max_length.us, request.min_length.us);

  const std::vector<Sentence> sentences = sentences_of(words_of(project));
  const Time timeline_end = project.timeline.duration();

  std::vector<Candidate> candidates;
  for (std::size_t s = 0; s < sentences.size(); ++s) {
    // The lead-in must not push the start before the beginning of the timeline; the tail is held
    // to the timeline's end in the same way.
    const Time start{
        std::max<std::int64_t>(time::saturating_sub(sentences[s].start.us, kLeadIn), 0)};
    std::uint64_t words = 0, fillers = 0;
    for (std::size_t k = s; k < sentences.size(); ++k) {
      const Time end{std::min(time::saturating_add(sentences[k].end.us, kTail), timeline_end.us)};
      const std::int64_t length = time::saturating_sub(end.us, start.us);
      if (length > max_length) break;
      // Sentences too short or not terminal still add to the totals, because a longer candidate
      // from the same opening includes them.
      words += sentences[k].words;
      fillers += sentences[k].fillers;
      if (length >= min_length && sentences[k].terminal)
        candidates.push_back(scored(sentences[s], Range{start, end}, words, fillers));
    }
  }

  // Equal scores go to the earlier start. For equal starts the stable sort keeps the order of
  // creation, so the run with fewer sentences comes first.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) {
                     if (a.score != b.score) return a.score > b.score;
                     return a.suggestion.range.start < b.suggestion.range.start;
                   });

  // Picks greedily from the best down: a candidate overlapping one already chosen is dropped, even
  // if skipping the earlier choice would have made room for two.
  std::vector<ShortSuggestion> chosen;
  for (Candidate& c : candidates) {
    if (chosen.size() >= count) break;
    const Range range = c.suggestion.range;
    const bool clashes = std::any_of(chosen.begin(), chosen.end(), [&](const ShortSuggestion& t) {
      return overlap(t.range, range);
    });
    if (clashes) continue;
    bool in_short = false;
    for (const auto& sh : project.timeline.shorts)
      for (const auto& piece : sh.pieces)
        if (mostly_inside(piece.range, range)) in_short = true;
    if (in_short) continue;
    chosen.push_back(std::move(c.suggestion));
  }
  // The choice was made by score, so timeline order has to be restored.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const ShortSuggestion& a, const ShortSuggestion& b) {
                     return a.range.start < b.range.start;
                   });
  return chosen;
}

}  // namespace qm_core::logic::shorts_suggest
