// What every edit of the open project answers: what the step touched, the new state of everything
// it touched (the delta the page patches its copy of the project with) and the labels undo and
// redo would now take. The edit bodies write it straight as text, in these fields' order.
#pragma once

#include <optional>
#include <string>

#include "qm/core/edit/patch.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_desktop::records {

using qm_core::edit::Touched;
using qm_core::model::project::Project;
using qm_core::model::timeline::Timeline;

struct EditChange {
  decltype(Touched::clips) clips;
  decltype(Touched::lanes) lanes;
  decltype(Touched::media) media;
  decltype(Touched::markers) markers;
  decltype(Touched::zooms) zooms;
  decltype(Touched::shorts) shorts;
  bool play_area = false;
  bool stack = false;
  bool project = false;
  decltype(Touched::effects) effects;
};

struct ProjectDelta {
  decltype(Timeline::clips) clips;
  decltype(Touched::clips) removed_clips;
  decltype(Project::media) media;
  decltype(Touched::media) removed_media;
  decltype(Timeline::markers) markers;
  decltype(Touched::markers) removed_markers;
  decltype(Timeline::zooms) zooms;
  decltype(Touched::zooms) removed_zooms;
  decltype(Timeline::shorts) shorts;
  decltype(Touched::shorts) removed_shorts;
  decltype(Timeline::lanes) lanes;
  std::optional<decltype(Timeline::stack)> stack;
  bool play_area_changed = false;
  decltype(Timeline::play_area) play_area;
  decltype(Timeline::beat) beat;
  bool project_changed = false;
  decltype(Project::background) background;
  decltype(Project::aspect) aspect;
  decltype(Project::backdrop) backdrop;
  decltype(Project::presentation) presentation;
  decltype(Project::folders) folders;
  decltype(Project::effects) effects;
  decltype(Touched::effects) removed_effects;
};

struct EditReply {
  EditChange change;
  ProjectDelta delta;
  std::optional<std::string> undo_label;
  std::optional<std::string> redo_label;
};

const qm_core::rec::RecordDesc& describe(const EditChange*);
const qm_core::rec::RecordDesc& describe(const ProjectDelta*);
const qm_core::rec::RecordDesc& describe(const EditReply*);

}  // namespace qm_desktop::records
