// One misheard word fixed in the transcript and its captions.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/body.hpp"
#include "commands/text_cleanup.hpp"
#include "commands/captions/transcribed_speech.hpp"
#include "logic/caption_word_lists.hpp"
#include "logic/filler_words.hpp"
#include "logic/range_cut.hpp"
#include "logic/speech_words.hpp"
#include "model/clip/unicode_case.hpp"
#include "qm/core/commands/captions/speech_restore.hpp"
#include "qm/core/commands/captions/transcript_word_set.hpp"
#include "qm/core/commands/marker/marker_delete.hpp"
#include "qm/core/commands/marker/marker_modify.hpp"
#include "qm/core/commands/timeline/remove_gaps.hpp"
#include "qm/core/model/clip/compare_steps.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::captions {

using model::timeline::clip_end;

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::media::MediaRef;
using model::timeline::clip_end;
using time::saturating_add;
using time::saturating_sub;

}  // namespace

namespace transcript_word_set {

namespace {

// In microseconds, 60 ms: the widest gap at which two times still count as one word, with the
// bound itself included. The search for the word to fix and the matching of caption words both use
// it, so changing it moves both.
constexpr std::uint64_t word_window = 60000;

using Players = std::vector<const Clip*>;

// The clips that play the media, in the project's clip order.
Players players_of(const Project& project, MediaId media) {
  Players out;
  for (const Clip& c : project.timeline.clips)
    if (c.media_id == media) out.push_back(&c);
  return out;
}

// Where the word starts on the timeline through each clip that holds it.
std::vector<Time> word_starts(const Players& players, const model::media::Word& word) {
  std::vector<Time> out;
  for (const Clip* c : players) {
    const auto placed = model::media::clip_words_on_timeline(*c, std::span(&word, 1));
    if (!placed.empty()) out.push_back(placed.front().start);
  }
  return out;
}

// Finds the word whose start, through any of the clips, lies nearest to `at`. A word that no clip
// holds has no start on the timeline, so it can't be found by time, only by index.
std::optional<std::size_t> word_at(const Players& players,
                                   std::span<const model::media::Word> words, Time at) {
  std::optional<std::size_t> best;
  std::uint64_t best_distance = 0;
  for (std::size_t i = 0; i < words.size(); ++i)
    for (Time start : word_starts(players, words[i])) {
      const std::uint64_t d = distance(start.us, at.us);
      // The first start inside the window is taken whatever its distance; after that only a
      // strictly nearer one wins. With starts 50 ms and then 20 ms away the second is picked,
      // while on a tie the earlier word stays.
      if (d > word_window || (best && d >= best_distance)) continue;
      best = i;
      best_distance = d;
    }
  return best;
}

// Byte offsets of the first letter or digit and just past the last one; (size, size) for a
// text without any.
std::pair<std::size_t, std::size_t> alphanumeric_core(std::string_view s) {
  std::size_t first = s.size(), last = s.size();
  for (std::size_t at = 0; at < s.size();) {
    // `next` moves `at` past the character it decodes, so the start is saved first. `last` then
    // takes the offset after that character, which keeps multi-byte letters whole when the text is
    // cut there.
    const std::size_t here = at;
    if (model::clip::unicode::is_alphanumeric(qm_core::text::utf8::next(s, at))) {
      if (first == s.size()) first = here;
      last = at;
    }
  }
  return {first, last};
}

// The caption's word with the fix in place of its letters: the punctuation round it stays, the
// punctuation typed round the fix is left out.
std::string fixed_caption_word(std::string_view caption_word, std::string_view fix) {
  // With the caption word "(helo)," and the fix "hello!", the caption's core is bytes 1 to 5 and
  // the fix's is 0 to 5, so the result is "(hello),".
  const auto [lead, trail] = alphanumeric_core(caption_word);
  const auto [from, to] = alphanumeric_core(fix);
  std::string out(caption_word.substr(0, lead));
  out += fix.substr(from, to - from);
  out += caption_word.substr(trail);
  return out;
}

}  // namespace

// Builds the changes without touching the project: one for the media's transcript, then one for
// each caption clip that shows the word. When both an index and a time are given, the index
// decides.
Result run(const Project& project, const TranscriptWordSet& args) {
  const std::string fix(text::trim_space(args.text));
  if (fix.empty())
    return std::unexpected(CoreError::invalid("a word can't be empty; cut it instead"));
  const std::optional<MediaId> media_id =
      args.media_id ? args.media_id : first_transcribed_speech_media(project);
  if (!media_id) return std::unexpected(logic::nothing_transcribed());
  const MediaRef* media = model::project::find_media(project, *media_id);
  if (!media) return std::unexpected(CoreError::not_found("media", *media_id));
  // Media without a transcript gives an empty span, so an index fails the range check and a time
  // finds nothing. Past the lookup a word is known to exist, which is why the transcript is used
  // below without another check.
  const std::span<const model::media::Word> words =
      media->transcript ? std::span<const model::media::Word>(media->transcript->words)
                        : std::span<const model::media::Word>();

  const Players players = players_of(project, *media_id);
  std::size_t i = 0;
  if (args.index) {
    if (*args.index >= words.size())
      return std::unexpected(CoreError::invalid("no such word in the transcript"));
    i = static_cast<std::size_t>(*args.index);
  } else if (args.at) {
    const auto found = word_at(players, words, *args.at);
    if (!found)
      return std::unexpected(
          CoreError::invalid("no word starts there; use a word's start from script_get"));
    i = *found;
  } else {
    return std::unexpected(CoreError::invalid("give the word's index or its start time (at)"));
  }
  // Refers to the project's own transcript, not to the copy edited below, so the old text is still
  // there for the caption search after the copy has been changed and moved away.
  const model::media::Word& old = words[i];
  if (old.text == fix) return std::unexpected(CoreError::invalid("the word already says that"));

  edit::ChangeList out;
  MediaRef after = *media;
  model::media::Word& word = after.transcript->words[i];
  word.text = fix;
  // The flag belongs to the old text, so it is worked out again for the new one in the
  // transcript's language.
  word.filler = logic::fillers::is_filler(after.transcript->language, fix);
  edit::push_media_changed(out, *media, std::move(after));

  const std::string old_key = model::clip::normalise_word(old.text);
  const std::vector<Time> starts = word_starts(players, old);
  for (const Clip& c : project.timeline.clips) {
    if (c.kind != model::clip::ClipKind::Caption) continue;
    auto caption = logic::usable_caption_words(c);
    if (!caption) continue;
    bool replaced = false;
    // The keys are taken once, before any word is replaced, and are read by the same index as the
    // caption's words.
    const std::vector<std::string> keys = logic::cleanup_texts_lowercase(caption->words);
    for (std::size_t j = 0; j < caption->words.size(); ++j) {
      // Caption times count from the clip's start, while the word's starts are timeline times, so
      // the clip's start is added before they are compared.
      const Time t = saturating_add(c.start, caption->times[j]);
      const bool heard_there = std::any_of(starts.begin(), starts.end(), [&](Time s) {
        return distance(s.us, t.us) <= word_window;
      });
      // Time and text must both match. Time alone could hit a neighbour inside the window, and
      // text alone would also change the same word where it was heard correctly elsewhere.
      if (!heard_there || keys[j] != old_key) continue;
      caption->words[j] = fixed_caption_word(caption->words[j], fix);
      replaced = true;
    }
    if (!replaced) continue;
    // A change needs the clip before and after, so the edit goes into a copy. Captions where
    // nothing matched never get this far and produce no change.
    Clip copy = c;
    logic::set_caption_words(copy, caption->words, caption->times);
    edit::push_clip_changed(out, c, std::move(copy));
  }
  return out;
}

}  // namespace transcript_word_set

}  // namespace qm_core::commands::captions
