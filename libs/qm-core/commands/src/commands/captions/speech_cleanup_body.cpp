/*
 * Cuts the requested ranges out of the timeline, either closing the gaps or leaving them open. The
 * bounds are first worked out against the spoken words, then joined, and only then cut. Joining
 * has to follow the bounds step, because moved bounds may make ranges meet that were apart in the
 * request.
 */
#include "commands/body.hpp"
#include "qm/core/commands/captions/speech_cleanup.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "commands/captions/merged_ranges.hpp"
#include "logic/range_cut.hpp"
#include "logic/speech_words.hpp"
#include "qm/core/logic/cut_times.hpp"
#include "qm/core/logic/natural_cuts.hpp"
#include "qm/core/model/media/words.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::captions {

namespace {

using model::clip::Clip;
using time::saturating_add;
using time::saturating_sub;

}  // namespace

namespace speech_cleanup {

Result run(const Project& project, const SpeechCut& args) {
  // This check applies only when no media is named; a named one is not tested for a transcript
  // here.
  if (!args.media_id && !logic::has_transcribed_speech(project))
    return std::unexpected(logic::nothing_transcribed());
  std::vector<model::media::TimelineWord> words;
  // Words are gathered only for natural cuts, from the named media or from the project's speech;
  // otherwise the bounds step gets an empty list.
  if (args.natural)
    words = args.media_id ? model::media::speech_words_of_media(project, *args.media_id)
                          : logic::speech_words(project, std::nullopt);
  std::vector<Range> ranges = merged(logic::natural_cut_bounds(args.cuts, args, words));
  if (ranges.empty()) return std::unexpected(edit::CoreError::invalid("nothing to cut"));
  return args.close_gap ? logic::ripple_cut_ranges(project, ranges)
                        : logic::lift_cut_ranges(project, ranges);
}

}  // namespace speech_cleanup

}  // namespace qm_core::commands::captions
