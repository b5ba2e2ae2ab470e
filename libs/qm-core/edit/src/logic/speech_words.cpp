/*
 * Collects transcript words as they lie on the timeline and finds what could be cut from speech:
 * fillers, repeats, dead air and retakes. `cleanup_plan` hands a request to one of the `find_`
 * functions, which run a finder over each media involved and sort the cuts by start. The finders
 * compare words by their normalised form but take times and shown text from the original word.
 * Other functions select words for callers and widen cuts into the pauses around them. The project
 * is only read, and times are in microseconds.
 */
#include "logic/speech_words.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "logic/filler_words.hpp"
#include "logic/range_cut.hpp"
#include "qm/core/logic/natural_cuts.hpp"
#include "qm/core/model/media/word_lists.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

using model::timeline::clip_end;

namespace {

using model::clip::Clip;
using model::media::MediaRef;
using model::project::Project;

bool transcribed(const Project& project, const Clip& clip) {
  // This test has to come first, because `media_id` is dereferenced right after it.
  if (!is_speech_clip(clip)) return false;
  const MediaRef* m = find_media(project, *clip.media_id);
  return m && m->transcript;
}

// A timeline word with its comparison form; words whose form is empty are left out before.
struct Spoken {
  // Points into the vector given to `comparable`, so that vector must outlive the result and stay
  // unchanged. The finders keep it in a local for this reason.
  const TimelineWord* word;
  std::string form;
};

std::vector<Spoken> comparable(const std::vector<TimelineWord>& words) {
  std::vector<Spoken> out;
  for (const TimelineWord& w : words) {
    std::string form = fillers::normalise_word(w.text);
    if (!form.empty()) out.push_back({&w, std::move(form)});
  }
  return out;
}

// Negative when the second time lies before the first, as with overlapping words, so short-length
// tests also reject reversed cuts.
std::int64_t gap(Time from, Time to) { return time::saturating_sub(to.us, from.us); }

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Joins the words from `from` up to but not including `to`.
std::string joined_text(const std::vector<Spoken>& words, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += ' ';
    out += words[i].word->text;
  }
  return out;
}

// Strips these four marks from both ends only, so "um," becomes "um" and marks inside a word stay.
std::string trimmed_word(std::string_view text) {
  const auto mark = [](char c) { return c == ',' || c == '.' || c == '?' || c == '!'; };
  while (!text.empty() && mark(text.front())) text.remove_prefix(1);
  while (!text.empty() && mark(text.back())) text.remove_suffix(1);
  return std::string(text);
}

void sort_by_start(std::vector<CleanupCut>& cuts) {
  std::stable_sort(cuts.begin(), cuts.end(),
                   [](const CleanupCut& a, const CleanupCut& b) { return a.start < b.start; });
}

// Runs `per_media` over every media of the plan and sorts what they find.
template <class PerMedia>
CleanupPlan over_media(const Project& project, std::optional<MediaId> media, PerMedia per_media) {
  // With no media given and nothing transcribed this is an error, not an empty plan.
  auto ids = speech_media_ids(project, media);
  if (!ids) return std::unexpected(std::move(ids.error()));
  std::vector<CleanupCut> cuts;
  for (const MediaId& id : *ids) per_media(id, cuts);
  // Cuts arrive media by media, and each finder adds in its own order, so the merged list needs
  // sorting.
  sort_by_start(cuts);
  return cuts;
}

// Two equal words count as a repeat only when less than 0.4 s lies between them.
constexpr std::int64_t repeat_within = 400000;
constexpr std::int64_t lone_pause = 300000;
constexpr std::int64_t shortest_filler_cut = 60000;
// The most silence left standing on each side of a filler cut: 0.12 s after the word before it and
// 0.08 s before the word after it.
constexpr std::int64_t left_after_word = 120000;
constexpr std::int64_t left_before_word = 80000;

// Gives each word at most one kind and turns it into a cut with a few words of context. `extra`
// must hold normalised forms, since it is looked up by form.
void fillers_of_media(const Project& project, MediaId id,
                      const std::unordered_set<std::string>& extra, std::vector<CleanupCut>& out) {
  const std::vector<TimelineWord> timeline_words = model::media::speech_words_of_media(project, id);
  const std::vector<Spoken> w = comparable(timeline_words);
  const MediaRef* media = find_media(project, id);
  const std::optional<std::string> language =
      media && media->transcript ? media->transcript->language : std::nullopt;
  const std::optional<std::string> english{"en"};

  for (std::size_t p = 0; p < w.size(); ++p) {
    const TimelineWord& word = *w[p].word;
    const Spoken* prev = p > 0 ? &w[p - 1] : nullptr;
    const Spoken* next = p + 1 < w.size() ? &w[p + 1] : nullptr;
    // The first matching rule wins, so a word in `extra` is a sure filler even if it is also a
    // discourse word. The transcript's own filler mark is not enough when the word is a discourse
    // word of this language or is on the English filler list; such a word goes on to the later
    // rules.
    std::optional<CutKind> kind;
    if (fillers::is_filler(language, word.text) ||
        (word.filler && !fillers::is_discourse_word(language, word.text) &&
         !fillers::is_filler(english, word.text)))
      kind = CutKind::filler;
    else if (extra.contains(w[p].form))
      kind = CutKind::filler;
    else if (next && next->form == w[p].form && fillers::is_common_word(language, word.text) &&
             gap(word.end, next->word->start) < repeat_within)
      kind = CutKind::repeat;
    else if (fillers::is_discourse_word(language, word.text))
      kind = CutKind::maybe_filler;
    if (!kind) continue;

    CleanupCut cut;
    cut.kind = *kind;
    // Up to three words on each side: for word 5 the text runs from word 2 to word 8.
    const std::size_t from = p >= 3 ? p - 3 : 0;
    cut.text = joined_text(w, from, std::min(w.size(), p + 4));
    cut.word = trimmed_word(word.text);
    const std::int64_t before = prev ? gap(prev->word->end, word.start) : 0;
    const std::int64_t after = next ? gap(word.end, next->word->start) : 0;
    // Removes the first copy together with the pause up to the second. `next` is set here, because
    // the repeat rule requires it.
    if (*kind == CutKind::repeat) {
      cut.start = word.start;
      cut.end = next->word->start;
    } else {
      // Takes in part of the pause on each side. If the word before ends at 1.0 s and the filler
      // starts at 1.4 s, half the pause is 0.2 s, capped at 0.12 s, so the cut starts at 1.12 s.
      // With no neighbour or no pause, the cut keeps to the word's own edge.
      cut.start = prev && before > 0
                      ? Time{time::saturating_add(prev->word->end.us,
                                                  std::min(before / 2, left_after_word))}
                      : word.start;
      cut.end = next && after > 0
                    ? std::max(word.end,
                               Time{time::saturating_sub(next->word->start.us,
                                                         std::min(after / 2, left_before_word))})
                    : word.end;
    }
    // A discourse word may carry meaning, so it is suggested only when set off on both sides by a
    // comma, a pause of at least 0.3 s, or the lack of a neighbour. Otherwise it is still listed,
    // with `suggested` false.
    if (*kind == CutKind::maybe_filler) {
      const bool alone_before = !prev || before >= lone_pause || ends_with(prev->word->text, ",");
      const bool alone_after = !next || after >= lone_pause || ends_with(word.text, ",");
      cut.suggested = alone_before && alone_after;
    } else {
      cut.suggested = true;
    }
    // Applies to repeats as well, where overlapping words can give a tiny or negative length.
    if (gap(cut.start, cut.end) < shortest_filler_cut) continue;
    out.push_back(std::move(cut));
  }
}

constexpr std::int64_t shortest_dead_air_cut = 80000;

// Looks for long pauses before the first word, between neighbouring words and after the last,
// within the stretch the media's recorded clips cover.
void dead_air_of_media(const Project& project, MediaId id, const DeadAirOptions& options,
                       std::vector<CleanupCut>& out) {
  // Smaller gaps are raised to 0.1 s, and a negative `keep` becomes 0 so that a cut cannot reach
  // into a word.
  const std::int64_t min_gap = std::max<std::int64_t>(options.min_gap.us, 100000);
  const std::int64_t keep = std::max<std::int64_t>(options.keep.us, 0);
  std::optional<Range> span;
  for (const Clip* c : model::media::recorded_clips_of_media(project.timeline.clips, id)) {
    if (!span) span = Range{c->start, clip_end(*c)};
    // Clips may come in any order, so the span grows to the earliest start and the latest end.
    span->start = std::min(span->start, c->start);
    span->end = std::max(span->end, clip_end(*c));
  }
  const std::vector<TimelineWord> timeline_words = model::media::speech_words_of_media(project, id);
  // Words without a comparison form are dropped here, so the time they take counts as part of a
  // pause.
  const std::vector<Spoken> w = comparable(timeline_words);
  // Without words there is nothing to measure pauses against; going on would call `front` on an
  // empty vector.
  if (!span || w.empty()) return;

  // The whole pause must exceed `min_gap`, and what is left after `keep` must be at least 0.08 s.
  // With 0.7 s and 0.15 s, a pause from 5.0 to 6.0 s gives a cut from 5.15 to 5.85 s. A `keep` of
  // 0.6 s would put the start after the end, and the cut is dropped.
  const auto consider = [&](Time from, Time to, Time cut_start, Time cut_end) {
    if (gap(from, to) <= min_gap || gap(cut_start, cut_end) < shortest_dead_air_cut) return;
    out.push_back({cut_start, cut_end, CutKind::dead_air, {}, {}, true});
  };
  const Time first = w.front().word->start;
  // Silence is kept only next to speech, so the opening cut starts right at the span's edge and
  // the closing one runs right up to it.
  consider(span->start, first, span->start, Time{time::saturating_sub(first.us, keep)});
  for (std::size_t i = 1; i < w.size(); ++i) {
    const Time a = w[i - 1].word->end, b = w[i].word->start;
    consider(a, b, Time{time::saturating_add(a.us, keep)}, Time{time::saturating_sub(b.us, keep)});
  }
  const Time last = w.back().word->end;
  consider(last, span->end, Time{time::saturating_add(last.us, keep)}, span->end);
}

// Common English and Tagalog function words, too frequent to show that a phrase was started again.
// They are compared with normalised forms, so an entry has to be written as `normalise_word` would
// give it.
constexpr std::array<std::string_view, 61> stop_words = {
    "the",  "a",    "an",    "to",   "and",  "or",   "of",   "in",    "on",   "at", "for",
    "with", "is",   "are",   "was",  "it",   "its",  "it's", "this",  "that", "i",  "you",
    "we",   "they", "he",    "she",  "so",   "but",  "my",   "your",  "our",  "be", "do",
    "can",  "will", "just",  "ang",  "ng",   "sa",   "si",   "na",    "pa",   "ko", "mo",
    "ka",   "ako",  "ikaw",  "siya", "kami", "tayo", "yung", "'yung", "ay",   "at", "din",
    "rin",  "lang", "naman", "po",   "ba",   "nga"};

// The length is counted in characters, not bytes, so accented letters do not make a short word
// pass.
bool meaningful(const std::string& form) {
  return text::utf8::char_count(form) >= 3 &&
         std::find(stop_words.begin(), stop_words.end(), form) == stop_words.end();
}

constexpr std::int64_t clause_pause = 250000;
constexpr std::int64_t restart_within = 15000000;

// Finds places where a speaker starts the same phrase again and cuts everything before the last
// start. With four words to match, "We should start now, we should start now then" repeats at word
// 4, which begins a clause after the comma, so words 0 to 3 are cut.
void retakes_of_media(const Project& project, MediaId id, const RetakeOptions& options,
                      std::vector<CleanupCut>& out) {
  const std::vector<TimelineWord> timeline_words = model::media::speech_words_of_media(project, id);
  std::vector<Spoken> w = comparable(timeline_words);
  // Fillers are removed first so that an "um" inside one take does not stop the phrases from
  // matching.
  std::erase_if(w, [](const Spoken& s) { return s.word->filler; });
  const std::size_t count = w.size();
  // Values below 3 become 2 and values above 8 become 8.
  std::size_t n = options.match_words < 3 ? 2 : std::min<std::size_t>(options.match_words, 8);
  std::size_t window = std::min<std::size_t>(options.window, 80);
  // A window no longer than the phrase could not reach a take that follows directly, `n` words on;
  // `n + 1` just reaches it.
  if (options.window <= n) window = n + 1;
  // Also keeps the unsigned `count - n + 1` below from wrapping.
  if (count < n) return;

  // A clause begins at the first word, after a word ending in one of these marks, or after a pause
  // of at least 0.25 s.
  const auto begins_clause = [&](std::size_t k) {
    if (k == 0) return true;
    const std::string& prev = w[k - 1].word->text;
    for (std::string_view mark : {".", ",", "!", "?", ":", ";", "—", "…"})
      if (ends_with(prev, mark)) return true;
    return gap(w[k - 1].word->end, w[k].word->start) >= clause_pause;
  };
  // Reads `n` words from both positions, so each must lie at least `n` words before the end. The
  // main loop and `limit` see to that.
  const auto same_words = [&](std::size_t a, std::size_t b) {
    for (std::size_t i = 0; i < n; ++i)
      if (w[a + i].form != w[b + i].form) return false;
    return true;
  };
  // The first restart of the words at `g` after `from`, within the window of `from`.
  const auto restart_after = [&](std::size_t g, std::size_t from) -> std::optional<std::size_t> {
    const std::size_t limit = std::min(from + window, count - n + 1);
    for (std::size_t m = from + 1; m < limit; ++m)
      if (begins_clause(m) && same_words(g, m)) return m;
    return std::nullopt;
  };

  std::size_t g = 0;
  while (g + n <= count) {
    std::size_t strong = 0;
    // At least two meaningful words are required, so "i want to go" does not qualify: only "want"
    // counts.
    for (std::size_t i = g; i < g + n; ++i) strong += meaningful(w[i].form) ? 1 : 0;
    const auto first = begins_clause(g) && strong >= 2 ? restart_after(g, g) : std::nullopt;
    // In whole microseconds this is the same as 15 s or more, so a restart exactly 15 s later is
    // refused.
    if (!first || gap(w[g].word->start, w[*first].word->start) > restart_within - 1) {
      ++g;
      continue;
    }
    // Each further restart is matched against the words at `g`, but the window and the 15 s limit
    // run from the latest take. Three close takes therefore give one cut ending at the third.
    std::size_t last = *first;
    while (const auto later = restart_after(g, last)) {
      if (gap(w[last].word->start, w[*later].word->start) >= restart_within) break;
      last = *later;
    }
    out.push_back({w[g].word->start,
                   w[last].word->start,
                   CutKind::retake,
                   joined_text(w, g, last),
                   {},
                   true});
    // Goes on from the take that is kept. `last` lies after `g`, so the loop always moves forward.
    g = last;
  }
}

}  // namespace

// Takes every speech clip, or only those of `media`. Clips whose media is missing or has no
// transcript add nothing, so the result may be empty.
std::vector<TimelineWord> speech_words(const Project& project, std::optional<MediaId> media) {
  std::vector<TimelineWord> out;
  for (const Clip& c : project.timeline.clips) {
    if (!is_speech_clip(c) || (media && c.media_id != media)) continue;
    const MediaRef* m = find_media(project, *c.media_id);
    if (!m || !m->transcript) continue;
    std::vector<TimelineWord> words = model::media::clip_words_on_timeline(c, m->transcript->words);
    out.insert(out.end(), std::make_move_iterator(words.begin()),
               std::make_move_iterator(words.end()));
  }
  // Clips need not be stored in time order, and two of them can yield the same word at the same
  // start, which the next step removes.
  std::stable_sort(out.begin(), out.end(),
                   [](const TimelineWord& a, const TimelineWord& b) { return a.start < b.start; });
  model::media::dedup_words_by_text_and_start(out);
  return out;
}

std::vector<TimelineWord> media_words(const Project& project, MediaId media) {
  const MediaRef* m = find_media(project, media);
  if (!m || !m->transcript) return {};
  return speech_words(project, media);
}

// First in stored clip order, not in time; `speech_media_ids` orders by clip start instead.
std::optional<MediaId> first_transcribed_speech_media(const Project& project) {
  for (const Clip& c : project.timeline.clips)
    if (transcribed(project, c)) return *c.media_id;
  return std::nullopt;
}

// With no media named, uses one media only, the first transcribed one, whereas `speech_words`
// would take in all of them.
std::vector<TimelineWord> words_for(const Project& project, std::optional<MediaId> media) {
  if (!media) media = first_transcribed_speech_media(project);
  return media ? media_words(project, *media) : std::vector<TimelineWord>{};
}

std::vector<TimelineWord> spoken_words_between(const Project& project, Range range) {
  std::vector<TimelineWord> out;
  // The start alone decides: a word that begins before the range and runs into it is left out, and
  // one that begins inside and runs past the end is kept.
  for (TimelineWord& w : words_for(project, std::nullopt))
    if (!w.filler && range.start <= w.start && w.start < range.end) out.push_back(std::move(w));
  return out;
}

bool has_transcribed_speech(const Project& project) {
  return std::any_of(project.timeline.clips.begin(), project.timeline.clips.end(),
                     [&](const Clip& c) { return transcribed(project, c); });
}

edit::CoreError nothing_transcribed() {
  return edit::CoreError::invalid("nothing is transcribed yet; transcribe first");
}

std::expected<std::vector<MediaId>, edit::CoreError> speech_media_ids(
    const Project& project, std::optional<MediaId> media) {
  // A named media is returned without checking that it exists or is transcribed, so the error
  // below arises only when none is named.
  if (media) return std::vector<MediaId>{*media};
  std::vector<const Clip*> clips;
  for (const Clip& c : project.timeline.clips)
    if (transcribed(project, c)) clips.push_back(&c);
  std::stable_sort(clips.begin(), clips.end(),
                   [](const Clip* a, const Clip* b) { return a->start < b->start; });
  std::vector<MediaId> ids;
  // Keeps each media once, at the place of its earliest transcribed clip.
  for (const Clip* c : clips)
    if (std::find(ids.begin(), ids.end(), *c->media_id) == ids.end()) ids.push_back(*c->media_id);
  if (ids.empty()) return std::unexpected(nothing_transcribed());
  return ids;
}

// Widens a range into the pauses around the words it holds, so that little silence is left beside
// the cut. `words` must be in timeline order, since neighbours in the span are taken as neighbours
// in time.
Range widen_to_pauses(Range range, std::span<const TimelineWord> words) {
  // One microsecond of slack lets a word count as inside when its edge is off by a rounding step.
  const Time after_start{time::saturating_sub(range.start.us, 1)};
  const Time before_end{time::saturating_add(range.end.us, 1)};
  std::optional<std::size_t> first, last;
  for (std::size_t i = 0; i < words.size() && !first; ++i)
    if (words[i].end > range.start && words[i].start >= after_start) first = i;
  for (std::size_t j = words.size(); j-- > 0 && !last;)
    if (words[j].start < range.end && words[j].end <= before_end) last = j;
  // The range holds no whole word, so there is nothing to align to.
  if (!first || !last || *first > *last) return range;

  const TimelineWord& a = words[*first];
  Time start = a.start;
  // If the word before ends at 2.0 s and the first cut word starts at 3.0 s, the start moves back
  // to 2.12 s. After a pause of only 0.1 s it moves to the middle, leaving 0.05 s.
  if (*first > 0) {
    const std::int64_t p = gap(words[*first - 1].end, a.start);
    if (p > 0)
      start =
          Time{time::saturating_add(words[*first - 1].end.us, std::min(p / 2, left_after_word))};
  }
  const TimelineWord& b = words[*last];
  Time end = b.end;
  // The same on the other side with a cap of 0.08 s: a last word ending at 4.5 s before one at 5.0
  // s moves the end to 4.92 s.
  if (*last + 1 < words.size()) {
    const std::int64_t p = gap(b.end, words[*last + 1].start);
    if (p > 0)
      end = std::max(b.end, Time{time::saturating_sub(words[*last + 1].start.us,
                                                      std::min(p / 2, left_before_word))});
  }
  // The result never becomes smaller than the range given.
  return {std::min(range.start, start), std::max(range.end, end)};
}

std::vector<Range> natural_cut_bounds(
    std::span<const commands::captions::speech_cleanup::CutRange> cuts,
    const commands::captions::speech_cleanup::SpeechCut& args,
    std::span<const TimelineWord> words) {
  std::vector<Range> out;
  for (const commands::captions::speech_cleanup::CutRange& c : cuts) {
    // Negative starts are raised to zero first, so a range lying wholly before zero becomes empty
    // or reversed and is skipped. Ranges keep their order and are not merged, even if widening
    // makes them overlap.
    const Range r{std::max(c.start, Time{}), c.end};
    if (!(r.end > r.start)) continue;
    out.push_back(args.natural ? widen_to_pauses(r, words) : r);
  }
  return out;
}

// Adds the caller's words and the project's brand words to the built-in lists. Both are normalised
// like the transcript, so case or marks that `normalise_word` evens out do not prevent a match.
CleanupPlan find_fillers(const Project& project, std::optional<MediaId> media,
                         std::span<const std::string> extra_words) {
  std::unordered_set<std::string> extra;
  const auto add = [&](const std::string& w) {
    if (std::string form = fillers::normalise_word(w); !form.empty()) extra.insert(std::move(form));
  };
  for (const std::string& w : extra_words) add(w);
  if (const auto& brand = project.presentation.brand)
    for (const std::string& w : brand->filler_words) add(w);
  return over_media(project, media, [&](MediaId id, std::vector<CleanupCut>& out) {
    fillers_of_media(project, id, extra, out);
  });
}

CleanupPlan find_dead_air(const Project& project, std::optional<MediaId> media,
                          const DeadAirOptions& options) {
  return over_media(project, media, [&](MediaId id, std::vector<CleanupCut>& out) {
    dead_air_of_media(project, id, options, out);
  });
}

CleanupPlan find_retakes(const Project& project, std::optional<MediaId> media,
                         const RetakeOptions& options) {
  return over_media(project, media, [&](MediaId id, std::vector<CleanupCut>& out) {
    retakes_of_media(project, id, options, out);
  });
}

// Picks the finder by request type. `std::visit` needs an overload for each alternative, so a new
// kind of request must be added here too.
CleanupPlan cleanup_plan(const Project& project, const CleanupRequest& request) {
  struct Visit {
    const Project& project;
    CleanupPlan operator()(const FillersRequest& r) const {
      return find_fillers(project, r.media_id, r.words);
    }
    CleanupPlan operator()(const DeadAirRequest& r) const {
      return find_dead_air(project, r.media_id, r.options);
    }
    CleanupPlan operator()(const RetakesRequest& r) const {
      return find_retakes(project, r.media_id, r.options);
    }
  };
  return std::visit(Visit{project}, request);
}

}  // namespace qm_core::logic
