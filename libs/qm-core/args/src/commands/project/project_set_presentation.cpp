/*
 * Describes ProjectSetPresentation, which changes up to four groups of project settings in one
 * call: cursor, keys, sounds and the master mix.
 */
#include "qm/core/commands/project/project_set_presentation.hpp"

namespace qm_core::commands::project::project_set_presentation {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ProjectSetPresentation*) {
  using T = ProjectSetPresentation;
  // All four are optional, so a call may carry any of them together, and a group that's absent
  // isn't reset. mix holds both the loudness target and the peak ceiling in one value, so look at
  // its type before sending just one of them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::cursor>("cursor", rec::optional_defaulted, "Project › Cursor."),
      rec::field<&T::keys>("keys", rec::optional_defaulted, "Project › Keys."),
      rec::field<&T::sounds>("sounds", rec::optional_defaulted, "Project › Sounds."),
      rec::field<&T::mix>("mix", rec::optional_defaulted,
                          "The master mix: loudness target (LUFS) and peak ceiling."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectSetPresentation", fields,
      "Sets how recorded input shows (the cursor, shortcut chips and interaction sounds) and\n"
      "the master mix (the loudness target in LUFS and the peak ceiling). Only the parts given\n"
      "change.",
      "qm_core::commands::project::project_set_presentation::ProjectSetPresentation"};
  return desc;
}

}  // namespace qm_core::commands::project::project_set_presentation
