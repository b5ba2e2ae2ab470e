// The words of captions and of the project's speech, as the caption commands line them up.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::captions {

// Where the clip ends, held at the 64-bit limit.
Time end_of(const model::clip::Clip& c);

// The clip's text, or none.
const model::clip::TextContent* text_of(const model::clip::Clip& c);

// Word i of n at i × (80 % of `duration`) / n, so the words fill the first 80 % of the
// caption. Worked in 128 bits: a duration near the 64-bit limit would overflow `× 8`.
std::vector<Time> spread_evenly(std::size_t n, Time duration);

// The project's speech as the captions hear it: the non-filler words of the first transcribed
// media on a speech track, on the timeline and sorted by start.
class Speech {
 public:
  explicit Speech(const model::project::Project& project);

  // The words that start in [from, to).
  std::span<const model::media::TimelineWord> in_range(Time from, Time to) const;

 private:
  std::vector<model::media::TimelineWord> words_;
};

// Each spoken word's start from `start`, never before it.
std::vector<Time> times_from(std::span<const model::media::TimelineWord> said, Time start);

}  // namespace qm_core::commands::captions
