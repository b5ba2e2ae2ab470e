/*
 * Describes ProjectRepair, which has a single argument: consent to repairs that may change how the
 * main footage looks.
 */
#include "qm/core/commands/project/project_repair.hpp"

namespace qm_core::commands::project::project_repair {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ProjectRepair*) {
  using T = ProjectRepair;
  // With false as the default, a caller who says nothing gets the careful case. Leaving the flag
  // out never counts as consent, and footage repair is then not done.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::allow_footage>(
          "allow_footage", rec::defaulted,
          "Explicit consent to possible main/cut visual changes (default false)."),
  };
  static constexpr rec::RecordDesc desc{
      "ProjectRepair", fields,
      "Pulls keyframes that sit outside a clip back onto it, then repairs lane overlaps\n"
      "without deleting or retiming clips. Read project_validate first. Footage repair\n"
      "requires allow_footage:true because main/cut stacking can change; transitions and\n"
      "other corruption are refused. One undo step.",
      "qm_core::commands::project::project_repair::ProjectRepair"};
  return desc;
}

}  // namespace qm_core::commands::project::project_repair
