/*
 * Splits one caption into two between words, and merges a caption into the one before it. Both
 * first make sure the clip is an editable caption, then get one start time per word, counted from
 * that caption's start. A split cuts the words and times at the same index and rebases the later
 * times to the second part; a merge does the reverse, shifting the later caption's times by the
 * distance between the two starts. The earlier clip keeps its identity in both cases, so the
 * answer is a change to it plus one added or removed clip.
 */
#include "commands/body.hpp"
#include "qm/core/commands/captions/caption_lines.hpp"
#include "qm/core/commands/short/short_add.hpp"
#include "qm/core/commands/short/short_delete.hpp"
#include "qm/core/commands/short/short_duplicate.hpp"
#include "qm/core/commands/short/short_modify.hpp"
#include "qm/core/commands/short/short_piece_add.hpp"
#include "qm/core/commands/short/short_piece_modify.hpp"
#include "qm/core/commands/short/short_piece_remove.hpp"
#include "qm/core/commands/short/short_piece_split.hpp"
#include "qm/core/commands/short/short_pieces_reorder.hpp"
#include "qm/core/commands/short/shorts_from_markers.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "logic/range_cut.hpp"
#include "qm/core/logic/clip_queries.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/word_lists.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::captions::caption_lines {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipKind;
using time::saturating_add;
using time::saturating_sub;

std::expected<const Clip*, CoreError> caption_for_edit(const Project& project, const ClipId& id) {
  auto clip = project.timeline.clip_for_edit(id);
  if (!clip) return clip;
  if ((*clip)->kind != ClipKind::Caption)
    return std::unexpected(CoreError::invalid("that clip isn't a caption"));
  return clip;
}

// Each word's start from the caption's start: the stored times when there is one per word,
// else spread over the first 80 % of the caption.
std::vector<Time> caption_word_times(const Clip& clip, const std::vector<std::string>& words) {
  // Callers index the result by word, so both branches have to answer one time per word.
  if (auto stored = logic::usable_caption_words(clip)) return std::move(stored->times);
  std::vector<Time> times;
  times.reserve(words.size());
  for (auto& spread : logic::spread_over_duration(words, clip.duration))
    times.push_back(spread.second);
  return times;
}

// Takes the half-open range from `from` up to but not including `to`; both must lie within the
// vector.
std::vector<std::string> slice(const std::vector<std::string>& v, std::size_t from,
                               std::size_t to) {
  return {v.begin() + static_cast<std::ptrdiff_t>(from),
          v.begin() + static_cast<std::ptrdiff_t>(to)};
}

}  // namespace

Result run(const Project& project, const CaptionSplit& args) {
  auto found = caption_for_edit(project, args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  const std::vector<std::string> words = logic::caption_words(clip);
  const std::size_t n = words.size();
  // `word` is the number of words the first part keeps: with 5 words and 2 given, the parts hold 2
  // and 3. Zero or the full count would leave one part without words. This also refuses captions
  // of one word or none.
  if (args.word == 0 || args.word >= n)
    return std::unexpected(
        CoreError::invalid("split between two words (word must be 1 to the word count \u2212 1)"));
  const auto at = static_cast<std::size_t>(args.word);
  // Two parts of at least 1 µs each need at least 2 µs.
  if (clip.duration.us < 2)
    return std::unexpected(CoreError::invalid("that caption is too short to split"));
  const std::vector<Time> times = caption_word_times(clip, words);

  const std::int64_t duration = clip.duration.us;
  // The cut falls where the second part's first word starts. If that time is at 0, or at or past
  // the end, the cut is proportional to the word count instead: 2,000,000 µs with word 2 of 5
  // gives 800,000. The 128-bit product can't overflow for long durations.
  std::int64_t split = times[at].us;
  if (!(split > 0 && split < duration))
    split = static_cast<std::int64_t>(static_cast<__int128>(duration) * at / n);
  // The proportional cut can round to 0, as for 2 µs with word 1 of 5; raising it to 1 leaves both
  // parts at least 1 µs long.
  split = std::clamp<std::int64_t>(split, 1, duration - 1);

  Clip first = clip;
  first.duration = Time{split};
  // The fade out belongs to the old end, which the second part now holds; likewise the fade in and
  // incoming transition stay with the first part alone.
  first.fade_out = Time{};
  logic::set_caption_words(
      first, slice(words, 0, at),
      std::vector<Time>(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(at)));

  Clip second = clip;
  // The copy still carries the first part's id, and two clips must not share one.
  second.id = ClipId::random();
  second.start = saturating_add(clip.start, Time{split});
  second.duration = Time{duration - split};
  second.fade_in = Time{};
  second.transition_in.reset();
  std::vector<Time> later;
  later.reserve(n - at);
  // With a cut at 800 ms, words at 800, 1200 and 1500 ms become 0, 400 and 700. After a
  // proportional cut a word may be timed before it; such a word starts at 0.
  for (std::size_t i = at; i < n; ++i)
    later.push_back(Time{std::max<std::int64_t>(saturating_sub(times[i].us, split), 0)});
  logic::set_caption_words(second, slice(words, at, n), later);

  std::vector<edit::Change> list;
  edit::push_clip_changed(list, clip, std::move(first));
  edit::push_clip_added(list, std::move(second));
  return list;
}

// The previous caption absorbs this one and keeps its own id, look and place; only the words,
// their times, the end and the fade out come from the later caption.
Result run(const Project& project, const CaptionMerge& args) {
  auto found = caption_for_edit(project, args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;

  const Clip* previous = nullptr;
  // The latest start before this caption wins, whatever the lane; of equal starts, the one later
  // in the list. A caption starting at the same moment does not count as previous.
  for (const Clip& c : project.timeline.clips)
    if (c.kind == ClipKind::Caption && c.id != clip.id && c.start < clip.start &&
        (!previous || c.start >= previous->start))
      previous = &c;
  if (!previous) return std::unexpected(CoreError::invalid("there's no caption before this one"));
  // The absorbing caption is changed too, so it must be editable in its own right.
  auto before = project.timeline.clip_for_edit(previous->id);
  if (!before) return std::unexpected(std::move(before.error()));
  const Clip& prev = **before;

  std::vector<std::string> words = logic::caption_words(prev);
  const std::vector<std::string> later = logic::caption_words(clip);
  // Must run before the words are joined, because the times of the previous caption are worked out
  // from its own words alone. With starts at 10 s and 12.5 s, a later word at 0.3 s lands at 2.8
  // s.
  const std::vector<Time> times = model::media::times_joined_offset(
      caption_word_times(prev, words), caption_word_times(clip, later),
      saturating_sub(clip.start, prev.start));
  words.insert(words.end(), later.begin(), later.end());

  Clip merged = prev;
  // The later of the two ends counts, so a long previous caption isn't cut short: 10 to 15 s
  // merged with 12 to 14 s stays 5 s long. Any gap between the two is covered.
  const Time end = std::max(saturating_add(prev.start, prev.duration),
                            saturating_add(clip.start, clip.duration));
  merged.duration = saturating_sub(end, prev.start);
  merged.fade_out = clip.fade_out;
  logic::set_caption_words(merged, words, times);

  std::vector<edit::Change> list;
  edit::push_clip_changed(list, prev, std::move(merged));
  edit::push_clip_removed(list, clip);
  return list;
}

}  // namespace qm_core::commands::captions::caption_lines
