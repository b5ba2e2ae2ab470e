/*
 * Describes the answer to an edit in three constant tables. EditReply joins an EditChange, which
 * says what the step touched, with a ProjectDelta, which gives the state of those things
 * afterwards, and adds the labels for undo and redo. The two halves belong together: a clip named
 * in the change turns up in the delta either among those the project still has or among those it
 * lost.
 */
#include "records/edit_reply.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

namespace {

// Stands at namespace scope because two tables below use it: for shorts and effects in EditChange,
// and for shorts and removed_shorts in ProjectDelta.
constexpr rec::SkipRule if_empty{rec::Skip::if_empty};
// Only stack and beat take this rule; the other optional rows, such as play_area and undo_label,
// go without it, so do not treat the two forms as the same.
constexpr rec::SkipRule if_none{rec::Skip::if_none};

}  // namespace

// play_area, stack and project say just that something changed; the new values are in the delta.
const rec::RecordDesc& describe(const EditChange*) {
  using R = EditChange;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::clips>("clips", rec::required, "Clips it added, changed or removed."),
      rec::field<&R::lanes>("lanes", rec::required, "Lanes whose state it changed."),
      rec::field<&R::media>("media", rec::required, "Media it added, changed or removed."),
      rec::field<&R::markers>("markers", rec::required, "Markers it added, changed or removed."),
      rec::field<&R::zooms>("zooms", rec::required, "Zooms it added, changed or removed."),
      rec::field<&R::shorts>("shorts", rec::defaulted, "Shorts it added, changed or removed.",
                             if_empty),
      rec::field<&R::play_area>("play_area", rec::required, "It changed the play area or beat."),
      rec::field<&R::stack>("stack", rec::required, "It changed the lanes' stacking order."),
      rec::field<&R::project>("project", rec::required, "It changed project-level settings."),
      rec::field<&R::effects>("effects", rec::defaulted,
                              "Project effects it added, changed or removed.", if_empty),
  };
  static constexpr rec::RecordDesc desc{"EditChange", fields, "What an edit step touched.",
                                        "qm_desktop::records::EditChange"};
  return desc;
}

// A step that touches three clips and deletes one of them lists two under clips and one under
// removed_clips. Lanes have no removed list: an empty lanes means that none were touched, not that
// the project has none.
const rec::RecordDesc& describe(const ProjectDelta*) {
  using R = ProjectDelta;
  // effects is required here but defaulted with if_empty in EditChange, so rows cannot simply be
  // copied from one table to the other. play_area_changed and project_changed are marks of their
  // own: play_area, background and backdrop are optional, and a missing value alone would not tell
  // a cleared one from an untouched one.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::clips>("clips", rec::required, "Touched clips the project still has."),
      rec::field<&R::removed_clips>("removed_clips", rec::required, "Touched clips it lost."),
      rec::field<&R::media>("media", rec::required, "Touched media the project still has."),
      rec::field<&R::removed_media>("removed_media", rec::required, "Touched media it lost."),
      rec::field<&R::markers>("markers", rec::required, "Touched markers it still has."),
      rec::field<&R::removed_markers>("removed_markers", rec::required, "Touched markers it lost."),
      rec::field<&R::zooms>("zooms", rec::required, "Touched zooms it still has."),
      rec::field<&R::removed_zooms>("removed_zooms", rec::required, "Touched zooms it lost."),
      rec::field<&R::shorts>("shorts", rec::defaulted, "Touched shorts it still has.", if_empty),
      rec::field<&R::removed_shorts>("removed_shorts", rec::defaulted, "Touched shorts it lost.",
                                     if_empty),
      rec::field<&R::lanes>("lanes", rec::required,
                            "Every lane's state when lanes were touched, else empty."),
      rec::field<&R::stack>("stack", rec::optional, "The stacking order, when it changed.",
                            if_none),
      rec::field<&R::play_area_changed>("play_area_changed", rec::required,
                                        "The play area or beat changed."),
      rec::field<&R::play_area>("play_area", rec::optional, "The play area."),
      rec::field<&R::beat>("beat", rec::optional, "The beat grid, when there is one.", if_none),
      rec::field<&R::project_changed>("project_changed", rec::required,
                                      "Project-level settings changed."),
      rec::field<&R::background>("background", rec::optional, "The canvas background."),
      rec::field<&R::aspect>("aspect", rec::required, "The aspect."),
      rec::field<&R::backdrop>("backdrop", rec::optional, "The backdrop."),
      rec::field<&R::presentation>("presentation", rec::required, "The presentation."),
      rec::field<&R::folders>("folders", rec::required, "The media folders."),
      rec::field<&R::effects>("effects", rec::required, "Touched effects the project still has."),
      rec::field<&R::removed_effects>("removed_effects", rec::required, "Touched effects it lost."),
  };
  static constexpr rec::RecordDesc desc{"ProjectDelta", fields,
                                        "The new state of everything an edit step touched.",
                                        "qm_desktop::records::ProjectDelta"};
  return desc;
}

// Both labels are optional, as there may be nothing to undo or to redo.
const rec::RecordDesc& describe(const EditReply*) {
  using R = EditReply;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::change>("change", rec::required, "What the step touched."),
      rec::field<&R::delta>("delta", rec::required, "The new state of what it touched."),
      rec::field<&R::undo_label>("undo_label", rec::optional, "What Undo would take back."),
      rec::field<&R::redo_label>("redo_label", rec::optional, "What Redo would make again."),
  };
  static constexpr rec::RecordDesc desc{"EditReply", fields, "The answer of an edit.",
                                        "qm_desktop::records::EditReply"};
  return desc;
}

}  // namespace qm_desktop::records
