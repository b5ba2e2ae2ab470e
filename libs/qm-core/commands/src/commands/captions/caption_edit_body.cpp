/*
 * Changes existing captions and works out new word times for them. Editing one caption applies the
 * start, duration and text given to a copy, then times its words from the speech under the new
 * placement, from the stored times, or evenly. Retiming goes through the captions in time order,
 * finds each one's words in the nearby transcript and moves the caption onto them. It carries the
 * end of the previous caption along so that each search and start is held behind it. Both compare
 * the copy with the original before answering a change.
 */
#include "commands/body.hpp"
#include "qm/core/commands/captions/caption_edit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/text_cleanup.hpp"
#include "commands/captions/caption_words.hpp"
#include "logic/range_cut.hpp"
#include "logic/speech_words.hpp"
#include "model/clip/unicode_case.hpp"
#include "qm/core/logic/canvas.hpp"
#include "qm/core/logic/caption_style.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/model/clip/text_lists.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/word_lists.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::captions {

namespace {

namespace utf8 = qm_core::text::utf8;
namespace unicode = model::clip::unicode;
using edit::CoreError;
using logic::CaptionWord;
using model::clip::Clip;
using model::clip::ClipKind;
using model::clip::TextContent;
using model::clip::TrackKind;
using model::clip::Transform;
using model::media::TimelineWord;
using time::saturating_add;
using time::saturating_sub;

// How far beyond each side of a caption its words are looked for.
constexpr Time retime_margin = Time::from_ms(400);
// A retimed caption lasts at least this long unless the next caption starts sooner.
constexpr Time shortest_retimed = Time::from_ms(200);
// Kept word times stop this far before the caption's end, so the last word still starts inside it.
constexpr Time kept_time_end_gap = Time::from_ms(1);

std::string joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Letters, and none of them lower case or uncased: a caption written in capitals.
bool all_capitals(std::string_view text) {
  // Text without letters answers false: "OK 24" counts as capitals, "24" does not, so new words
  // for a purely numeric caption keep their case.
  bool letter = false;
  for (std::size_t at = 0; at < text.size();) {
    // Decoding moves `at` past the character, which is why the loop header has no step.
    const char32_t c = utf8::next(text, at);
    if (!unicode::is_alphabetic(c)) continue;
    if (!unicode::is_uppercase(c)) return false;
    letter = true;
  }
  return letter;
}

// The offset into `said` where the caption's words line up best: at least half of them
// matching, the most matches winning and the earliest of equals.
std::optional<std::size_t> best_offset(const std::vector<std::string>& words,
                                       std::span<const TimelineWord> said) {
  const std::size_t n = words.size();
  // Besides refusing an impossible match, this keeps the unsigned `said.size() - n` below from
  // wrapping. With 10 spoken words and 4 caption words the last offset tried is 6.
  if (n == 0 || n > said.size()) return std::nullopt;
  std::vector<std::string> theirs;
  for (const TimelineWord& w : said) theirs.push_back(model::media::word_key(w.text));
  const auto best = model::media::best_match_position(theirs, model::media::word_keys(words), 0,
                                                      said.size() - n, std::nullopt);
  if (!best) return std::nullopt;
  return best->offset;
}

}  // namespace

namespace caption_edit {

Result run(const Project& project, const CaptionEdit& args) {
  const auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(found.error());
  const Clip& clip = **found;
  if (clip.kind != ClipKind::Caption)
    return std::unexpected(CoreError::invalid("that clip isn't a caption"));

  // The original stays untouched: it is needed below for its old start and words, for the
  // comparison and for the change record.
  Clip copy = clip;
  // A new start alone keeps the duration, so the end moves along with it.
  if (args.start) {
    if (args.start->us < 0) return std::unexpected(CoreError::invalid("start must be ≥ 0"));
    copy.start = *args.start;
  }
  if (args.duration) {
    if (args.duration->us <= 0)
      return std::unexpected(CoreError::invalid("duration must be positive"));
    copy.duration = *args.duration;
  }

  const std::vector<std::string> current = logic::caption_words(clip);
  std::vector<std::string> words = current;
  if (args.text) {
    // A caption set in capitals stays in capitals whatever case the new words come in.
    words = model::text_lists::text_words(
        all_capitals(joined(current))
            ? model::clip::apply_case(*args.text, model::clip::TextCase::upper)
            : *args.text);
  }
  if (words.empty())
    return std::unexpected(CoreError::invalid("a caption needs words (delete it instead)"));

  std::vector<Time> times;
  // The span points into the speech record, which must outlive every read of it.
  const Speech speech(project);
  // Looks under the new placement, not the old one, so moving a caption can give it other speech
  // times.
  const auto spoken = speech.in_range(copy.start, end_of(copy));
  const TextContent* text = text_of(clip);
  const std::vector<Time>* stored =
      text && text->animator && !text->animator->times.empty() ? &text->animator->times : nullptr;
  // Only the counts are compared here, not the words themselves, so corrected spelling still takes
  // the speech times.
  if (spoken.size() == words.size()) {
    times = times_from(spoken, copy.start);
  } else if (stored && current.size() == words.size() && stored->size() == words.size()) {
    // Each word stays where it was on the timeline, as far as the caption still covers it.
    const Time last = std::max(saturating_sub(copy.duration, kept_time_end_gap), Time{});
    // Example: a caption at 10 s with words at 0, 500 and 1000 ms is moved to 10.4 s and cut to 1
    // s. The shifted times are -400, 100 and 600 ms, clamped to 0..999 ms, giving 0, 100 and 600.
    // The lower bound of zero on `last` keeps the clamp range valid for captions shorter than 1
    // ms.
    for (Time t : *stored)
      times.push_back(
          std::clamp(saturating_sub(saturating_add(t, clip.start), copy.start), Time{}, last));
  } else {
    times = spread_evenly(words.size(), copy.duration);
  }
  logic::set_caption_words(copy, words, times);

  if (copy == clip) return std::unexpected(CoreError::invalid("nothing changed"));
  edit::ChangeList changes;
  edit::push_clip_changed(changes, clip, std::move(copy));
  return changes;
}

Result run(const Project& project, const CaptionsRetime& args) {
  std::vector<const Clip*> captions = model::media::caption_clips(project.timeline.clips);
  std::stable_sort(captions.begin(), captions.end(),
                   [](const Clip* a, const Clip* b) { return a->start < b->start; });
  const Speech speech(project);

  edit::ChangeList changes;
  // End of the caption handled last, moved or not; the next one may not start before it.
  Time previous_end{};
  for (std::size_t k = 0; k < captions.size(); ++k) {
    const Clip& c = *captions[k];
    const Clip* next = k + 1 < captions.size() ? captions[k + 1] : nullptr;
    const bool picked =
        args.clip_ids.empty() ||
        std::find(args.clip_ids.begin(), args.clip_ids.end(), c.id) != args.clip_ids.end();
    // Unlike restyling, a caption that can't be edited is passed over instead of refusing the
    // call. Its end still bounds the one after it.
    if (!picked || !project.timeline.clip_for_edit(c.id)) {
      previous_end = end_of(c);
      continue;
    }

    const std::vector<std::string> words = logic::caption_words(c);
    // The neighbours narrow the window. For a caption at 5.0 to 6.0 s, with the previous one
    // ending at 4.8 and the next starting at 6.2, the search covers 4.8 to 6.2 s rather than 4.6
    // to 6.4.
    const Time from = std::max(saturating_sub(c.start, retime_margin), previous_end);
    Time to = saturating_add(end_of(c), retime_margin);
    if (next) to = std::min(to, next->start);
    const auto spoken = speech.in_range(from, to);
    const std::optional<std::size_t> offset = best_offset(words, spoken);
    if (!offset) {
      previous_end = end_of(c);
      continue;
    }

    const auto said = spoken.subspan(*offset, words.size());
    // The first matched word may begin before the previous caption ends, so the start is held back
    // to that end.
    const Time start = std::max(said.front().start, previous_end);
    // A word spoken from 5.00 to 5.08 s gives an end of 5.20; if the next caption starts at 5.15,
    // the end becomes 5.15.
    Time end = std::max(said.back().end, saturating_add(start, shortest_retimed));
    if (next) end = std::min(end, next->start);
    Clip copy = c;
    copy.start = start;
    copy.duration = saturating_sub(end, start);
    logic::set_caption_words(copy, words, times_from(said, start));
    previous_end = end;
    // Captions already in step add no change, which is how the list can end up empty below.
    if (copy != c) edit::push_clip_changed(changes, c, std::move(copy));
  }
  if (changes.empty())
    return std::unexpected(CoreError::invalid(
        "no captions to retime (they already match the speech, or there's no transcript)"));
  return changes;
}

}  // namespace caption_edit

}  // namespace qm_core::commands::captions
