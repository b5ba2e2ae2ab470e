/*
 * Describes ProjectSetBackground, whose one argument is a colour, or null for the default canvas.
 */
#include "qm/core/commands/project/project_set_background.hpp"

namespace qm_core::commands::project::project_set_background {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ProjectSetBackground*) {
  using T = ProjectSetBackground;
  // The last two hex digits are the opacity: FF is solid, 80 about half (128 of 255) and 00 fully
  // transparent. MP4 ignores that part, so `#FF000000` comes out as solid red there.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::color>(
          "color", rec::optional,
          "`#RRGGBB`, or `#RRGGBBAA` with opacity (`#RRGGBB00` = transparent: MP4 shows the\n"
          "colour at full opacity, see-through formats keep it), or null for the default\n"
          "dark canvas."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectSetBackground", fields,
      "Sets the canvas background colour (shown behind every layer).",
      "qm_core::commands::project::project_set_background::ProjectSetBackground"};
  return desc;
}

}  // namespace qm_core::commands::project::project_set_background
