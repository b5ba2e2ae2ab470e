// Cutting stretches of the timeline out of the speech: the speech clips are split round each
// cut, captions lose the words said inside it, and a ripple moves everything after a cut earlier
// on every track while a lift leaves the gaps.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/edit/change.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/short.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

// A clip on a recording track (the tracks whose recordings carry speech) that shows media.
bool is_speech_clip(const model::clip::Clip& clip);

// A clip's words: its text split on white space, or, when the text is blank, its styled spans'
// texts joined by single spaces and split; none for a clip without text content.
std::vector<std::string> caption_words(const model::clip::Clip& clip);

// Writes words back into the clip's text (styled spans keep their styling, and the white space
// that ends each, when they held as many words in all) and its animator's word times, which are
// replaced only when it already stores some and `times` has one per word. The label becomes the
// first 40 characters.
void set_caption_words(model::clip::Clip& clip, const std::vector<std::string>& words,
                       const std::vector<Time>& times);

// The caption's words with their times from the clip's start, when it is a text clip whose
// animator stores exactly one time per word.
struct CaptionWords {
  std::vector<std::string> words;
  std::vector<Time> times;
};
std::optional<CaptionWords> usable_caption_words(const model::clip::Clip& clip);

// A piece of a speech clip: the part from timeline time `lo` to `hi`, keyframes cleared, the
// clip's own id when `keeps_id` (else a fresh one), short fades at the edges that fall on a cut
// and the clip's own (no longer than the piece) elsewhere. Its start is the caller's to set.
model::clip::Clip speech_piece(const model::clip::Clip& clip, Time lo, Time hi, bool keeps_id);

// How much of the cuts lies before `t` (the part before `t` of a cut that holds it).
Time cut_length_before(std::span<const Range> cuts, Time t);

// The cuts as removed spans, for shorts and zoom blocks.
std::vector<model::zoom::TimeSpan> removed_spans(std::span<const Range> cuts);

// `cuts` sorted by start, disjoint and not touching (the callers merge them). Never fail.
edit::ChangeList ripple_cut_ranges(const model::project::Project& project,
                                   std::span<const Range> cuts);
edit::ChangeList lift_cut_ranges(const model::project::Project& project,
                                 std::span<const Range> cuts);

// Shorts follow removed time: each piece moves earlier by the removed time before its ends, a
// piece left under 0.2 s is dropped, and a short left with 1 s or less is removed.
void ripple_shorts(std::span<const model::shorts::Short> shorts,
                   std::span<const model::zoom::TimeSpan> removed, edit::ChangeList& out);

}  // namespace qm_core::logic
