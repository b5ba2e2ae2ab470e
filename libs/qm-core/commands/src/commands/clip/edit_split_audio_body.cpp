/*
 * Lets the sound of two neighbouring clips change at a different moment than their picture: "j"
 * brings the second clip's sound in before the cut, "l" lets the first clip's sound run on past
 * it. The arguments and the neighbour are checked first, then the extract and trim commands run
 * one after another on a copy of the project, so a later step sees what an earlier one did. The
 * result is the difference between the original clips and the copy's.
 */
#include "qm/core/commands/clip/edit_split_audio.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "commands/body.hpp"
#include "logic/split_audio.hpp"
#include "qm/core/commands/clip/clip_extract_audio.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/model/project/check.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

using edit::CoreError;
using model::clip::Clip;

namespace edit_split_audio {

namespace {

constexpr std::int64_t default_lead = 500000;
constexpr std::int64_t shortest_lead = 100000;
constexpr std::int64_t longest_lead = 3000000;
// The least overlap accepted once the lead has been cut down to the sound that is really there.
constexpr std::int64_t shortest_overlap = 100000;

bool has_sound(const Project& project, const Clip& clip) {
  const auto* media = media_of(project, clip);
  return media && media->has_audio;
}

// Writes one step's changes into the trial project, refusing what an edit of its own would.
std::expected<void, CoreError> write_step(Project& trial, Result changes) {
  // A command that failed is passed on as its error before the trial is touched.
  if (!changes) return std::unexpected(std::move(changes.error()));
  if (auto r = edit::patch::apply_whole(*changes, trial); !r) return r;
  // Checked after every step and not just at the end, because the next command takes this trial as
  // its project.
  return model::project::check_after_edit(trial);
}

// Gives the clip a sound clip of its own on the trial, unless it has one already.
std::expected<void, CoreError> extract_sound(Project& trial, const Clip& clip) {
  if (!has_sound(trial, clip))
    return std::unexpected(CoreError::invalid("both clips need sound for a J or L cut"));
  // Extracting again would put a second sound clip on another lane, so an existing one is reused.
  if (logic::sound_clip_of(trial.timeline.clips, clip)) return {};
  clip_extract_audio::ClipExtractAudio step;
  step.clip_ids = {clip.id};
  return write_step(trial, clip_extract_audio::run(trial, step));
}

std::expected<void, CoreError> trim(Project& trial, const ClipId& id, clip_trim::TrimEdge edge,
                                    Time to) {
  return write_step(trial, clip_trim::run(trial, clip_trim::ClipTrim{id, edge, to}));
}

}  // namespace

Result run(const Project& project, const EditSplitAudio& args) {
  std::string kind = args.kind;
  // The cast to unsigned char matters: tolower is undefined for negative char values other than
  // EOF.
  for (char& ch : kind) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (kind != "j" && kind != "l") return std::unexpected(CoreError::invalid("kind is j or l"));
  const bool j_cut = kind == "j";
  const std::int64_t lead = args.lead ? args.lead->us : default_lead;
  if (lead < shortest_lead || lead > longest_lead)
    return std::unexpected(CoreError::invalid("lead is 0.1 to 3 s"));

  const auto& clips = project.timeline.clips;
  const auto a =
      std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == args.clip_id; });
  if (a == clips.end()) return std::unexpected(CoreError::not_found("clip", args.clip_id));
  const Time cut = model::timeline::clip_end(*a);
  const Clip* b = logic::clip_after_cut(clips, *a);
  if (!b)
    return std::unexpected(CoreError::invalid(
        "no clip starts right after this one on its row: a J or L cut needs a cut"));
  // Both references point into the caller's project, not the trial, so they stay valid while the
  // steps rewrite the trial.
  const Clip& first = *a;
  const Clip& second = *b;

  // The steps run on a copy, so that the cut is one undo step and a failing step writes nothing.
  Project trial = project;
  for (const Clip* c : {&first, &second})
    if (auto ok = extract_sound(trial, *c); !ok) return std::unexpected(std::move(ok.error()));

  const auto& trial_clips = trial.timeline.clips;
  // Looked up only after both extractions, since applying the second could move the clips an
  // earlier pointer refers to.
  const Clip* first_sound = logic::sound_clip_of(trial_clips, first);
  if (!first_sound)
    return std::unexpected(CoreError::invalid("the first clip's sound couldn't be found"));
  const Clip* second_sound = logic::sound_clip_of(trial_clips, second);
  if (!second_sound)
    return std::unexpected(CoreError::invalid("the second clip's sound couldn't be found"));
  // The ids are copied because the trims below change the trial's clips, after which the two
  // pointers may no longer hold.
  const ClipId first_id = first_sound->id;
  const ClipId second_id = second_sound->id;

  std::int64_t avail = 0;
  if (j_cut) {
    avail = logic::sound_before_in_point(*second_sound);
  } else {
    // Stays empty when the sound's media isn't found; the helper then works without a file length.
    std::optional<Time> length;
    if (const auto* media = media_of(project, *first_sound)) length = media->duration;
    avail = logic::sound_after_out_point(*first_sound, length);
  }
  // A lead of 500000 with 300000 available gives an overlap of 300000; with only 80000 available
  // the cut is refused.
  const std::int64_t used = std::min(lead, avail);
  if (used < shortest_overlap)
    return std::unexpected(CoreError::invalid(
        j_cut ? "the next clip's file starts right at its cut: there's no earlier sound to bring in"
              : "this clip's file ends right at its cut: there's no more sound to run on"));

  // The sound that gives way is trimmed first, so the growing one has room on its lane.
  if (j_cut) {
    // With the cut at 10 s and 500000 used, the first sound ends and the second starts at 9.5 s.
    const Time meet = time::saturating_sub(cut, Time{used});
    if (auto ok = trim(trial, first_id, clip_trim::TrimEdge::end, meet); !ok)
      return std::unexpected(ok.error());
    if (auto ok = trim(trial, second_id, clip_trim::TrimEdge::start, meet); !ok)
      return std::unexpected(ok.error());
  } else {
    // The mirror case: a cut at 10 s with 500000 used makes both sounds meet at 10.5 s.
    const Time meet = time::saturating_add(cut, Time{used});
    if (auto ok = trim(trial, second_id, clip_trim::TrimEdge::start, meet); !ok)
      return std::unexpected(ok.error());
    if (auto ok = trim(trial, first_id, clip_trim::TrimEdge::end, meet); !ok)
      return std::unexpected(ok.error());
  }
  // Compared with the untouched original clips, so the extractions and trims come out as one list
  // of changes.
  return logic::clip_differences(clips, trial.timeline.clips);
}

}  // namespace edit_split_audio

}  // namespace qm_core::commands::clip
