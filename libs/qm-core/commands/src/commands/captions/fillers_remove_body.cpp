/*
 * Finds the fillers in the speech, keeps those marked as suggested and cuts them out with a ripple
 * cut. The finds become plain ranges, which are joined before they reach the cut. An error from
 * the search is passed on unchanged.
 */
#include "commands/body.hpp"
#include "qm/core/commands/captions/fillers_remove.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "commands/captions/merged_ranges.hpp"
#include "logic/range_cut.hpp"
#include "logic/speech_words.hpp"
#include "qm/core/logic/cut_times.hpp"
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

namespace fillers_remove {

Result run(const Project& project, const FillersRemove& args) {
  auto finds = logic::find_fillers(project, args.media_id, args.words);
  if (!finds) return std::unexpected(std::move(finds.error()));
  std::vector<Range> ranges;
  // A find that isn't suggested is left in the speech, so a search with finds can still end in "no
  // fillers to remove".
  for (const logic::CleanupCut& f : *finds)
    if (f.suggested) ranges.push_back({f.start, f.end});
  // Joining first means that overlapping or touching fillers reach the cut as one range, and no
  // stretch is handed over twice.
  ranges = merged(std::move(ranges));
  if (ranges.empty()) return std::unexpected(edit::CoreError::invalid("no fillers to remove"));
  return logic::ripple_cut_ranges(project, ranges);
}

}  // namespace fillers_remove

}  // namespace qm_core::commands::captions
