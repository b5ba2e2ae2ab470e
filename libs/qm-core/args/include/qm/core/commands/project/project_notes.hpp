// Arguments of the project-note commands: facts and decisions to remember.
#pragma once

#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/project/presentation.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::project::project_notes {

struct ProjectNoteAdd {
  std::string text{};
  model::presentation::NoteAuthor by = model::presentation::NoteAuthor::person;
  bool operator==(const ProjectNoteAdd&) const = default;
};

struct ProjectNoteEdit {
  NoteId id{};
  std::string text{};
  bool operator==(const ProjectNoteEdit&) const = default;
};

struct ProjectNoteRemove {
  NoteId id{};
  bool operator==(const ProjectNoteRemove&) const = default;
};

const rec::RecordDesc& describe(const ProjectNoteAdd*);
const rec::RecordDesc& describe(const ProjectNoteEdit*);
const rec::RecordDesc& describe(const ProjectNoteRemove*);

// The body (commands/project/notes_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectNoteAdd& args);

// The body (commands/project/notes_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectNoteEdit& args);

// The body (commands/project/notes_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ProjectNoteRemove& args);

}  // namespace qm_core::commands::project::project_notes
