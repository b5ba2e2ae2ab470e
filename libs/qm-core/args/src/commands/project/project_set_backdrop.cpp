/*
 * Describes ProjectSetBackdrop, which sets or clears the fill used in place of the plain canvas
 * colour.
 */
#include "qm/core/commands/project/project_set_backdrop.hpp"

namespace qm_core::commands::project::project_set_backdrop {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ProjectSetBackdrop*) {
  using T = ProjectSetBackdrop;
  // backdrop is optional because null means something: it drops the fill, and the canvas colour
  // shows again. That colour is a setting of its own with its own command, so clearing the fill
  // takes no colour.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::backdrop>(
          "backdrop", rec::optional,
          "The fill, or null for the canvas colour (`project_set_background`)."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectSetBackdrop", fields,
      "Sets what fills the canvas: a gradient, an image (or the wallpaper), a looping video\n"
      "from the project's media (`media_import` it first), a blurred copy of the recording,\n"
      "or an animated pattern; `null` goes back to the plain canvas colour.\n"
      "For a transparent canvas, set the colour's opacity (`project_set_background` with\n"
      "`#RRGGBB00`).",
      "qm_core::commands::project::project_set_backdrop::ProjectSetBackdrop"};
  return desc;
}

}  // namespace qm_core::commands::project::project_set_backdrop
