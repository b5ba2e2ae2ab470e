/*
 * Sets out ProjectView's members as a constant table of keys, needs and meanings, for code that
 * reaches the record through describe.
 */
#include "records/project_view.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

// The pointer only selects the overload and is never read, so a null one will do.
const rec::RecordDesc& describe(const ProjectView*) {
  using R = ProjectView;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&R::project>("project", rec::required, "The shown project."),
      rec::field<&R::redo_label>("redo_label", rec::optional, "What Redo would make again."),
      rec::field<&R::undo_label>("undo_label", rec::optional, "What Undo would take back."),
  };
  static constexpr rec::RecordDesc desc{"ProjectView", fields,
                                        "The shown project and its undo labels.",
                                        "qm_desktop::records::ProjectView"};
  return desc;
}

}  // namespace qm_desktop::records
