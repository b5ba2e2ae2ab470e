/*
 * Describes the three commands that add, reword and remove project notes. Adding takes the words
 * and no id; editing and removing both find the note by its id. The writer can be given only when
 * the note is added, since ProjectNoteEdit has no such field.
 */
#include "qm/core/commands/project/project_notes.hpp"

namespace qm_core::commands::project::project_notes {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ProjectNoteAdd*) {
  using T = ProjectNoteAdd;
  // by is defaulted, so a note sent without it counts as the person's. An agent therefore has to
  // pass it, or its note is taken for the person's own.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::text>("text", rec::required, "The note."),
      rec::field<&T::by>("by", rec::defaulted, "Who wrote it (default: the person)."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectNoteAdd", fields,
      "Adds a project note: one fact or decision to remember (\"Keep it under 45 s\",\n"
      "\"Audience: small agency owners\"). Agents pass `by: \"ai\"`.",
      "qm_core::commands::project::project_notes::ProjectNoteAdd"};
  return desc;
}

const rec::RecordDesc& describe(const ProjectNoteEdit*) {
  using T = ProjectNoteEdit;
  // Both are required: id finds the note, and text is its new wording, not an addition to the old.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The note."),
      rec::field<&T::text>("text", rec::required, "Its new words."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectNoteEdit", fields, "Changes a project note's words.",
      "qm_core::commands::project::project_notes::ProjectNoteEdit"};
  return desc;
}

const rec::RecordDesc& describe(const ProjectNoteRemove*) {
  using T = ProjectNoteRemove;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required, "The note."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectNoteRemove", fields, "Removes a project note.",
      "qm_core::commands::project::project_notes::ProjectNoteRemove"};
  return desc;
}

}  // namespace qm_core::commands::project::project_notes
