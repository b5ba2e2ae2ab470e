/*
 * Holds the list operations behind transcript words, captions and clips: matching words, finding
 * the nearest word start, and filtering, shifting or deduplicating lists. Words are matched by a
 * key of lowered letters and digits, so case and punctuation don't count. Times are moved with
 * saturating arithmetic, which stops at the int64 limits instead of overflowing. Several results
 * hold pointers or views into the caller's data, which must outlive them and stay where it is.
 * Lists that go in pairs are walked to the shorter length.
 */
#include "qm/core/model/media/word_lists.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "model/clip/unicode_case.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/clip/text_lists.hpp"

namespace qm_core::model::media {

namespace {

namespace utf8 = qm_core::text::utf8;
namespace unicode = clip::unicode;
using time::saturating_sub;

// ASCII is settled by ranges without a table lookup. Code points from 0x80 to 0xA9 are refused at
// once, because U+00AA is the first letter above ASCII.
bool letter_or_digit(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return c >= 0xAA && unicode::is_alphanumeric(c);
}

// Decodes the word one code point at a time, with utf8::next moving `at` forward, and drops
// whatever is neither a letter nor a digit. With keep_apostrophes "Don't!" becomes "don't",
// without it "dont". Only the plain ASCII apostrophe is kept. A word of pure punctuation gives an
// empty key.
std::string keyed(std::string_view word, bool keep_apostrophes) {
  std::u32string lower;
  for (std::size_t at = 0; at < word.size();) {
    const char32_t c = utf8::next(word, at);
    if (keep_apostrophes && c == U'\'')
      lower.push_back(c);
    else if (letter_or_digit(c))
      unicode::append_lower(lower, c);
  }
  std::string out;
  for (char32_t c : lower) utf8::append(out, c);
  return out;
}

std::int64_t distance_to(Time a, Time b) {
  const std::int64_t d = saturating_sub(a, b).us;
  // INT64_MIN has no positive counterpart, so negating it would overflow; it is mapped to
  // INT64_MAX instead.
  return d < 0 ? (d == INT64_MIN ? INT64_MAX : -d) : d;
}

// The distance passed in is the value to beat and comes back unchanged when no word starts closer,
// so calls can be chained over several lists.
std::int64_t nearest_in(std::span<const TimelineWord> words, Time at, std::int64_t distance) {
  for (const TimelineWord& w : words) distance = std::min(distance, distance_to(w.start, at));
  return distance;
}

template <class Same>
void dedup_against_kept(std::vector<TimelineWord>& words, Same same) {
  // std::unique compares neighbours only, so equal words must already stand next to each other,
  // normally by sorting. The first of each run is the one that stays.
  words.erase(std::unique(words.begin(), words.end(), same), words.end());
}

}  // namespace

std::string word_key(std::string_view word) { return keyed(word, false); }

std::vector<std::string> word_keys(std::span<const std::string> words) {
  std::vector<std::string> out;
  out.reserve(words.size());
  for (const std::string& w : words) out.push_back(word_key(w));
  return out;
}

// Only the spoken side is turned into keys here, so `typed` must already hold keys from word_key.
// Typed words that run past the end of `spoken` count as misses. Spoken "Hello," "World" against
// typed "hello" "there" at offset 0 gives a count of 1.
WordMatch typed_word_matches(std::span<const std::string> spoken,
                             std::span<const std::string> typed, std::size_t offset) {
  WordMatch m{0, offset};
  for (std::size_t i = 0; i < typed.size() && offset + i < spoken.size(); ++i)
    if (word_key(spoken[offset + i]) == typed[i]) ++m.count;
  return m;
}

std::optional<WordMatch> best_match_position(std::span<const std::string> spoken_keys,
                                             std::span<const std::string> typed_keys,
                                             std::size_t first, std::size_t last,
                                             std::optional<WordMatch> best) {
  const std::size_t n = typed_keys.size();
  // `last` is itself a candidate position, and a position where the typed words would not fit
  // completely is not tried.
  for (std::size_t a = first; a <= last && a + n <= spoken_keys.size(); ++a) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i)
      if (spoken_keys[a + i] == typed_keys[i]) ++count;
    // At least half of the words must match: three typed words need two hits, four also need two.
    // With no typed words nothing is skipped, and the first position wins with a count of 0.
    if (count * 2 < n) continue;
    // The strict comparison keeps the earlier position on a tie, and keeps a `best` from a
    // previous call unless this one beats it.
    if (!best || count > best->count) best = WordMatch{count, a};
  }
  return best;
}

void remove_string(std::vector<std::string>& list, std::string_view text) {
  std::erase_if(list, [&](const std::string& s) { return s == text; });
}

// Words that differ only in end or filler flag count as the same here. Equal words must be
// adjacent.
void dedup_words_by_text_and_start(std::vector<TimelineWord>& words) {
  dedup_against_kept(words, [](const TimelineWord& kept, const TimelineWord& w) {
    return kept.start == w.start && kept.text == w.text;
  });
}

// The text is ignored, so two different words over the same span collapse into the first. Equal
// spans must be adjacent.
void dedup_words_by_span(std::vector<TimelineWord>& words) {
  dedup_against_kept(words, [](const TimelineWord& kept, const TimelineWord& w) {
    return kept.start == w.start && kept.end == w.end;
  });
}

std::int64_t nearest_word_start(std::span<const MediaRef> media,
                                std::span<const clip::Clip* const> clips, Time at,
                                std::int64_t distance) {
  for (const clip::Clip* c : clips) {
    if (!c) continue;
    // A clip without a transcript leaves the distance as it was, just like a null clip.
    if (const auto words = clip_media_words(media, *c)) distance = nearest_in(*words, at, distance);
  }
  return distance;
}

std::optional<NearestWord> nearest_word_across_clips(std::span<const WordCandidate> candidates,
                                                     Time at, std::optional<NearestWord> best) {
  for (const WordCandidate& c : candidates) {
    const std::int64_t d = nearest_in(c.words, at, INT64_MAX);
    // The limit itself still counts as near. It applies only to these candidates, not to a `best`
    // that the caller passed in.
    if (d > word_near_us) continue;
    if (!best || d < best->distance) best = NearestWord{c.position, d};
  }
  return best;
}

// Gives each text its start relative to the clip: a word at 5.2 s in a clip starting at 5 s gets
// 0.2 s. A word that starts before the clip is raised to zero instead of going negative.
std::vector<std::pair<std::string, Time>> words_from_clip_start(std::span<const std::string> texts,
                                                                std::span<const TimelineWord> words,
                                                                std::size_t from, std::size_t to,
                                                                const clip::Clip& clip) {
  std::vector<std::pair<std::string, Time>> out;
  for (std::size_t i = from; i < to && i < texts.size() && i < words.size(); ++i)
    out.emplace_back(texts[i], std::max(saturating_sub(words[i].start, clip.start), Time{}));
  return out;
}

void words_in_window(std::span<const Time> times, std::span<const std::string> texts,
                     std::size_t from, std::size_t to, const WordWindow& window,
                     std::vector<std::string>& texts_out, std::vector<Time>& times_out) {
  using time::saturating_add;
  for (std::size_t i = from; i < to && i < times.size() && i < texts.size(); ++i) {
    // The window test and the output use different shifts: t + a must lie in [lo, hi), but t + c -
    // d is stored. With t = 1000, a = 500, lo = 0 and hi = 2000 the test value 1500 passes; c =
    // 500 and d = 1000 then store 500.
    const Time shifted = saturating_add(times[i], Time{window.a});
    if (shifted.us < window.lo || shifted.us >= window.hi) continue;
    // Text and time are appended together, so the two output lists stay parallel if they had equal
    // lengths on entry.
    texts_out.push_back(texts[i]);
    times_out.push_back(saturating_sub(saturating_add(times[i], Time{window.c}), Time{window.d}));
  }
}

// These keys keep their apostrophes, so "we're" and "were" remain two entries. A lookup with
// word_key would miss "we're", because that function drops the apostrophe. Empty keys are left out
// so that bare punctuation can't match.
void insert_word_keys(std::span<const std::string> words, std::unordered_set<std::string>& set) {
  for (const std::string& w : words)
    if (std::string k = keyed(w, true); !k.empty()) set.insert(std::move(k));
}

void insert_word_keys(std::span<const char* const> words, std::unordered_set<std::string>& set) {
  for (const char* w : words)
    if (std::string k = keyed(w, true); !k.empty()) set.insert(std::move(k));
}

}  // namespace qm_core::model::media

namespace qm_core::model::media {

bool is_recording_track(clip::TrackKind track) {
  using clip::TrackKind;
  return track == TrackKind::Screen || track == TrackKind::Camera ||
         track == TrackKind::Microphone || track == TrackKind::SystemAudio;
}

// The pointers lead into `clips`, so the storage behind the span must not move while they are in
// use.
std::vector<const clip::Clip*> recorded_clips(std::span<const clip::Clip> clips) {
  std::vector<const clip::Clip*> out;
  for (const clip::Clip& c : clips)
    if (is_recording_track(c.track)) out.push_back(&c);
  return out;
}

// A clip without a media id never matches, since an empty optional is unequal to any id.
std::vector<const clip::Clip*> recorded_clips_of_media(std::span<const clip::Clip> clips,
                                                       MediaId media) {
  std::vector<const clip::Clip*> out;
  for (const clip::Clip& c : clips)
    if (is_recording_track(c.track) && c.media_id == media) out.push_back(&c);
  return out;
}

// The starts come clip by clip and are not sorted across clips. Two clips that show the same
// stretch of the media each contribute their own starts.
std::vector<Time> word_starts_of_media_clips(std::span<const clip::Clip> clips, MediaId media,
                                             const project::Project& project) {
  std::vector<Time> out;
  for (const clip::Clip* c : recorded_clips_of_media(clips, media)) {
    const std::optional<std::vector<TimelineWord>> words = clip_media_words(project.media, *c);
    if (!words) continue;
    for (const TimelineWord& w : *words) out.push_back(w.start);
  }
  return out;
}

std::vector<const clip::Clip*> caption_clips(std::span<const clip::Clip> clips) {
  std::vector<const clip::Clip*> out;
  for (const clip::Clip& c : clips)
    if (c.kind == clip::ClipKind::Caption) out.push_back(&c);
  return out;
}

std::vector<const TimelineWord*> non_filler_words(std::span<const TimelineWord> words) {
  std::vector<const TimelineWord*> out;
  for (const TimelineWord& w : words)
    if (!w.filler) out.push_back(&w);
  return out;
}

// A text of white space alone still gets an entry, so the result lines up index by index with
// non_filler_words.
std::vector<std::string_view> non_filler_word_texts(std::span<const TimelineWord> words) {
  std::vector<std::string_view> out;
  for (const TimelineWord& w : words)
    if (!w.filler) out.push_back(utf8::trim_white_space(w.text));
  return out;
}

// With `skip` off this is a plain copy of the pointers, fillers included.
std::vector<const TimelineWord*> line_words_skipping_fillers(
    std::span<const TimelineWord* const> words, bool skip) {
  std::vector<const TimelineWord*> out;
  for (const TimelineWord* w : words)
    if (!skip || !w->filler) out.push_back(w);
  return out;
}

std::vector<Time> word_starts_of_phrases(
    std::span<const std::vector<const TimelineWord*>> phrases) {
  std::vector<Time> out;
  for (const auto& phrase : phrases)
    for (const TimelineWord* w : phrase) out.push_back(w->start);
  return out;
}

// Cuts are half-open: a time at the start of a cut is inside it, one at its end is not, and an
// empty cut contains nothing.
bool in_any_cut(Time t, std::span<const Range> cuts) {
  for (const Range& c : cuts)
    if (c.start <= t && t < c.end) return true;
  return false;
}

WordsAndOffsets words_outside_cuts(std::span<const std::string> words,
                                   std::span<const Time> offsets, Time base,
                                   std::span<const Range> cuts) {
  WordsAndOffsets out;
  const std::size_t n = std::min(words.size(), offsets.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Offsets are relative to `base` while cuts are absolute, so the sum is what gets tested. With
    // base 10 s and a cut from 11 s to 13 s, offset 2 s is dropped and offset 3 s stays. Kept
    // offsets are not closed up over the cut.
    if (in_any_cut(Time{time::saturating_add(base.us, offsets[i].us)}, cuts)) continue;
    out.words.push_back(words[i]);
    out.offsets.push_back(offsets[i]);
  }
  return out;
}

// A range that merely touches the clip's edge is dropped. With a clip from 4 s to 10 s, the range
// 2 s to 6 s becomes 4 s to 6 s, and 1 s to 4 s disappears.
std::vector<Range> ranges_clipped_to_clip(std::span<const Range> ranges, Time clip_start,
                                          Time clip_end) {
  std::vector<Range> out;
  for (const Range& r : ranges)
    if (r.start < clip_end && r.end > clip_start)
      out.push_back({std::max(r.start, clip_start), std::min(r.end, clip_end)});
  return out;
}

std::vector<const Sentence*> pickable_sentences(std::span<const Sentence> sentences) {
  std::vector<std::string> lowered;
  lowered.reserve(sentences.size());
  for (const Sentence& s : sentences) lowered.push_back(text_lists::lower_case(s.text));
  std::vector<const Sentence*> out;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    const Sentence& s = sentences[i];
    // Needs at least four words and at most 12 seconds. The negated comparison also turns away a
    // NaN duration.
    if (text_lists::split_words(s.text, 4).size() < 4 || !(s.spoken_seconds <= 12)) continue;
    bool repeated = false;
    // Only later sentences are searched, so the last of several equal ones, ignoring case, is the
    // one picked. A later repeat counts even if it fails the length test itself.
    for (std::size_t j = i + 1; j < sentences.size() && !repeated; ++j)
      repeated = lowered[j] == lowered[i];
    if (!repeated) out.push_back(&s);
  }
  return out;
}

// Only the times of `b` are shifted. The result is `a` followed by `b` and is not sorted again.
std::vector<Time> times_joined_offset(std::span<const Time> a, std::span<const Time> b,
                                      Time offset) {
  std::vector<Time> out(a.begin(), a.end());
  out.reserve(a.size() + b.size());
  for (Time t : b) out.push_back(time::saturating_add(t, offset));
  return out;
}

// Turns times relative to clip `a` into times relative to clip `b`. With `a` starting at
// 5,000,000, `b` at 3,000,000 and a time of 500,000, the result is 2,500,000, provided the limit
// allows it.
std::vector<std::int64_t> times_rebased(std::span<const std::int64_t> times, const clip::Clip& a,
                                        const clip::Clip& b, std::int64_t limit) {
  const std::int64_t shift = time::saturating_sub(a.start.us, b.start.us);
  // std::clamp needs its upper bound to be no lower than its lower one, so a negative limit
  // becomes 0.
  const std::int64_t top = std::max<std::int64_t>(limit, 0);
  std::vector<std::int64_t> out;
  out.reserve(times.size());
  for (std::int64_t t : times)
    out.push_back(std::clamp<std::int64_t>(time::saturating_add(t, shift), 0, top));
  return out;
}

std::vector<std::pair<std::string, std::int64_t>> words_with_times(
    std::span<const std::string_view> words, std::span<const std::int64_t> times,
    std::size_t start) {
  std::vector<std::pair<std::string, std::int64_t>> out;
  for (std::size_t i = start; i < words.size() && i < times.size(); ++i)
    out.emplace_back(std::string(words[i]), times[i]);
  return out;
}

// Microseconds become seconds with three decimals: 1,234,567 past the origin prints as "1.235".
// Times before the origin come out negative.
std::vector<std::string> seconds_labels(std::span<const Time> times, Time origin) {
  std::vector<std::string> out;
  out.reserve(times.size());
  for (Time t : times)
    out.push_back(
        fmt::format("{:.3f}", static_cast<double>(time::saturating_sub(t.us, origin.us)) / 1e6));
  return out;
}

std::vector<ClipId> ids_of_clips(std::span<const clip::Clip> clips) {
  std::vector<ClipId> out;
  out.reserve(clips.size());
  for (const clip::Clip& c : clips) out.push_back(c.id);
  return out;
}

// Each index must be below clips.size(), as it is not checked here. The copies follow the order of
// `indices`, and a repeated index gives a repeated clip.
std::vector<clip::Clip> clips_at_indices(std::span<const clip::Clip> clips,
                                         std::span<const std::size_t> indices) {
  std::vector<clip::Clip> out;
  out.reserve(indices.size());
  for (std::size_t i : indices) out.push_back(clips[i]);
  return out;
}

}  // namespace qm_core::model::media
