// Projects made from a project for export in another shape: the reframed copy (the whole
// timeline laid out again for another aspect, its footage cropped, optionally following a
// subject) and a short's own project (its pieces, in its shape, framing, captions and headline).
// All of them work on copies; the project given is never changed.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/project/follow_crop.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/short.hpp"
#include "qm/core/model/zoom.hpp"

namespace qm_core::commands::shorts {

using model::project::Aspect;
using model::project::Project;
using model::shorts::ShortFraming;

// Where a subject is over a media file's time; empty when nothing is tracked.
using SubjectTrack =
    std::function<std::vector<model::project::SubjectSample>(const model::media::MediaRef&)>;

// The subject track of a media entry made from its face samples.
std::vector<model::project::SubjectSample> face_track(const model::media::MediaRef& media);

// Positions of the screen and B-roll video clips that cover the whole canvas, and of the
// camera track's video clips.
std::vector<std::size_t> full_frame_video_clips(const Project& project);
std::vector<std::size_t> camera_video_clips(const Project& project);
// Positions of the media clips showing a picture or footage over the whole canvas on the
// screen, B-roll and picture tracks.
std::vector<std::size_t> full_frame_picture_clips(const Project& project);

// Each listed clip covers its box; where the track is known and the window leaves part of the
// media out, its pan keys on that axis are replaced by ones that keep the subject in view.
void reframe_clips_follow_subject(Project& project, std::span<const std::size_t> positions,
                                  const SubjectTrack& track);

// The project laid out for `aspect`: an unchanged copy when it is the project's own.
std::expected<Project, edit::CoreError> reframe_project(const Project& project,
                                                        const Aspect& aspect, ShortFraming framing,
                                                        const SubjectTrack& track);

struct ShortProject {
  Project project;
  std::vector<Range> ranges;  // the short's pieces, in play order (timeline µs)
};

// The project a short shows, with its piece ranges.
std::expected<ShortProject, edit::CoreError> project_for_short(const Project& project,
                                                               const ShortId& id);

// The short made a project of its own: the short's project (framed, captioned and titled as
// it shows) with a new id and the short's title, its pieces laid end to end from 0, each
// piece's clips cut to it (groups and effect targets kept within the piece), and the markers
// and zooms that fall in each piece moved with it.
std::expected<Project, edit::CoreError> short_to_project(const Project& project, const ShortId& id);

}  // namespace qm_core::commands::shorts
