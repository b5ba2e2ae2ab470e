/*
 * Sets or clears the transcript of one media item, marking fillers and ordering words on the way
 * in. The work is done on copies, so the change can hold the item both before and after.
 */
#include "commands/body.hpp"
#include "qm/core/commands/captions/transcript_set.hpp"

#include <algorithm>
#include <utility>

#include "logic/filler_words.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::captions {

using edit::CoreError;
using model::media::MediaRef;

namespace transcript_set {

Result run(const Project& project, const TranscriptSet& args) {
  const MediaRef* m = model::project::find_media(project, args.media_id);
  if (!m) return std::unexpected(CoreError::not_found("media", args.media_id));
  MediaRef after = *m;
  if (args.transcript) {
    model::media::Transcript t = *args.transcript;
    for (model::media::Word& w : t.words)
      if (!w.filler) w.filler = logic::fillers::is_filler(t.language, w.text);
    // The stable sort keeps words with the same start in the order they were given.
    std::stable_sort(t.words.begin(), t.words.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    after.transcript = std::move(t);
  } else {
    // A request without a transcript removes the present one.
    after.transcript.reset();
  }
  edit::ChangeList out;
  edit::push_media_changed(out, *m, std::move(after));
  return out;
}

}  // namespace transcript_set

}  // namespace qm_core::commands::captions
