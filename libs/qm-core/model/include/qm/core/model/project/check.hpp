// The consistency checks of a project: the strict gate after every edit, which stops at the
// first problem, and the full report behind validation, which collects every problem as a
// sentence. Lanes are visited in lane order (track, then lane index), so both answer the same
// on every run.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/short.hpp"
#include "qm/core/model/zoom.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::project {

struct Project;

struct ValidationReport {
  bool valid = true;                    // no errors
  std::vector<std::string> errors{};    // sorted by bytes, each once
  std::vector<std::string> warnings{};  // likewise
  bool operator==(const ValidationReport&) const = default;
};

const rec::RecordDesc& describe(const ValidationReport*);

// The first problem of the project, or nothing.
std::expected<void, edit::CoreError> check_after_edit(const Project& project);

// check_after_edit's answer after lists that changed nothing but clips, for a project that
// passed it before them: `now` holds each clip the lists left in the project, as they left it,
// and the clips stand in the order the lists' writer keeps (track, lane, start, id). Only those
// clips and their neighbours on their lanes are looked at, and the ids when `added` says a clip
// came in (through the timeline's counts of them when it keeps them, else every id); whatever
// looks wrong is told by the whole check, so the message is the same.
std::expected<void, edit::CoreError> check_after_clip_edit(const Project& project,
                                                           std::span<const clip::Clip* const> now,
                                                           bool added);

// The first clip, in timeline order, whose times pass the longest timeline
// (`clip::check_times`), then the zoom blocks (`zoom_times_check`): what the package opener
// refuses before anything reads the times.
std::expected<void, edit::CoreError> check_times(const Project& project);

// Every problem of the project, as errors and warnings. Never fails.
ValidationReport validate(const Project& project);

// A zoom block that reaches further from 0:00 than the longest timeline: the bound of zoom
// times, kept by `zoom_blocks_check` and `check_times`.
std::expected<void, edit::CoreError> zoom_times_check(std::span<const zoom::ZoomBlock> zooms);

// `zoom_times_check`, then Invalid "zoom blocks can't overlap" when two blocks overlap.
std::expected<void, edit::CoreError> zoom_blocks_check(std::span<const zoom::ZoomBlock> zooms);

// Removes every entry equal to the one before it.
void dedup_strings(std::vector<std::string>& list);

}  // namespace qm_core::model::project

namespace qm_core::model::clip {

// A project's media items by id, for checking many clips; the first item of an id counts.
class MediaIndex {
 public:
  explicit MediaIndex(std::span<const media::MediaRef> media);
  const media::MediaRef* find(const MediaId& id) const;

 private:
  std::vector<const media::MediaRef*> by_id_;
};

// The one bound of a clip's times: it ends by `time::longest_timeline`, none of its times lies
// further than that before 0:00, the media it plays starts no later in than that, and its keys
// lie no further than that from its start. `check` keeps it after every edit, the package opener at
// open; the message names the clip.
std::expected<void, edit::CoreError> check_times(const MediaIndex& media, const Clip& clip);

// One clip on its own: its rig, length, start, end, track and the media it uses.
std::expected<void, edit::CoreError> check(std::span<const media::MediaRef> media,
                                           const Clip& clip);
std::expected<void, edit::CoreError> check(const MediaIndex& media, const Clip& clip);

}  // namespace qm_core::model::clip

namespace qm_core::model::shorts {

// The short's pieces against the timeline's length.
std::expected<void, edit::CoreError> check(const Short& short_, Time timeline_end);

}  // namespace qm_core::model::shorts
