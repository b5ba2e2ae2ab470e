/*
 * Places transcript words, timed in their source file, on the project timeline. A clip's media
 * reference leads to the transcript, the clip's time map gives the stretch of source it covers,
 * and the words wholly inside that stretch are mapped to timeline times. For one media item, the
 * words of its recorded clips are then merged, sorted and freed of repeats.
 */
#include "qm/core/model/media/words.hpp"

#include <algorithm>
#include <cstdint>

#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/media/word_lists.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::model::media {

namespace {

using time::saturating_add;
using time::saturating_sub;
using time::trunc_saturating;

const MediaRef* find_media(std::span<const MediaRef> media, MediaId id) {
  const auto it =
      std::find_if(media.begin(), media.end(), [&](const MediaRef& m) { return m.id == id; });
  return it == media.end() ? nullptr : &*it;
}

}  // namespace

std::vector<TimelineWord> collect_clip_words_on_timeline(const clip::Clip& clip,
                                                         std::span<const Word> words,
                                                         Time source_end) {
  const timing::TimeMap map = clip.time_map();
  auto on_timeline = [&](Time file_time) {
    // The map works on offsets from the clip's first source moment, so source_in is taken off
    // before mapping and clip.start is added afterwards.
    const double into = static_cast<double>(saturating_sub(file_time.us, clip.source_in.us));
    return Time{
        saturating_add(clip.start.us, trunc_saturating(timing::timeline_offset(map, into)))};
  };
  std::vector<TimelineWord> out;
  for (const Word& w : words) {
    // A word cut by either edge is dropped whole: with source_in at 2 s, a word from 1.9 s to 2.3
    // s does not appear.
    if (w.start < clip.source_in || w.end > source_end) continue;
    out.push_back({w.text, on_timeline(w.start), on_timeline(w.end), w.filler});
  }
  return out;
}

std::vector<TimelineWord> clip_words_on_timeline(const clip::Clip& clip,
                                                 std::span<const Word> words) {
  // The clip's duration is timeline time; the time map turns it into the length of source used,
  // which differs when the clip's speed is changed.
  const double covered =
      timing::source_offset(clip.time_map(), static_cast<double>(clip.duration.us));
  const Time source_end{saturating_add(clip.source_in.us, trunc_saturating(covered))};
  return collect_clip_words_on_timeline(clip, words, source_end);
}

// Empty optional means no media or no transcript. A transcript with no words inside the clip gives
// an empty list instead.
std::optional<std::vector<TimelineWord>> clip_media_words(std::span<const MediaRef> media,
                                                          const clip::Clip& clip) {
  if (!clip.media_id) return std::nullopt;
  const MediaRef* m = find_media(media, *clip.media_id);
  if (!m || !m->transcript) return std::nullopt;
  return clip_words_on_timeline(clip, m->transcript->words);
}

std::vector<TimelineWord> speech_words_of_media(const project::Project& project, MediaId media_id) {
  const MediaRef* m = find_media(project.media, media_id);
  if (!m || !m->transcript) return {};
  std::vector<TimelineWord> out;
  for (const clip::Clip* c : recorded_clips_of_media(project.timeline.clips, media_id)) {
    std::vector<TimelineWord> words = clip_words_on_timeline(*c, m->transcript->words);
    out.insert(out.end(), std::make_move_iterator(words.begin()),
               std::make_move_iterator(words.end()));
  }
  // Sorting by start and then end puts equal spans side by side, which dedup_words_by_span relies
  // on. The sort is stable, so among equal spans the word of the earlier clip survives.
  std::stable_sort(out.begin(), out.end(), [](const TimelineWord& a, const TimelineWord& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  dedup_words_by_span(out);
  return out;
}

}  // namespace qm_core::model::media
