/*
 * Describes ProjectSetAspect, which takes one shape and sets the canvas to it. Unlike
 * ProjectReformat it has no fit choice; how each kind of layer follows is fixed, as the help text
 * lists.
 */
#include "qm/core/commands/project/project_set_aspect.hpp"

namespace qm_core::commands::project::project_set_aspect {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ProjectSetAspect*) {
  using T = ProjectSetAspect;
  // Both limits hold at once: 65536:656 is just under 100:1, while 65536:655 is over it although
  // each side is in range. The two literals are joined into one line, so the space that ends the
  // first is needed.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::aspect>("aspect", rec::required,
                             "\"16:9\", \"9:16\", \"1:1\", \"4:5\" or a custom \"W:H\" "
                             "(sides 1–65536, at most 100:1)."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectSetAspect", fields,
      "Sets the canvas shape, in one undo step. What was added from the catalogue lays out again\n"
      "for the new shape, keeping what was changed on it by hand; auto layout groups lay out\n"
      "again; a pinned layer stays by what it's pinned to; other layers keep their size in\n"
      "pixels and their place by the nearer edge or the centre, a group that no longer fits\n"
      "shrinking as one; layers covering the canvas stay covering it.",
      "qm_core::commands::project::project_set_aspect::ProjectSetAspect"};
  return desc;
}

}  // namespace qm_core::commands::project::project_set_aspect
