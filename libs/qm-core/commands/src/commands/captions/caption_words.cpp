/*
 * Supplies word times for captions in two ways: an even spread from a word count and a duration,
 * or real starts from the project's transcript. Speech gathers its words once when built, in_range
 * then cuts views out of that list, and times_from turns such a view into starts relative to a
 * caption. The views borrow from the Speech object, so it has to outlive them.
 */
#include "commands/captions/caption_words.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>

#include "logic/range_cut.hpp"
#include "logic/speech_words.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::captions {

using model::clip::Clip;
using model::clip::TextContent;
using model::media::TimelineWord;
using model::project::Project;
using time::saturating_add;
using time::saturating_sub;

Time end_of(const Clip& c) { return saturating_add(c.start, c.duration); }

const TextContent* text_of(const Clip& c) {
  return c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
}

// Multiplying before dividing keeps rounding from adding up from word to word. Four words over
// 1,000,000 µs share 800,000 µs and start at 0, 200,000, 400,000 and 600,000. With n at 0 the
// result is empty.
std::vector<Time> spread_evenly(std::size_t n, Time duration) {
  const __int128 span = static_cast<__int128>(duration.us) * 8 / 10;
  const __int128 count = static_cast<__int128>(std::max<std::size_t>(n, 1));
  std::vector<Time> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(Time{static_cast<std::int64_t>(static_cast<__int128>(i) * span / count)});
  return out;
}

Speech::Speech(const Project& project) {
  for (const Clip& c : project.timeline.clips) {
    if (!logic::is_speech_clip(c)) continue;
    const model::media::MediaRef* m = find_media(project, *c.media_id);
    if (!m || !m->transcript) continue;
    for (TimelineWord& w : logic::speech_words(project, c.media_id))
      if (!w.filler) words_.push_back(std::move(w));
    // The first transcribed media ends the search even when its words were all fillers; later
    // media are not tried.
    break;
  }
}

std::span<const TimelineWord> Speech::in_range(Time from, Time to) const {
  const auto by_start = [](const TimelineWord& w, Time t) { return w.start < t; };
  const auto lo = std::lower_bound(words_.begin(), words_.end(), from, by_start);
  // The binary searches need words_ sorted by start. Raising `to` to at least `from` makes a
  // reversed range come out empty instead of putting hi before lo.
  const auto hi = std::lower_bound(lo, words_.end(), std::max(from, to), by_start);
  return {lo, hi};
}

std::vector<Time> times_from(std::span<const TimelineWord> said, Time start) {
  std::vector<Time> out;
  out.reserve(said.size());
  for (const TimelineWord& w : said)
    out.push_back(std::max(saturating_sub(w.start, start), Time{}));
  return out;
}

}  // namespace qm_core::commands::captions
