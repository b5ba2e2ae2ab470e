// Transcript words placed on the timeline: a clip shows the words of the stretch of its media
// that it plays, at the times the clip's time map carries them to.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_core::model::media {

// One spoken word where it sounds on the timeline.
struct TimelineWord {
  std::string text{};
  Time start{};  // timeline times
  Time end{};
  bool filler = false;
  bool operator==(const TimelineWord&) const = default;
};

// The words that lie wholly inside `source_in` .. `source_end` of the clip, in transcript
// order, their times carried onto the timeline through the clip's time map.
std::vector<TimelineWord> collect_clip_words_on_timeline(const clip::Clip& clip,
                                                         std::span<const Word> words,
                                                         Time source_end);

// As above, over the source the clip's duration covers. Never fails.
std::vector<TimelineWord> clip_words_on_timeline(const clip::Clip& clip,
                                                 std::span<const Word> words);

// The words of the clip's media transcript on the timeline; none for a clip without media,
// whose media entry is missing (the first entry with its id counts) or has no transcript.
std::optional<std::vector<TimelineWord>> clip_media_words(std::span<const MediaRef> media,
                                                          const clip::Clip& clip);

// The words of one media's clips on the speech tracks (screen, camera, microphone, system
// audio), sorted by start then end, a word with the same start and end as the one before it
// dropped; empty when the media is missing or has no transcript.
std::vector<TimelineWord> speech_words_of_media(const project::Project& project, MediaId media_id);

}  // namespace qm_core::model::media
