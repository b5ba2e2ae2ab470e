// The small list operations that captions, speech clean-up, shorts, code layers and the
// speech-driven motions share over words placed on the timeline: match keys, duplicates and
// too-short spans, the spoken word nearest a time, lining typed words up with spoken ones, the
// longest word of a line and word sets. Each is pure, or filters in place keeping the order of
// what remains; none fails.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/core/range.hpp"
#include "qm/core/time.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::model::media {

// Words closer than this to a time are "at" it; spans shorter than this are too short to keep.
inline constexpr std::int64_t word_near_us = 60'000;

// A word's match key: its letters and digits (ASCII, and from U+00AA every alphabetic or numeric
// character), each lower-cased by the full mapping; punctuation alone gives the empty key.
std::string word_key(std::string_view word);
std::vector<std::string> word_keys(std::span<const std::string> words);

// `typed` holds match keys; the words of `spoken` from `offset` on are keyed and compared with
// them one by one. The caller passes only offsets where every typed word has a spoken one.
struct WordMatch {
  std::size_t count = 0;
  std::size_t offset = 0;
  bool operator==(const WordMatch&) const = default;
};
WordMatch typed_word_matches(std::span<const std::string> spoken,
                             std::span<const std::string> typed, std::size_t offset);

// Over the offsets `first` ..= `last` (each with a spoken key for every typed one): the offset
// where the most keys match. Offsets where fewer than half match are passed over; among equal
// counts the earlier offset and then `best` stay. Both lists hold match keys.
std::optional<WordMatch> best_match_position(std::span<const std::string> spoken_keys,
                                             std::span<const std::string> typed_keys,
                                             std::size_t first, std::size_t last,
                                             std::optional<WordMatch> best);

void remove_string(std::vector<std::string>& list, std::string_view text);

// Each word equal to the last word kept (same text and start; same start and end) goes.
void dedup_words_by_text_and_start(std::vector<TimelineWord>& words);
void dedup_words_by_span(std::vector<TimelineWord>& words);

template <class T>
concept TimeSpan = requires(const T& s) {
  { s.start } -> std::convertible_to<Time>;
  { s.end } -> std::convertible_to<Time>;
};

// Spans lasting less than `word_near_us` go.
template <TimeSpan S>
void drop_short_spans(std::vector<S>& spans) {
  std::erase_if(spans,
                [](const S& s) { return time::saturating_sub(s.end, s.start).us < word_near_us; });
}

// Lines that end at or before their start go.
template <TimeSpan S>
void keep_forward_spans(std::vector<S>& lines) {
  std::erase_if(lines, [](const S& s) { return !(s.start < s.end); });
}

// The smallest distance from `at` to the start of a timeline word of the clips (in clip order,
// the words of each clip's media transcript), never above `distance`.
std::int64_t nearest_word_start(std::span<const MediaRef> media,
                                std::span<const clip::Clip* const> clips, Time at,
                                std::int64_t distance);

// A candidate whose words are searched, with its position in the caller's list.
struct WordCandidate {
  std::size_t position = 0;
  std::span<const TimelineWord> words{};
};
struct NearestWord {
  std::size_t position = 0;
  std::int64_t distance = 0;
  bool operator==(const NearestWord&) const = default;
};
// The candidate whose nearest word start is closest to `at`; a candidate whose nearest word is
// further than `word_near_us` is passed over, and only a strictly closer one replaces `best`.
std::optional<NearestWord> nearest_word_across_clips(std::span<const WordCandidate> candidates,
                                                     Time at, std::optional<NearestWord> best);

// For each index in `from` .. `to`: the text and its word's start less the clip's start (never
// below 0).
std::vector<std::pair<std::string, Time>> words_from_clip_start(std::span<const std::string> texts,
                                                                std::span<const TimelineWord> words,
                                                                std::size_t from, std::size_t to,
                                                                const clip::Clip& clip);

// For each index in `from` .. `to` whose time t has lo <= t + a < hi: the text goes to `texts_out`
// and t + c - d to `times_out`.
struct WordWindow {
  std::int64_t a = 0, c = 0, d = 0;
  std::int64_t lo = 0, hi = 0;
};
void words_in_window(std::span<const Time> times, std::span<const std::string> texts,
                     std::size_t from, std::size_t to, const WordWindow& window,
                     std::vector<std::string>& texts_out, std::vector<Time>& times_out);

// Each word's letters, digits and apostrophes, lower-cased; the non-empty ones join `set`.
void insert_word_keys(std::span<const std::string> words, std::unordered_set<std::string>& set);
void insert_word_keys(std::span<const char* const> words, std::unordered_set<std::string>& set);

// ---- Recorded clips, filler words and cuts ------------------------------------------------

// Clips on a recording track (screen, camera, microphone, system sound).
bool is_recording_track(clip::TrackKind track);
std::vector<const clip::Clip*> recorded_clips(std::span<const clip::Clip> clips);
std::vector<const clip::Clip*> recorded_clips_of_media(std::span<const clip::Clip> clips,
                                                       MediaId media);
// Where every transcript word of every recorded clip of `media` starts on the timeline, clip by
// clip, words in order.
std::vector<Time> word_starts_of_media_clips(std::span<const clip::Clip> clips, MediaId media,
                                             const project::Project& project);
std::vector<const clip::Clip*> caption_clips(std::span<const clip::Clip> clips);
std::vector<const TimelineWord*> non_filler_words(std::span<const TimelineWord> words);
// The texts of the words that aren't fillers, white space trimmed (views into the words).
std::vector<std::string_view> non_filler_word_texts(std::span<const TimelineWord> words);
// With `skip` the words that aren't fillers, else all of them.
std::vector<const TimelineWord*> line_words_skipping_fillers(
    std::span<const TimelineWord* const> words, bool skip);
std::vector<Time> word_starts_of_phrases(std::span<const std::vector<const TimelineWord*>> phrases);

// A time lies in a cut when start <= t < end.
bool in_any_cut(Time t, std::span<const Range> cuts);
// The words whose time `base` + offset lies in no cut, with their offsets unchanged; words and
// offsets are walked together, the shorter list ending the walk.
struct WordsAndOffsets {
  std::vector<std::string> words;
  std::vector<Time> offsets;
};
WordsAndOffsets words_outside_cuts(std::span<const std::string> words,
                                   std::span<const Time> offsets, Time base,
                                   std::span<const Range> cuts);
// As above, each kept word's time t becoming t - removed(t) - origin, where `removed` says how
// much cut time lies before t.
template <class Removed>
std::vector<std::pair<std::string, Time>> words_outside_cuts_retimed(
    std::span<const std::string> words, std::span<const Time> offsets, Time base,
    std::span<const Range> cuts, Removed removed, Time origin) {
  std::vector<std::pair<std::string, Time>> out;
  const std::size_t n = std::min(words.size(), offsets.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Time t{time::saturating_add(base.us, offsets[i].us)};
    if (in_any_cut(t, cuts)) continue;
    const std::int64_t gone = static_cast<std::int64_t>(removed(t));
    out.emplace_back(words[i],
                     Time{time::saturating_sub(time::saturating_sub(t.us, gone), origin.us)});
  }
  return out;
}
// The ranges overlapping the clip's span, clamped to it.
std::vector<Range> ranges_clipped_to_clip(std::span<const Range> ranges, Time clip_start,
                                          Time clip_end);
// Every item of every list paired with the list it came from, list by list.
template <class List>
std::vector<std::pair<typename List::value_type, const List*>> filler_char_pairs(
    std::span<const List> lists) {
  std::vector<std::pair<typename List::value_type, const List*>> out;
  for (const List& list : lists)
    for (const auto& item : list) out.emplace_back(item, &list);
  return out;
}

// A sentence a project template may pick a take from: its words, their text joined by single
// spaces and the seconds they are spoken for.
struct Sentence {
  std::vector<const TimelineWord*> words;
  std::string text;
  double spoken_seconds = 0;
};
// The sentences with at least four words spoken in at most 12 seconds, a take repeated later
// (the same text, case aside) giving way to the later one.
std::vector<const Sentence*> pickable_sentences(std::span<const Sentence> sentences);

// ---- Word times and clip lists ------------------------------------------------------------

// A's times, then each of B's plus `offset` (merging a second text clip into a first).
std::vector<Time> times_joined_offset(std::span<const Time> a, std::span<const Time> b,
                                      Time offset);
// Word times moved from clip A to clip B so each word keeps its timeline place, clamped into
// 0 ..= max(limit, 0).
std::vector<std::int64_t> times_rebased(std::span<const std::int64_t> times, const clip::Clip& a,
                                        const clip::Clip& b, std::int64_t limit);
// From `start` on, each word paired with the time at its position; the shorter list ends it.
std::vector<std::pair<std::string, std::int64_t>> words_with_times(
    std::span<const std::string_view> words, std::span<const std::int64_t> times,
    std::size_t start);
// Each time as seconds since `origin` with exactly three decimals (1.5 s is "1.500").
std::vector<std::string> seconds_labels(std::span<const Time> times, Time origin);
std::vector<ClipId> ids_of_clips(std::span<const clip::Clip> clips);
// Copies of the clips at the listed positions, in list order; every position lies in `clips`.
std::vector<clip::Clip> clips_at_indices(std::span<const clip::Clip> clips,
                                         std::span<const std::size_t> indices);

}  // namespace qm_core::model::media
